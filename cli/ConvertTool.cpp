#include "cli/ConvertTool.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/BatchConvert.h"
#include "cli/OutputError.h"
#include "cli/RunFiles.h"
#include "cli/WavPreview.h"
#include "convert/MidiConversion.h"
#include "convert/TrackLookahead.h"
#include "convert/check/ConvertedText.h"
#include "convert/preview/TrackSelection.h"
#include "convert/report/ConversionReport.h"
#include "convert/report/FitSearch.h"
#include "convert/report/ReportWriter.h"
#include "convert/report/ShownName.h"
#include "convert/report/SongHeader.h"
#include "filewriter/FileWriter.h"
#include "options/CommandLine.h"
#include "options/ReportInputOf.h"

namespace
{
constexpr const char* kProgram = "tallisk-convert";

// Names in messages show their control characters escaped.
void PrintError(const std::string& what, const std::string& why)
{
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, ShownName(what).c_str(), ShownName(why).c_str());
}

void PrintError(const std::string& what, int error)
{
    PrintError(what, std::strerror(error));
}

bool WriteStderr(const std::string& text)
{
    return WriteAll(STDERR_FILENO, text.data(), text.size());
}

} // namespace

std::string InputWarning(const std::string& input, const CMidiConversion& doc)
{
    return std::string(kProgram) + ": " + ShownName(input) + ": warning: " + doc.InputEnd().Warning() +
           (doc.m_text.empty() ? "; the text is empty" : "") + "\n";
}

std::string TextLimitWarning(const std::string& input, const CMidiConversion& doc)
{
    if (!doc.TextLimitStop().Warns())
        return {};
    return std::string(kProgram) + ": " + ShownName(input) + ": warning: " + doc.TextLimitStop().Warning() + "\n";
}

std::string PassedOverWarning(const std::string& input, const CMidiConversion& doc)
{
    const std::string warning = doc.InputEnd().PassedOverWarning();
    return warning.empty() ? warning : std::string(kProgram) + ": " + ShownName(input) + ": warning: " + warning + "\n";
}

std::string LoopCutWarning(const std::string& input, const CMidiConversion& doc)
{
    const std::string warning = doc.LoopCut().Warning();
    return warning.empty() ? warning : std::string(kProgram) + ": " + ShownName(input) + ": warning: " + warning + "\n";
}

std::string HeldInputMessage(const char* options)
{
    return std::string("the input runs past ") + std::to_string(CMidiConversion::kMaxHeldInput >> 20) +
           " MiB, the most held in memory for " + options +
           " from standard input, a pipe or a device; name a regular file";
}

