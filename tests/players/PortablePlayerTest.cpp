// The portable player (players/c/tallisk_play.h) on the host: its tone and
// wait calls, rendered the way tallisk-convert --wav renders its arrays, give
// the preview's samples exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "players/c/tallisk_play.h"
#include "tests/players/PlayerTestSupport.h"
#include "tests/players/TestSongs.h"
#include "tests/support/TestFiles.h"

namespace
{
// The field that does not belong to the kind of call is 0, so a test can compare all three fields
// of every call.
struct CCall
{
    bool m_tone; // tone(hz) or wait(us)
    double m_hz;
    unsigned long m_us;
};
// The player's callbacks take no context argument, so they find the list to fill through this
// pointer. It is set only while Play runs; calling a recorder outside Play would dereference null.
std::vector<CCall>* g_calls = nullptr;

void RecordTone(tallisk_hz_t hz)
{
    g_calls->push_back({true, hz, 0});
}
void RecordWait(unsigned long us)
{
    g_calls->push_back({false, 0, us});
}

// Collects the calls in a local vector and clears g_calls before returning, so that the pointer
// does not outlive its target. Because of the shared pointer, two Plays must not overlap.
std::vector<CCall> Play(const std::vector<unsigned char>& keys, unsigned long usPerEntry)
{
    std::vector<CCall> calls;
    g_calls = &calls;
    tallisk_play(keys.data(), keys.size(), usPerEntry, RecordTone, RecordWait);
    g_calls = nullptr;
    return calls;
}

TEST(PortablePlayer, MergesRunsAndEndsInSilence)
{
    // 60 60 | 0 0 | 144 (above 127: silence too) | 64
    const std::vector<CCall> calls = Play({60, 60, 0, 0, 144, 64}, 1000);
    // At 1000 us per entry the two 60s become one wait of 2000, and 0, 0, 144 one silence of 3000.
    // The final tone has no wait after it.
    const std::vector<CCall> expected = {{true, KeyHz(60), 0}, {false, 0, 2000}, {true, 0, 0}, {false, 0, 3000},
                                         {true, KeyHz(64), 0}, {false, 0, 1000}, {true, 0, 0}};
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i));
        EXPECT_EQ(calls[i].m_tone, expected[i].m_tone);
        // Compared exactly, not within a tolerance: the player has to pass on the very double that
        // KeyHz computes.
        EXPECT_EQ(calls[i].m_hz, expected[i].m_hz);
        EXPECT_EQ(calls[i].m_us, expected[i].m_us);
    }
    // An empty array (a division of 0) only ends the sound.
    const std::vector<CCall> none = Play({}, 1000);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0].m_tone && none[0].m_hz == 0);
}

TEST(PortablePlayer, TableIsTheFormulaAndTheGeneratorsOutput)
{
    EXPECT_EQ(tallisk_hz(0), 0.0);
    for (int key = 1; key < 128; ++key)
        EXPECT_EQ(tallisk_hz(static_cast<unsigned>(key)), KeyHz(key)) << "key " << key;
    // The checked-in tables are what players/notegen.c writes.
    const struct
    {
        const char* mode;
        const char* file;
    } tables[] = {{"hz", "players/c/tallisk_play.h"},
                  {"tone", "players/arduino/TalliskPlayer/src/TalliskPlayer.cpp"},
                  {"dds 31250", "players/arduino/TalliskPlayer/src/TalliskSteps.h"},
                  {"nes", "players/nes/tallisk_nes_periods.h"},
                  {"gb", "players/gb/tallisk_gb_values.h"}};
    // The generated text must occur in the source as one unbroken piece, wherever it stands. The
    // mode is left unquoted because "dds 31250" has to reach the generator as two arguments.
    for (const auto& t : tables) {
        SCOPED_TRACE(t.file);
        const CCommandResult generated = RunCommand(Quoted(TALLISK_NOTEGEN_PATH) + " " + t.mode);
        ASSERT_EQ(generated.m_status, 0) << generated.m_output;
        const std::string source = ReadFileBytes(std::string(TALLISK_SOURCE_DIR) + "/" + t.file);
        EXPECT_NE(source.find(generated.m_output), std::string::npos) << "run: notegen " << t.mode;
    }
}

