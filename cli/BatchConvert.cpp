#include "cli/BatchConvert.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "cli/ConvertTool.h"
#include "cli/OutputError.h"
#include "cli/RunFiles.h"
#include "convert/MidiConversion.h"
#include "convert/TrackLookahead.h"
#include "convert/report/ConversionReport.h"
#include "convert/report/FitSearch.h"
#include "convert/report/ReportWriter.h"
#include "convert/report/ShownName.h"
#include "convert/report/SongHeader.h"
#include "filewriter/FileWriter.h"
#include "options/ConvertOptions.h"
#include "options/ReportInputOf.h"

namespace
{
constexpr const char* kProgram = "tallisk-convert";

// Files whose outputs are flushed to disk together: each holds a descriptor
// until its group is committed.
constexpr std::size_t kMaxGroup = 4096;

// Names in messages show their control characters escaped.
void PrintError(const std::string& what, const std::string& why)
{
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, ShownName(what).c_str(), ShownName(why).c_str());
}

bool IsIdentifierByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// What --files-from holds at most: names, and their bytes.
constexpr std::size_t kMaxListNames = std::size_t{1} << 20;
constexpr std::size_t kMaxListBytes = std::size_t{64} << 20;

// Adds one line of the list to names; empty lines and lines of a lone CR
// name nothing. Returns the message of a line that cannot be taken.
std::string TakeLine(std::string_view line, std::size_t number, std::size_t& bytes, std::vector<std::string>& names)
{
    if (line.empty() || line == "\r")
        return {};
    if (line.find('\0') != std::string_view::npos)
        return "line " + std::to_string(number) + " holds a NUL byte, which no file name can hold";
    bytes += line.size();
    if (names.size() == kMaxListNames || bytes > kMaxListBytes)
        return "the list runs past " + std::to_string(kMaxListNames) + " names or " +
               std::to_string(kMaxListBytes >> 20) + " MiB, the most that --files-from holds";
    names.emplace_back(line);
    return {};
}

// Reads the names in the list, one a line. Returns the errno of the failed
// open or read, or the message of a line that cannot be taken; empty when
// all went well.
std::string ReadList(const std::string& list, std::vector<std::string>& names)
{
    const int fd = list == "-" ? STDIN_FILENO : ::open(list.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    std::string pending;
    std::string problem;
    char buffer[65536];
    std::size_t bytes = 0;
    std::size_t line = 0;
    while (problem.empty()) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            problem = std::strerror(errno);
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t end; problem.empty() && (end = pending.find('\n', start)) != std::string::npos;
             start = end + 1)
            problem = TakeLine(std::string_view(pending).substr(start, end - start), ++line, bytes, names);
        pending.erase(0, start);
        // A line that has not ended holds bytes, and maybe a NUL, too.
        if (problem.empty() && (bytes + pending.size() > kMaxListBytes || pending.find('\0') != std::string::npos))
            problem = TakeLine(pending, ++line, bytes, names);
    }
    if (problem.empty())
        problem = TakeLine(pending, ++line, bytes, names);
    if (fd != STDIN_FILENO)
        ::close(fd);
    return problem;
}

// The JSON report on one line, with the output it went to.
std::string JsonLine(const std::string& json, const std::string& output)
{
    // The writer's line breaks and indents lie between values only: a
    // string value escapes its own line breaks.
    std::string line = "{\"output\": " + JsonString(output) + ", ";
    std::size_t i = json.find('{') + 1;
    while (i < json.size()) {
        if (json[i] == '\n') {
            while (++i < json.size() && json[i] == ' ') {}
            continue;
        }
        line += json[i++];
    }
    return line + "\n";
}

// --header EXT: OUTDIR/NAME + EXT beside the output OUTDIR/NAME + suffix.
std::string HeaderPathOf(const std::string& output, const CConvertOptions& options)
{
    return output.substr(0, output.size() - options.m_suffix.size()) + options.m_header;
}

// What became of one file.
struct CFileResult
{
    std::string m_error;   // empty on success
    std::string m_report;  // the --report text or JSON line
    std::string m_warning; // about an input cut short or without MIDI data
    bool m_overBudget = false;
    std::unique_ptr<CFileWriter> m_writer; // the output, written and not yet committed
    std::unique_ptr<CFileWriter> m_header; // its header (--header), the same
};