namespace
{
// The errors of an input past CMidiConversion::kMaxHeldInput, held by the
// conversion or by --fit.
constexpr int kHeldTooLong = -1;
constexpr int kHeldTooLongForFit = -2;

void PrintConvertError(const std::string& input, int error)
{
    const std::string shown = input == "-" && error < 0 ? "standard input" : ShownName(input);
    if (error == kHeldTooLong)
        PrintError(shown, HeldInputMessage("--grid-ms and --loop"));
    else if (error == kHeldTooLongForFit)
        PrintError(shown, HeldInputMessage("--fit"));
    else
        PrintError(shown, error);
}

// Converts the named file (or standard input for "-") into doc.m_text.
// Returns 0, kHeldTooLong, or the errno of the failed open or read.
int Convert(CMidiConversion& doc, const std::string& input, const std::vector<unsigned char>* memory = nullptr)
{
    doc.m_text.clear();
    if (memory)
        doc.m_midiFile.OpenMemory(memory->data(), memory->size());
    else if (input == "-")
        doc.m_midiFile.Attach(STDIN_FILENO);
    else
        doc.m_midiFile.Open(input);
    if (doc.m_midiFile.Fail()) {
        const int error = doc.m_midiFile.Error();
        doc.m_midiFile.Close();
        return error ? error : EIO;
    }
    {
        // A listener (report, budget, preview) hears every track's events
        // in order; a plain conversion of a large file lets other threads
        // scout its tracks ahead.
        std::optional<CTrackLookahead> lookahead;
        if (!doc.m_observer)
            doc.m_lookahead = &lookahead.emplace(doc.m_midiFile, CTrackLookahead::DefaultThreads());
        doc.ReadMidiFile();
        doc.m_lookahead = nullptr;
    }
    const int error = doc.HeldInputTooLong() ? kHeldTooLong : doc.m_midiFile.Error();
    doc.m_midiFile.Close();
    return error;
}

bool WriteText(const std::string& text, const std::string& output)
{
    if (const int fd = CRunFiles::DescriptorOf(output); fd >= 0) {
        if (!WriteAll(fd, text.data(), text.size())) {
            PrintError(fd == STDOUT_FILENO ? "standard output" : output, errno);
            return false;
        }
        return true;
    }
    CFileWriter file;
    if (!file.Open(output) || !file.Write(text.data(), text.size()) || !file.Commit()) {
        PrintError(output, OutputErrorText(file));
        return false;
    }
    return true;
}

std::string Plural(std::uint64_t n, const char* one, const char* many)
{
    return std::to_string(n) + (n == 1 ? one : many);
}

// Reads the text as a stream: memory stays within a few declarations, not
// the file.
int RunCheck(const std::string& path)
{
    const int fd = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        PrintError(path, errno);
        return CConvertTool::kExitFailure;
    }
    int readError = 0;
    CConvertedText text;
    const bool complete = text.Check([&](char* buffer, std::size_t size) -> std::size_t {
        for (;;) {
            const ssize_t n = read(fd, buffer, size);
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno != EINTR) {
                readError = errno;
                return 0;
            }
        }
    });
    if (fd != STDIN_FILENO)
        close(fd);
    if (readError) {
        PrintError(path, readError);
        return CConvertTool::kExitFailure;
    }
    const std::string shown = path == "-" ? "standard input" : ShownName(path);
    if (!complete) {
        PrintError(shown + ":" + std::to_string(text.StopLine()),
                   "a declaration runs on past " + std::to_string(CConvertedText::kMaxDeclarationBytes >> 20) +
                       " MiB, far more than any converted text holds; the check stops here");
        return CConvertTool::kExitFailure;
    }

    std::string out;
    for (const auto& p : text.Problems())
        out += shown + ":" + std::to_string(p.m_line) + ": " + p.m_message + "\n";
    const std::uint64_t problems = text.ProblemCount();
    if (problems > text.Problems().size())
        out += shown + ": " + Plural(problems - text.Problems().size(), " more problem", " more problems") +
               " not listed\n";
    const std::uint64_t arrays = text.ArrayCount();
    out += shown + ": " + Plural(arrays, " array", " arrays") + " checked, ";
    if (problems == 0)
        out += arrays == 1 ? "it agrees with its length line\n" : "all agree with their length lines\n";
    else
        out += Plural(problems, " problem\n", " problems\n");
    if (!WriteAll(STDOUT_FILENO, out.data(), out.size())) {
        PrintError("standard output", errno);
        return CConvertTool::kExitFailure;
    }
    return problems == 0 ? CConvertTool::kExitOk : CConvertTool::kExitFailure;
}

bool WritePreview(const CConversionReport& report, const CConvertOptions& options, const CConversionOptions& conversion)
{
    // The arrays asked for (--track, --tracks), or every array.
    std::vector<std::uint16_t> numbers;
    for (const auto& a : report.Arrays())
        numbers.push_back(a.m_number);
    std::vector<std::uint16_t> wanted = options.m_tracks;
    if (options.m_track)
        wanted.push_back(*options.m_track);
    std::vector<std::size_t> chosen;
    if (wanted.empty())
        for (std::size_t i = 0; i < numbers.size(); ++i)
            chosen.push_back(i);
    else if (const std::string error = CTrackSelection::Choose(numbers, wanted, chosen); !error.empty()) {
        PrintError(options.m_input, error);
        return false;
    }
    std::vector<const std::vector<std::int8_t>*> arrays;
    std::vector<std::optional<CWavPreview::CLoop>> loops;
    for (const std::size_t i : chosen) {
        const auto& a = report.Arrays()[i];
        arrays.push_back(&a.m_keys);
        if (a.m_loop)
            loops.push_back(CWavPreview::CLoop{a.m_loop->first, a.m_loop->second});
        else
            loops.emplace_back();
    }
    // One entry is a quarter of a beat unless the options say otherwise.
    const double secondsPerEntry = SecondsPerEntry(report, options.m_bpm, conversion);
    // Without --wav-loops an array plays once, to its end, loop or not.
    CWavPreview preview = conversion.m_wavLoops
                              ? CWavPreview(std::move(arrays), loops, *conversion.m_wavLoops, secondsPerEntry)
                              : CWavPreview(std::move(arrays), secondsPerEntry);
    if (preview.WasCut() &&
        !WriteStderr(std::string(kProgram) + ": warning: the preview stops after " +
                     std::to_string(static_cast<int>(CWavPreview::kMaxSeconds / 60)) + " minutes\n"))
        return false;
    const std::string error = preview.WriteWav(options.m_wav);
    if (!error.empty()) {
        PrintError(options.m_wav, error);
        return false;
    }
    return true;
}