// The samples of a 16-bit mono WAV file at 44100 Hz.
std::vector<std::int16_t> ReadWav(const std::string& path)
{
    const std::string bytes = ReadFileBytes(path);
    // Reads a little-endian word. The casts to unsigned char keep bytes from 0x80 up from being
    // sign-extended, and the top byte is widened before its shift so that it cannot run into the
    // sign bit of an int.
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) |
                                          static_cast<unsigned char>(bytes[at + 1]) << 8 |
                                          static_cast<unsigned char>(bytes[at + 2]) << 16 |
                                          static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24);
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        throw std::runtime_error(path + ": not a WAV file");
    bool format = false;
    // Walks the chunks, each an id and a size of 4 bytes and then its data. Chunks other than
    // these two are stepped over.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::uint32_t size = u32(at + 4);
        if (id == "fmt ") {
            // PCM, 1 channel, 44100 Hz, 16 bits
            format = (u32(at + 8) & 0xFFFF) == 1 && (u32(at + 8) >> 16) == 1 && u32(at + 12) == 44100 &&
                     (u32(at + 20) >> 16) == 16;
        } else if (id == "data") {
            // The format chunk has to come before the data; if it is absent or different, the
            // samples are not read.
            if (!format)
                throw std::runtime_error(path + ": not 16-bit mono PCM at 44100 Hz");
            // The stated size is capped at the bytes the file really holds, and an odd last byte
            // is dropped by the division.
            std::vector<std::int16_t> samples(std::min<std::size_t>(size, bytes.size() - at - 8) / 2);
            std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2); // little-endian host
            return samples;
        }
        // Chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    throw std::runtime_error(path + ": no data chunk");
}

// Renders the calls as the preview renders one array: entry e starts at frame
// llround(e * framesPerEntry); a tone is a square wave of full level 24000
// whose phase runs on through the run, and silence starts the next wave over.
std::vector<std::int16_t> Render(const std::vector<CCall>& calls, unsigned long usPerEntry, double secondsPerEntry)
{
    const double framesPerEntry = secondsPerEntry * 44100;
    // Each boundary is rounded from the exact product, so errors do not add up. With 5512.5 frames
    // per entry, entries start at 0, 5513 and 11025, which makes them 5513 and 5512 frames long.
    auto entryStart = [&](std::uint64_t e) {
        return static_cast<std::uint64_t>(std::llround(static_cast<double>(e) * framesPerEntry));
    };
    std::vector<std::int16_t> out;
    std::uint64_t entry = 0;
    double hz = 0, phase = 0;
    for (const CCall& call : calls) {
        // A tone only sets the pitch for the waits that follow, so the closing tone(0) adds no
        // samples.
        if (call.m_tone) {
            hz = call.m_hz;
            continue;
        }
        EXPECT_EQ(call.m_us % usPerEntry, 0u) << "a wait of part of an entry";
        const std::uint64_t end = entry + call.m_us / usPerEntry;
        for (; entry < end; ++entry) {
            for (std::uint64_t f = entryStart(entry); f < entryStart(entry + 1); ++f) {
                if (hz > 0) {
                    // The first half of each period is high. Subtracting 1 instead of resetting
                    // keeps the fraction, and one subtraction is enough because the highest key,
                    // about 12544 Hz, advances the phase by less than 0.3 per frame.
                    out.push_back(static_cast<std::int16_t>(phase < 0.5 ? 24000 : -24000));
                    phase += hz / 44100;
                    if (phase >= 1.0)
                        phase -= 1.0;
                } else
                    out.push_back(0);
            }
            // Only silence resets the phase. A change from one tone straight to another carries it
            // over.
            if (hz == 0)
                phase = 0;
        }
    }
    return out;
}

// A case either names a MIDI file in m_midi or leaves that empty and gives m_make, which builds
// one.
struct CPreviewCase
{
    const char* m_name;
    std::string m_midi;
    MidiBuilder::Bytes (*m_make)();
    int m_track;
    int m_bpm; // 0: the song's own tempo
};

// googletest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const CPreviewCase& c, std::ostream* os)
{
    *os << c.m_name;
}

// Fixes the argument so that the song fits m_make, a pointer to a function without parameters.
MidiBuilder::Bytes EveryKey()
{
    return TestSongs::EveryKey(30000);
}

class PortablePreviewTest : public ::testing::TestWithParam<CPreviewCase>
{};