class CBatch
{
public:
    // m_results takes its size from m_inputs, not from the moved-from parameter, so m_inputs has
    // to stay declared before it. The options are kept by reference and must outlive the batch.
    CBatch(const CConvertOptions& options, std::vector<std::string> inputs, std::vector<std::string> outputs)
        : m_options(options), m_inputs(std::move(inputs)), m_outputs(std::move(outputs)), m_results(m_inputs.size())
    {}

    int Run();

private:
    // Runs work(i, t) for every i in [begin, end) on up to m_jobs threads,
    // t the thread's number from 0.
    template <typename Work>
    void ForEach(std::size_t begin, std::size_t end, const Work& work);
    void ConvertOne(std::size_t i, CMidiConversion& doc, bool lookahead);
    // The output's header, written beside it and not yet committed, and
    // the warning of a tempo that one entry time cannot follow.
    void WriteHeader(std::size_t i, const CConversionReport& report, const CConversionOptions& options);
    std::string HeaderOf(std::size_t i) const { return HeaderPathOf(m_outputs[i], m_options); }
    // The header as a second target of the file's rule; empty without --header.
    std::string HeaderTarget(std::size_t i) const { return m_options.m_header.empty() ? "" : HeaderOf(i); }
    // The --report text or JSON line of a converted file, and its budget.
    void WriteReport(std::size_t i, const CConversionReport& report, const CMidiConversion& doc);
    void Commit(std::size_t i);
    // Tells what became of the files [begin, end) on standard error, in
    // order, and forgets them.
    void Tell(std::size_t begin, std::size_t end, bool& failed, bool& overBudget);
    void WriteDependencies(std::size_t begin, std::size_t end);

    const CConvertOptions& m_options;
    std::vector<std::string> m_inputs;
    std::vector<std::string> m_outputs;
    std::vector<CFileResult> m_results;
    unsigned m_jobs = 1;
    std::string m_dependencies; // the lines for -MF
};

// Threads draw indexes from one shared counter, so a long file holds up only its own thread. The
// calling thread works as number 0, and wanted is at most m_jobs, so t can index a table of m_jobs
// entries. The joins at the end let the next pass read the results without locks.
template <typename Work>
void CBatch::ForEach(std::size_t begin, std::size_t end, const Work& work)
{
    std::atomic<std::size_t> next{begin};
    auto run = [&](unsigned t) {
        for (std::size_t i; (i = next.fetch_add(1)) < end;)
            work(i, t);
    };
    std::vector<std::thread> threads;
    const std::size_t wanted = std::min<std::size_t>(m_jobs, end - begin);
    try {
        for (unsigned t = 1; t < wanted; ++t)
            threads.emplace_back(run, t);
    } catch (const std::system_error&) {
        // Fewer threads only take longer.
    }
    run(0);
    for (auto& t : threads)
        t.join();
}

void CBatch::ConvertOne(std::size_t i, CMidiConversion& doc, bool lookahead)
{
    CFileResult& result = m_results[i];
    const std::string& input = m_inputs[i];
    try {
        CConversionReport report;
        const bool observe =
            m_options.m_report != CConvertOptions::EReport::kNone || m_options.m_budget || !m_options.m_header.empty();
        doc.m_observer = observe ? &report : nullptr;
        doc.m_options = m_options.m_conversion;
        if (m_options.m_prefixFromName)
            doc.m_options.m_prefix = CBatchConvert::PrefixFromName(input);
        doc.m_text.clear();
        doc.m_midiFile.Open(input);
        if (doc.m_midiFile.Fail()) {
            const int error = doc.m_midiFile.Error();
            doc.m_midiFile.Close();
            result.m_error = std::strerror(error ? error : EIO);
            return;
        }
        {
            std::optional<CTrackLookahead> scouts;
            if (!observe && lookahead)
                doc.m_lookahead = &scouts.emplace(doc.m_midiFile, CTrackLookahead::DefaultThreads());
            doc.ReadMidiFile();
            doc.m_lookahead = nullptr;
        }
        doc.m_observer = nullptr;
        if (m_options.m_report != CConvertOptions::EReport::kJson) {
            if (doc.InputEnd().Warns())
                result.m_warning = InputWarning(input, doc);
            result.m_warning +=
                TextLimitWarning(input, doc) + PassedOverWarning(input, doc) + LoopCutWarning(input, doc);
        }
        const int error = doc.m_midiFile.Error();
        doc.m_midiFile.Close();
        if (error || doc.HeldInputTooLong()) {
            result.m_error = error ? std::strerror(error) : HeldInputMessage("--grid-ms and --loop");
            return;
        }
        auto writer = std::make_unique<CFileWriter>();
        CFileWriterOptions writeOptions;
        writeOptions.m_syncFolder = false;
        if (!writer->Open(m_outputs[i], writeOptions) || !writer->Write(doc.m_text.data(), doc.m_text.size())) {
            result.m_error = m_outputs[i] + ": " + OutputErrorText(*writer);
            return;
        }
        result.m_writer = std::move(writer);
        if (!m_options.m_header.empty())
            WriteHeader(i, report, doc.m_options);
        if (observe)
            WriteReport(i, report, doc);
    } catch (const std::bad_alloc&) {
        result.m_writer.reset();
        result.m_header.reset();
        result.m_error = "out of memory";
    } catch (const std::exception& e) {
        result.m_writer.reset();
        result.m_header.reset();
        result.m_error = e.what();
    }
}