// The microseconds that one entry of the conversion taken lasts: shortest
// in fixed notation, so that it reads back as the same number.
bool WriteUsPerEntry(const CConversionReport& report, const CConvertOptions& options,
                     const CConversionOptions& conversion)
{
    const std::string us = CSongHeader::Microseconds(MicrosecondsPerEntry(report, options.m_bpm, conversion)) + "\n";
    if (!WriteAll(STDOUT_FILENO, us.data(), us.size())) {
        PrintError("standard output", errno);
        return false;
    }
    return true;
}
// -M and -MF: the Make rule of the one output.
std::string DependencyPath(const CConvertOptions& options)
{
    return options.m_depFile.empty() ? CBatchConvert::DependencyFileOf(options.m_output) : options.m_depFile;
}

bool WriteDependency(const CConvertOptions& options)
{
    return WriteText(CBatchConvert::DependencyLine(options.m_output, options.m_input, options.m_header),
                     DependencyPath(options));
}

// Every file that a conversion of one input writes, named by its option.
// An output that would replace the input, or two outputs that are one
// file, stop the run before anything is written.
bool OutputsApart(const CConvertOptions& options)
{
    if (const std::string usage =
            CBatchConvert::DependencyUsage(options, options.m_output, options.m_input, options.m_header);
        !usage.empty()) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, ShownName(usage).c_str(),
                     kProgram);
        return false;
    }
    CRunFiles files;
    files.AddInput(options.m_input);
    if (!options.m_usPerEntry) {
        files.AddOutput(options.m_output, "-o");
        if (options.m_depend)
            files.AddOutput(DependencyPath(options), options.m_depFile.empty() ? "-M" : "-MF");
        if (!options.m_wav.empty())
            files.AddOutput(options.m_wav, "--wav");
        if (!options.m_header.empty())
            files.AddOutput(options.m_header, "--header");
    }
    if (files.Conflict().empty())
        return true;
    std::fprintf(stderr, "%s: %s\n", kProgram, ShownName(files.Conflict()).c_str());
    return false;
}
} // namespace

int CConvertTool::Run(const std::vector<std::string>& args)
{
    CConvertOptions options;
    try {
        const std::string usageError = CCommandLine::Parse(args, options);
        if (!usageError.empty()) {
            std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
                         ShownName(usageError).c_str(), kProgram);
            return kExitUsage;
        }
        if (options.m_prefixFromName && options.m_outDir.empty())
            options.m_conversion.m_prefix = CBatchConvert::PrefixFromName(options.m_input);
        return Execute(options);
    } catch (const std::bad_alloc&) {
        // Nothing here allocates: the message is written from what there is.
        if (options.m_input.empty())
            std::fprintf(stderr, "%s: out of memory\n", kProgram);
        else
            std::fprintf(stderr, "%s: %s: out of memory\n", kProgram, options.m_input.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgram,
                     options.m_input.empty() ? "error" : ShownName(options.m_input).c_str(), e.what());
    }
    return kExitFailure;
}

