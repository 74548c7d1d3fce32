// Throughput of the conversion, with the input in memory or in a file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "BenchFiles.h"
#include "convert/MidiConversion.h"
#include "convert/TrackLookahead.h"

namespace
{
constexpr std::size_t kControllerFileSize = 100 * 1000 * 1000;

const std::vector<std::uint8_t>& ControllerFile()
{
    static const std::vector<std::uint8_t> bytes = BenchFiles::MakeControllerFile(kControllerFileSize);
    return bytes;
}

// The mixed streams of a sequencer: a new status every event or two.
const std::vector<std::uint8_t>& MixedFile()
{
    static const std::vector<std::uint8_t> bytes = BenchFiles::MakeMixedFile(kControllerFileSize);
    return bytes;
}

// Converts bytes into the text of `doc`, as an import does; returns the text's length.
std::size_t ConvertMemory(CMidiConversion& doc, const std::vector<std::uint8_t>& bytes)
{
    doc.m_text.clear();
    doc.m_midiFile.OpenMemory(bytes.data(), bytes.size());
    doc.ReadMidiFile();
    doc.m_midiFile.Close();
    return doc.m_text.size();
}

// The same into a fresh conversion.
std::size_t ConvertMemory(const std::vector<std::uint8_t>& bytes)
{
    CMidiConversion doc;
    return ConvertMemory(doc, bytes);
}

// Input throughput on a file that the conversion reads to its end.
void BM_ControllerFileInMemory(benchmark::State& state)
{
    const auto& bytes = ControllerFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(ConvertMemory(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ControllerFileInMemory)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_MixedFileInMemory(benchmark::State& state)
{
    const auto& bytes = MixedFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(ConvertMemory(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_MixedFileInMemory)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Converts bytes written to a file through read(2) from the page cache, on
// this thread alone (threads 0) or with that many threads scouting the
// tracks ahead, as tallisk-convert does.
void ConvertFromDisk(benchmark::State& state, const std::vector<std::uint8_t>& bytes)
{
    char path[] = "/tmp/tallisk-bench-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        state.SkipWithError("cannot write the input file");
        return;
    }
    ::close(fd);
    const auto threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        CMidiConversion doc;
        doc.m_text.clear();
        doc.m_midiFile.Open(path);
        {
            CTrackLookahead lookahead(doc.m_midiFile, threads);
            if (threads > 0)
                doc.m_lookahead = &lookahead;
            doc.ReadMidiFile();
            doc.m_lookahead = nullptr;
        }
        doc.m_midiFile.Close();
        benchmark::DoNotOptimize(doc.m_text.size());
    }
    std::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}

// The controller file from disk.
void BM_ControllerFileFromDisk(benchmark::State& state)
{
    ConvertFromDisk(state, ControllerFile());
}
BENCHMARK(BM_ControllerFileFromDisk)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(7)
    ->Arg(14)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The mixed file from disk.
void BM_MixedFileFromDisk(benchmark::State& state)
{
    ConvertFromDisk(state, MixedFile());
}
BENCHMARK(BM_MixedFileFromDisk)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(1)
    ->Arg(3)
    ->Arg(7)
    ->Arg(14)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// A file whose one long track plays only at its end: the threads scouting
// it ahead find nothing to pass over, and the conversion must not wait for
// them.
void BM_LateNoteFromDisk(benchmark::State& state)
{
    static const std::vector<std::uint8_t> bytes = BenchFiles::MakeLateNoteFile(kControllerFileSize);
    ConvertFromDisk(state, bytes);
}
BENCHMARK(BM_LateNoteFromDisk)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(14)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The worst case: one catch-up that writes about 16.8 million entries.
// Reported as output bytes per second.
void BM_LongestCatchUp(benchmark::State& state)
{
    const auto bytes = BenchFiles::MakeLongestCatchUpFile();
    std::size_t output = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(output = ConvertMemory(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(output));
    state.counters["entries"] = 16777216;
}
BENCHMARK(BM_LongestCatchUp)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same into a conversion that is used again, as the desktop program uses
// its one document for every import: the text keeps its room, so the system
// no longer supplies fresh memory for it.
void BM_LongestCatchUpReusedDocument(benchmark::State& state)
{
    const auto bytes = BenchFiles::MakeLongestCatchUpFile();
    CMidiConversion doc;
    for (auto _ : state)
        benchmark::DoNotOptimize(ConvertMemory(doc, bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(doc.m_text.size()));
}
BENCHMARK(BM_LongestCatchUpReusedDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// The usual case: notes until the text limit.
void BM_MelodyToTextLimit(benchmark::State& state)
{
    const auto bytes = BenchFiles::MakeMelodyFile();
    std::size_t output = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(output = ConvertMemory(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(output));
}
BENCHMARK(BM_MelodyToTextLimit)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