void CBatch::WriteReport(std::size_t i, const CConversionReport& report, const CMidiConversion& doc)
{
    CFileResult& result = m_results[i];
    const CReportInput reportInput = ReportInputOf(m_inputs[i], doc, m_options.m_budget, doc.m_options, doc.m_options);
    if (m_options.m_report == CConvertOptions::EReport::kJson)
        result.m_report = JsonLine(CReportWriter::Json(report, reportInput), m_outputs[i]);
    else if (m_options.m_report == CConvertOptions::EReport::kText)
        result.m_report = CReportWriter::Text(report, reportInput);
    if (m_options.m_budget && report.TotalBytes() > *m_options.m_budget) {
        result.m_overBudget = true;
        // After a text report the warning belongs to the file it follows;
        // alone it names the file, as several files' warnings would not say
        // whose arrays are over.
        if (m_options.m_report == CConvertOptions::EReport::kNone)
            result.m_report += CReportWriter::BudgetWarning(report, *m_options.m_budget, ShownName(m_inputs[i]));
        else if (m_options.m_report == CConvertOptions::EReport::kText)
            result.m_report += CReportWriter::BudgetWarning(report, *m_options.m_budget);
    }
}

void CBatch::WriteHeader(std::size_t i, const CConversionReport& report, const CConversionOptions& options)
{
    CFileResult& result = m_results[i];
    CSongHeader::CInput input;
    input.m_song = m_inputs[i];
    input.m_headerName = HeaderOf(i);
    input.m_usPerEntry = MicrosecondsPerEntry(report, std::nullopt, options);
    const std::string text = CSongHeader::Text(report, options, input);
    auto header = std::make_unique<CFileWriter>();
    CFileWriterOptions writeOptions;
    writeOptions.m_syncFolder = false;
    if (!header->Open(input.m_headerName, writeOptions) || !header->Write(text.data(), text.size())) {
        result.m_error = input.m_headerName + ": " + OutputErrorText(*header);
        result.m_writer.reset();
        return;
    }
    result.m_header = std::move(header);
    // The header gives one entry time: say when the tempo changes make that another song.
    const auto drift = TempoDrift(report, options.m_step, options.m_gridMs);
    if (drift && m_options.m_report != CConvertOptions::EReport::kJson)
        result.m_warning +=
            std::string(kProgram) + ": " + ShownName(m_inputs[i]) + ": warning: " + TempoDriftText(*drift) + "\n";
}

void CBatch::Commit(std::size_t i)
{
    CFileResult& result = m_results[i];
    if (!result.m_writer)
        return;
    if (!result.m_writer->Commit())
        result.m_error = m_outputs[i] + ": " + OutputErrorText(*result.m_writer);
    else if (result.m_header && !result.m_header->Commit())
        result.m_error = HeaderOf(i) + ": " + OutputErrorText(*result.m_header);
    result.m_writer.reset();
    result.m_header.reset();
}

void CBatch::Tell(std::size_t begin, std::size_t end, bool& failed, bool& overBudget)
{
    for (std::size_t i = begin; i < end; ++i) {
        CFileResult& result = m_results[i];
        if (!result.m_error.empty()) {
            PrintError(m_inputs[i], result.m_error);
            failed = true;
        } else {
            overBudget = overBudget || result.m_overBudget;
            if (!result.m_warning.empty())
                WriteAll(STDERR_FILENO, result.m_warning.data(), result.m_warning.size());
            if (!result.m_report.empty() && !WriteAll(STDERR_FILENO, result.m_report.data(), result.m_report.size()))
                failed = true;
        }
        result = CFileResult{};
    }
}