TEST_P(PortablePreviewTest, CallsGiveThePreviewsSamples)
{
    const CPreviewCase& c = GetParam();
    CTempDir dir;
    std::string midi = c.m_midi;
    if (midi.empty()) {
        midi = dir / "song.mid";
        TestSongs::Write(midi, c.m_make());
    }
    std::string command = Quoted(TALLISK_CONVERT_PATH) + " -o " + Quoted(dir / "song.c") + " --wav " +
                          Quoted(dir / "song.wav") + " --track " + std::to_string(c.m_track) + " " + Quoted(midi);
    if (c.m_bpm)
        command += " --bpm " + std::to_string(c.m_bpm);
    const CCommandResult converted = RunCommand(command);
    ASSERT_EQ(converted.m_status, 0) << command << "\n" << converted.m_output;
    // The converter has already returned 0 here, so a mention of the library is taken to mean that
    // there is no preview to compare with.
    if (converted.m_output.find("libsndfile") != std::string::npos)
        GTEST_SKIP() << "needs libsndfile1 for the preview";
    const std::map<int, std::vector<int>> arrays = ParseArrays(ReadFileBytes(dir / "song.c"));
    ASSERT_TRUE(arrays.count(c.m_track));
    const std::vector<int>& entries = arrays.at(c.m_track);
    const std::vector<unsigned char> keys(entries.begin(), entries.end());

    // The microseconds per entry that the player is given, and the seconds
    // that tallisk-convert works with.
    const std::uint32_t tempo = UsPerQuarter(midi);
    // A beat is four entries, so an entry lasts 60000000 / 4 / bpm microseconds: 150000 at 100
    // bpm. Without a bpm it is a quarter of the file's tempo.
    const unsigned long usPerEntry = c.m_bpm ? 15000000UL / static_cast<unsigned long>(c.m_bpm) : tempo / 4;
    // The player takes whole microseconds while the rendering uses seconds as a double; a
    // remainder would make the two disagree.
    ASSERT_EQ(c.m_bpm ? 15000000 % c.m_bpm : tempo % 4, 0u) << "pick a tempo of whole microseconds per entry";
    const double secondsPerEntry = c.m_bpm ? 60.0 / c.m_bpm / 4.0 : tempo / 4e6;

    const std::vector<CCall> calls = Play(keys, usPerEntry);
    // tone, wait, tone, wait, ..., and the closing tone(0).
    ASSERT_EQ(calls.size() % 2, 1u);
    // Even indexes are tones, so this compares each tone with the one before it. The bound leaves
    // out the closing tone(0), which may rightly follow a silence.
    for (std::size_t i = 2; i + 1 < calls.size(); i += 2)
        ASSERT_NE(calls[i].m_hz, calls[i - 2].m_hz) << "a run not merged at call " << i;
    const std::vector<std::int16_t> rendered = Render(calls, usPerEntry, secondsPerEntry);
    const std::vector<std::int16_t> wav = ReadWav(dir / "song.wav");
    ASSERT_EQ(rendered.size(), wav.size());
    for (std::size_t i = 0; i < wav.size(); ++i)
        ASSERT_EQ(rendered[i], wav[i]) << "first difference at frame " << i << " of " << wav.size();
}

std::string Example(const char* name)
{
    return std::string(TALLISK_SOURCE_DIR) + "/examples/" + name;
}

INSTANTIATE_TEST_SUITE_P(Songs, PortablePreviewTest,
                         ::testing::Values(CPreviewCase{"melody", Example("melody.mid"), nullptr, 0, 0},
                                           CPreviewCase{"duet_track0", Example("duet.mid"), nullptr, 0, 0},
                                           CPreviewCase{"duet_track1_at_100_bpm", Example("duet.mid"), nullptr, 1, 100},
                                           CPreviewCase{"every_key", {}, EveryKey, 0, 0},
                                           // 5512.5 frames per entry: every other boundary rounds
                                           CPreviewCase{
                                               "rests_and_repeats_at_120_bpm", {}, TestSongs::RestsAndRepeats, 0, 120},
                                           CPreviewCase{"rests_and_repeats", {}, TestSongs::RestsAndRepeats, 0, 0}),
                         [](const auto& row) { return std::string(row.param.m_name); });
} // namespace