namespace
{
// The bytes of a source that reads once, read whole: --fit converts them more than
// once. Returns 0, kHeldTooLongForFit or the errno of the failed read.
int ReadWhole(int fd, std::vector<unsigned char>& bytes)
{
    unsigned char buffer[65536];
    for (;;) {
        // Past the bound one byte more is asked for, to tell an end there
        // from more input.
        const std::size_t room = CMidiConversion::kMaxHeldInput - bytes.size();
        const ssize_t n = read(fd, buffer, std::clamp<std::size_t>(room, 1, sizeof buffer));
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (room == 0)
            return kHeldTooLongForFit;
        while (bytes.capacity() - bytes.size() < static_cast<std::size_t>(n))
            bytes.reserve(CMidiConversion::HeldGrowth(bytes.capacity()));
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

// Standard input, a pipe or a device gives its bytes once: a second
// opening of a named pipe waits for another writer, and /dev/stdin or
// /dev/fd/N of a pipe gives nothing more.
bool ReadsOnce(const std::string& input)
{
    struct stat st
    {};
    return input == "-" || (::stat(input.c_str(), &st) == 0 && !S_ISREG(st.st_mode));
}

// ReadWhole of standard input ("-") or of the named source.
int ReadWholeInput(const std::string& input, std::vector<unsigned char>& bytes)
{
    if (input == "-")
        return ReadWhole(STDIN_FILENO, bytes);
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = ReadWhole(fd, bytes);
    ::close(fd);
    return error;
}

// The exit status of a conversion whose text and report are written: the
// verdict of --fit and --budget, with its message.
int Verdict(const CConversionReport& report, const CConvertOptions& options, bool unfit)
{
    if (unfit) {
        // With --report=json the verdict is its "fit" field alone.
        if (options.m_report != CConvertOptions::EReport::kJson)
            PrintError(options.m_input,
                       "the arrays cannot fit in " + Plural(*options.m_conversion.m_fitBytes, " byte", " bytes") +
                           ": even one entry for each of the " + std::to_string(report.Arrays().size()) +
                           " arrays takes " + Plural(report.Arrays().size(), " byte", " bytes"));
        return CConvertTool::kExitBudget;
    }
    if (options.m_budget && report.TotalBytes() > *options.m_budget) {
        if (options.m_report != CConvertOptions::EReport::kJson &&
            !WriteStderr(CReportWriter::BudgetWarning(report, *options.m_budget)))
            return CConvertTool::kExitFailure;
        return CConvertTool::kExitBudget;
    }
    return CConvertTool::kExitOk;
}

// The text and what goes with it: the dependency line, the preview and the
// header, as asked for.
bool WriteOutputs(const CMidiConversion& doc, const CConversionReport& report, const CConvertOptions& options,
                  const CConversionOptions& conversion)
{
    if (!WriteText(doc.m_text, options.m_output))
        return false;
    if (options.m_depend && !WriteDependency(options))
        return false;
    if (!options.m_wav.empty() && !WritePreview(report, options, conversion))
        return false;
    if (!options.m_header.empty()) {
        CSongHeader::CInput header;
        header.m_song = options.m_input == "-" ? "standard input" : options.m_input;
        header.m_headerName = options.m_header;
        header.m_usPerEntry = MicrosecondsPerEntry(report, options.m_bpm, conversion);
        if (!WriteText(CSongHeader::Text(report, conversion, header), options.m_header))
            return false;
    }
    return true;
}

// Writes the report asked for, if any, to standard error; false when that fails.
bool WriteReport(const CConversionReport& report, const CConvertOptions& options, const CReportInput& input)
{
    bool written = true;
    if (options.m_report == CConvertOptions::EReport::kJson)
        written = WriteStderr(CReportWriter::Json(report, input));
    else if (options.m_report == CConvertOptions::EReport::kText)
        written = WriteStderr(CReportWriter::Text(report, input));
    if (!written)
        PrintError("standard error", errno); // reaches no one when standard error itself fails
    return written;
}
} // namespace

namespace
{
// One input converted, once or (with --fit) until the arrays fit: the
// conversion taken, its report and the fit's cost.
struct CSingleConversion
{
    CMidiConversion m_doc;
    std::unique_ptr<CConversionReport> m_report = std::make_unique<CConversionReport>();
    CFitTry m_chosen;
    std::optional<CFitCost> m_fit;
};

// Returns 0 or the errno of the failed read.
int ConvertSingle(const CConvertOptions& options, CSingleConversion& single)
{
    CMidiConversion& doc = single.m_doc;
    doc.m_options = options.m_conversion;
    // The plain conversion runs without a listener and pays nothing for one.
    const std::optional<std::uint64_t> fitBytes = options.m_conversion.m_fitBytes;
    const bool observe = options.m_report != CConvertOptions::EReport::kNone || options.m_budget ||
                         !options.m_wav.empty() || options.m_usPerEntry || fitBytes || !options.m_header.empty();
    std::vector<unsigned char> input;
    const bool inMemory = fitBytes && ReadsOnce(options.m_input);
    if (inMemory)
        if (const int error = ReadWholeInput(options.m_input, input))
            return error;
    // One conversion, with its own report.
    const auto convert = [&](const CFitTry& attempt) {
        single.m_report = std::make_unique<CConversionReport>();
        doc.m_observer = observe ? single.m_report.get() : nullptr;
        if (!options.m_wav.empty())
            single.m_report->KeepEntries();
        doc.m_options = attempt.m_options;
        doc.m_trimTrailingSilence = attempt.m_trim;
        doc.m_maxEntries = attempt.m_maxEntries;
        return Convert(doc, options.m_input, inMemory ? &input : nullptr);
    };
    single.m_chosen.m_options = options.m_conversion;
    if (const int error = convert(single.m_chosen))
        return error;
    if (!fitBytes)
        return 0;
    return FitWithin(*fitBytes, options.m_conversion, options.m_bpm, single.m_chosen, single.m_report, convert,
                     single.m_fit.emplace());
}

// Writes the text, the dependency line, the preview and the report of a
// conversion; returns the exit status.
int WriteSingle(const CConvertOptions& options, const CSingleConversion& single)
{
    const CMidiConversion& doc = single.m_doc;
    const CConversionReport& report = *single.m_report;
    const CConversionOptions& conversion = single.m_chosen.m_options;
    const std::string inputName = options.m_input == "-" ? "standard input" : options.m_input;
    const bool unfit = single.m_fit && !single.m_fit->m_fits;
    // What plays the arrays at one entry time is told when the file's tempo
    // changes would make it another song.
    const auto drift = TempoDrift(report, conversion.m_step, conversion.m_gridMs);
    if (drift && (options.m_usPerEntry || !options.m_header.empty() || !options.m_wav.empty()) &&
        options.m_report != CConvertOptions::EReport::kJson && !unfit)
        WriteStderr(std::string(kProgram) + ": " + ShownName(inputName) + ": warning: " + TempoDriftText(*drift) +
                    "\n");
    if (options.m_usPerEntry) {
        if (unfit)
            return Verdict(report, options, unfit);
        return WriteUsPerEntry(report, options, conversion) ? CConvertTool::kExitOk : CConvertTool::kExitFailure;
    }
    // A file cut short or without MIDI data still converts as far as it
    // goes, and the exit status stays 0; only the warning tells (the JSON
    // report carries it instead, so that standard error stays JSON).
    if (doc.InputEnd().Warns() && options.m_report != CConvertOptions::EReport::kJson)
        WriteStderr(InputWarning(inputName, doc));
    // The same for track chunks that the text limit left out.
    if (!unfit && options.m_report != CConvertOptions::EReport::kJson)
        WriteStderr(TextLimitWarning(inputName, doc) + PassedOverWarning(inputName, doc) +
                    LoopCutWarning(inputName, doc));
    if (!unfit && !WriteOutputs(doc, report, options, conversion))
        return CConvertTool::kExitFailure;
    const CReportInput input =
        ReportInputOf(inputName, doc, options.m_budget, options.m_conversion, conversion, single.m_fit);
    if (!WriteReport(report, options, input))
        return CConvertTool::kExitFailure;
    return Verdict(report, options, unfit);
}
} // namespace

int CConvertTool::Execute(const CConvertOptions& options)
{
    switch (options.m_action) {
    case CConvertOptions::EAction::kHelp:
        return WriteText(CCommandLine::UsageText(), {}) ? kExitOk : kExitFailure;
    case CConvertOptions::EAction::kVersion:
        return WriteText(std::string(kProgram) + " " TALLISK_VERSION "\n", {}) ? kExitOk : kExitFailure;
    case CConvertOptions::EAction::kCheck:
        return RunCheck(options.m_input);
    case CConvertOptions::EAction::kConvert:
        break;
    }
    if (!options.m_outDir.empty())
        return CBatchConvert::Run(options);
    if (!OutputsApart(options))
        return kExitUsage;
    CSingleConversion single;
    if (const int error = ConvertSingle(options, single)) {
        PrintConvertError(options.m_input, error);
        return kExitFailure;
    }
    return WriteSingle(options, single);
}