void CBatch::WriteDependencies(std::size_t begin, std::size_t end)
{
    if (!m_options.m_depFile.empty()) {
        for (std::size_t i = begin; i < end; ++i)
            if (m_results[i].m_error.empty())
                m_dependencies += CBatchConvert::DependencyLine(m_outputs[i], m_inputs[i], HeaderTarget(i));
        return;
    }
    // One .d beside each output, flushed together as the outputs were.
    std::vector<std::unique_ptr<CFileWriter>> files(end - begin);
    const auto fail = [&](std::size_t i, const CFileWriter& file) {
        m_results[i].m_error = CBatchConvert::DependencyFileOf(m_outputs[i]) + ": " + OutputErrorText(file);
        files[i - begin].reset();
    };
    ForEach(begin, end, [&](std::size_t i, unsigned) {
        if (!m_results[i].m_error.empty())
            return;
        const std::string line = CBatchConvert::DependencyLine(m_outputs[i], m_inputs[i], HeaderTarget(i));
        auto& file = files[i - begin] = std::make_unique<CFileWriter>();
        CFileWriterOptions writeOptions;
        writeOptions.m_syncFolder = false;
        if (!file->Open(CBatchConvert::DependencyFileOf(m_outputs[i]), writeOptions) ||
            !file->Write(line.data(), line.size()))
            fail(i, *file);
    });
    std::vector<CFileWriter*> pending;
    for (auto& file : files)
        if (file)
            pending.push_back(file.get());
    CFileWriter::FlushAll(pending.data(), pending.size());
    ForEach(begin, end, [&](std::size_t i, unsigned) {
        if (files[i - begin] && !files[i - begin]->Commit())
            fail(i, *files[i - begin]);
    });
}

int CBatch::Run()
{
    m_jobs = m_options.m_jobs ? *m_options.m_jobs : CTrackLookahead::UsableProcessors();
    // A file's own scouting threads pay only when files are converted one
    // at a time.
    const bool lookahead = m_jobs == 1;

    // Every pending output holds a descriptor; leave room for the rest.
    std::size_t group = kMaxGroup;
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        if (files.rlim_cur < files.rlim_max && files.rlim_cur < kMaxGroup + 64) {
            files.rlim_cur = std::min<rlim_t>(files.rlim_max, kMaxGroup + 64);
            ::setrlimit(RLIMIT_NOFILE, &files);
            ::getrlimit(RLIMIT_NOFILE, &files);
        }
        const rlim_t spare = files.rlim_cur > 64 + 4 * m_jobs ? files.rlim_cur - 64 - 4 * m_jobs : 1;
        group = std::max<std::size_t>(1, std::min<rlim_t>(spare, kMaxGroup));
    }
    const int folder = ::open(m_options.m_outDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    bool failed = false;
    bool overBudget = false;
    // One conversion object per thread, kept from file to file.
    std::vector<std::unique_ptr<CMidiConversion>> docs(m_jobs);
    for (std::size_t begin = 0; begin < m_inputs.size(); begin += group) {
        const std::size_t end = std::min(m_inputs.size(), begin + group);
        ForEach(begin, end, [&](std::size_t i, unsigned t) {
            if (!docs[t])
                docs[t] = std::make_unique<CMidiConversion>();
            ConvertOne(i, *docs[t], lookahead);
        });
        std::vector<CFileWriter*> writers;
        for (std::size_t i = begin; i < end; ++i)
            for (CFileWriter* writer : {m_results[i].m_writer.get(), m_results[i].m_header.get()})
                if (writer)
                    writers.push_back(writer);
        CFileWriter::FlushAll(writers.data(), writers.size());
        ForEach(begin, end, [&](std::size_t i, unsigned) { Commit(i); });
        if (m_options.m_depend)
            WriteDependencies(begin, end);
        if (folder >= 0)
            ::fsync(folder);

        Tell(begin, end, failed, overBudget);
    }
    if (folder >= 0)
        ::close(folder);

    if (m_options.m_depend && !m_options.m_depFile.empty()) {
        CFileWriter file;
        if (!file.Open(m_options.m_depFile) || !file.Write(m_dependencies.data(), m_dependencies.size()) ||
            !file.Commit()) {
            PrintError(m_options.m_depFile, OutputErrorText(file));
            failed = true;
        }
    }
    if (failed)
        return CConvertTool::kExitFailure;
    return overBudget ? CConvertTool::kExitBudget : CConvertTool::kExitOk;
}
} // namespace

namespace
{
// The first output of the batch that would replace one of its inputs (or
// the list that names them), or that another output writes too.
std::string Conflict(const CConvertOptions& options, const std::vector<std::string>& inputs,
                     const std::vector<std::string>& outputs)
{
    CRunFiles files;
    if (!options.m_filesFrom.empty())
        files.AddInput(options.m_filesFrom);
    for (const auto& input : inputs)
        files.AddInput(input);
    for (const auto& output : outputs) {
        files.AddOutput(output, "-d");
        if (options.m_depend && options.m_depFile.empty())
            files.AddOutput(CBatchConvert::DependencyFileOf(output), "-M");
        if (!options.m_header.empty())
            files.AddOutput(HeaderPathOf(output, options), "--header");
    }
    if (options.m_depend && !options.m_depFile.empty())
        files.AddOutput(options.m_depFile, "-MF");
    return files.Conflict();
}
} // namespace

// "songs/3-blind.mid" gives "_3_blind_". It works by bytes, so a letter of two UTF-8 bytes becomes
// two '_'. The result also meets the rules of --prefix.
std::string CBatchConvert::PrefixFromName(const std::string& path)
{
    const std::string name = OutputStem(path);
    std::string prefix;
    if (!name.empty() && name[0] >= '0' && name[0] <= '9')
        prefix += '_';
    for (const char c : name)
        prefix += IsIdentifierByte(c) ? c : '_';
    prefix += '_';
    return prefix;
}

// Only the last extension goes: "a.tar.gz" gives "a.tar", while ".mid" stays ".mid", since a
// leading dot starts no extension. The dots are tested on the stem because "..mid" has the stem
// ".".
std::string CBatchConvert::OutputStem(const std::string& path)
{
    const std::filesystem::path p(path);
    if (!p.has_filename())
        return {};
    const std::string stem = p.stem().string();
    return stem == "." || stem == ".." ? std::string() : stem;
}

namespace
{
// A name as GNU make reads it back in a rule, as gcc -MD writes names: a
// backslash quotes a space, '#', ':' and the wildcards '*', '?' and '[' (and
// in the prerequisite a tab and '|'), and the backslashes before such a
// character are doubled, other backslashes left single; '$' is written "$$". A leading '~' gets "./", as
// make would take it for a home folder. Backslashes that end a target are
// doubled; those that end the prerequisite, and so the line, are followed
// by "$()", an empty expansion, so that they do not join the next line.
std::string MakeName(const std::string& name, bool target)
{
    std::string out = name.rfind('~', 0) == 0 ? "./" : "";
    std::size_t backslashes = 0;
    for (const char c : name) {
        if (c == '\\') {
            ++backslashes;
            out += c;
            continue;
        }
        if (c != '\0' && std::strchr(target ? " #:*?[" : " \t#:|*?[", c)) {
            out.append(backslashes, '\\');
            out += '\\';
        } else if (c == '$')
            out += '$';
        backslashes = 0;
        out += c;
    }
    if (backslashes > 0)
        out += target ? std::string(backslashes, '\\') : std::string("$()");
    return out;
}
} // namespace

std::string CBatchConvert::DependencyLine(const std::string& target, const std::string& prerequisite,
                                          const std::string& header)
{
    const std::string targets = MakeName(target, true) + (header.empty() ? "" : " " + MakeName(header, true));
    // Standard input has no name to depend on; make would look for a file
    // "-" and stop. As with compilers, the rule then names none.
    if (prerequisite == "-")
        return targets + ":\n";
    return targets + ": " + MakeName(prerequisite, false) + "\n";
}

std::string CBatchConvert::DependencyProblem(const std::string& target, const std::string& prerequisite,
                                             const std::string& header)
{
    for (const std::string* name : {&target, &header, &prerequisite}) {
        const std::size_t bad = name->find_first_of(name != &prerequisite ? "\n\r;=%\t" : "\n\r;=");
        if (bad == std::string::npos)
            continue;
        const char c = (*name)[bad];
        const std::string what = c == '\n'   ? "a line break"
                                 : c == '\r' ? "a carriage return"
                                 : c == '\t' ? "a tab"
                                             : std::string("'") + c + "'";
        return "make cannot read the name '" + ShownName(*name) + "' back from a rule: it holds " + what +
               (c == '%' || c == '\t' ? " in a target" : "");
    }
    return {};
}

std::string CBatchConvert::DependencyUsage(const CConvertOptions& options, const std::string& output,
                                           const std::string& input, const std::string& header)
{
    if (!options.m_depend)
        return {};
    const std::string problem = DependencyProblem(output, input, header);
    if (!problem.empty())
        return std::string("option ") + (options.m_depFile.empty() ? "-M" : "-MF") + ": " + problem;
    // Beside a device or a descriptor there is no place for a rule.
    struct stat st
    {};
    if (options.m_depFile.empty() &&
        (CRunFiles::DescriptorOf(output) >= 0 || (::stat(output.c_str(), &st) == 0 && !S_ISREG(st.st_mode))))
        return "option -M needs -MF DEP where the output is not a regular file: '" + ShownName(output) + "' is not";
    return {};
}

std::string CBatchConvert::DependencyFileOf(const std::string& output)
{
    std::filesystem::path p(output);
    p.replace_extension(".d");
    return p.string();
}

int CBatchConvert::Run(const CConvertOptions& options)
{
    std::vector<std::string> inputs = options.m_inputs;
    if (!options.m_filesFrom.empty())
        if (const std::string problem = ReadList(options.m_filesFrom, inputs); !problem.empty()) {
            PrintError(options.m_filesFrom == "-" ? "standard input" : ShownName(options.m_filesFrom), problem);
            return CConvertTool::kExitFailure;
        }
    const auto usage = [](const std::string& message) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, ShownName(message).c_str(),
                     kProgram);
        return CConvertTool::kExitUsage;
    };

    // Every output is known before anything is written.
    std::vector<std::string> outputs;
    outputs.reserve(inputs.size());
    std::unordered_map<std::string, std::size_t> byName;
    std::unordered_map<std::string, std::size_t> byPrefix; // --prefix-from-name
    std::string folder = options.m_outDir;
    if (folder.back() != '/')
        folder += '/';
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i] == "-")
            return usage("option -d needs named input files: standard input has no name (use -o)");
        const std::string stem = OutputStem(inputs[i]);
        if (stem.empty())
            return usage("'" + inputs[i] + "' has no file name to write under " + options.m_outDir);
        const auto [it, added] = byName.emplace(stem, i);
        if (!added)
            return usage("'" + inputs[it->second] + "' and '" + inputs[i] + "' would both write " + folder + stem +
                         options.m_suffix);
        outputs.push_back(folder + stem + options.m_suffix);
        if (options.m_prefixFromName) {
            // Arrays that would share names could not link into one program.
            const std::string prefix = PrefixFromName(inputs[i]);
            const auto [first, fresh] = byPrefix.emplace(prefix, i);
            if (!fresh)
                return usage("'" + inputs[first->second] + "' and '" + inputs[i] + "' would both name their arrays " +
                             prefix + "Track...: rename one of them");
        }
        if (options.m_depend && options.m_depFile.empty() && DependencyFileOf(outputs.back()) == outputs.back())
            return usage("option -M would write its rules over the outputs: name another file with -MF");
        const std::string header = options.m_header.empty() ? "" : HeaderPathOf(outputs.back(), options);
        if (const std::string problem = DependencyUsage(options, outputs.back(), inputs[i], header); !problem.empty())
            return usage(problem);
    }
    if (const std::string conflict = Conflict(options, inputs, outputs); !conflict.empty()) {
        std::fprintf(stderr, "%s: %s\n", kProgram, ShownName(conflict).c_str());
        return CConvertTool::kExitUsage;
    }
    struct stat st
    {};
    if (::stat(options.m_outDir.c_str(), &st) != 0) {
        PrintError(options.m_outDir, std::strerror(errno));
        return CConvertTool::kExitFailure;
    }
    if (!S_ISDIR(st.st_mode)) {
        PrintError(options.m_outDir, std::strerror(ENOTDIR));
        return CConvertTool::kExitFailure;
    }
    return CBatch(options, std::move(inputs), std::move(outputs)).Run();
}
