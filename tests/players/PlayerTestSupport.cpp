/*
 * Runs command-line tools through the shell and turns their output into values a test can compare.
 * Commands are assembled from pieces passed through Quoted and go to RunCommand, whose status the
 * wrappers check before they parse anything. ParseArrays and ParseLoops scan the converter's C
 * text for declarations, while TraceFirmware fills a CAvrTrace whose pin events LevelAt reads. A
 * failed conversion is thrown as an exception, but a failed trace is returned with m_error set, so
 * its caller has to look there.
 */
#include "tests/players/PlayerTestSupport.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

CCommandResult RunCommand(const std::string& command)
{
    CCommandResult result;
    // The braces make 2>&1 cover a whole list of commands, not just the last one. The newline ends
    // the command, which therefore needs no semicolon. A redirection inside it, such as
    // 2>/dev/null, still takes precedence.
    FILE* pipe = ::popen(("{ " + command + "\n} 2>&1").c_str(), "r");
    // The status keeps its initial -1, so a comparison with 0 reports the failure.
    if (pipe == nullptr)
        return result;
    std::array<char, 65536> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.m_output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    // A shell killed by a signal gets 128 plus its number, as shells report it: signal 9 gives
    // 137.
    result.m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string Quoted(const std::string& text)
{
    // Single quotes stop all shell expansion. A quote in the text closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool HaveProgram(const std::string& program)
{
    return RunCommand("command -v " + Quoted(program) + " >/dev/null").m_status == 0;
}

std::string ConvertText(const std::string& midiPath, const std::vector<std::string>& options)
{
    std::string command = Quoted(TALLISK_CONVERT_PATH);
    for (const std::string& o : options)
        command += " " + Quoted(o);
    // Standard error is dropped here because RunCommand would otherwise mix warnings into the
    // converted text.
    const CCommandResult r = RunCommand(command + " " + Quoted(midiPath) + " 2>/dev/null");
    if (r.m_status != 0)
        throw std::runtime_error("tallisk-convert failed on " + midiPath);
    return r.m_output;
}

// What tallisk-convert says one entry of the file lasts, as a Makefile would
// ask it: standard output alone (standard error may carry a warning).
std::uint32_t UsPerEntry(const std::string& midiPath)
{
    const CCommandResult r =
        RunCommand(Quoted(TALLISK_CONVERT_PATH) + " --us-per-entry " + Quoted(midiPath) + " 2>/dev/null");
    if (r.m_status != 0)
        throw std::runtime_error("tallisk-convert --us-per-entry failed on " + midiPath + ": " + r.m_output);
    // stoul stops at the newline after the number, and throws if there is no number at all.
    return static_cast<std::uint32_t>(std::stoul(r.m_output));
}

// The file's first tempo, exactly, as the report gives it.
std::uint32_t UsPerQuarter(const std::string& midiPath)
{
    const CCommandResult r =
        RunCommand(Quoted(TALLISK_CONVERT_PATH) + " --report=json -o /dev/null " + Quoted(midiPath));
    if (r.m_status != 0)
        throw std::runtime_error("tallisk-convert --report=json failed on " + midiPath + ": " + r.m_output);
    return nlohmann::json::parse(r.m_output).at("tempo").at("us_per_quarter").get<std::uint32_t>();
}

std::map<int, std::vector<int>> ParseArrays(const std::string& text, const std::string& prefix)
{
    std::map<int, std::vector<int>> arrays;
    const std::string name = prefix + "Track";
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        std::size_t p = at + name.size();
        // The match must begin an identifier: with an empty prefix, the Track0 inside a_Track0 is
        // passed over.
        if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_'))
            continue;
        if (p >= text.size() || !std::isdigit(static_cast<unsigned char>(text[p])))
            continue; // TrackLengthN
        const int number = std::stoi(text.substr(p));
        const std::size_t open = text.find('{', p);
        const std::size_t close = text.find('}', open);
        if (open == std::string::npos || close == std::string::npos)
            throw std::runtime_error("no list after " + text.substr(at, 20));
        // Created before any entry is read, so an empty list still gives its number an empty
        // vector.
        std::vector<int>& keys = arrays[number];
        std::string item;
        std::istringstream list(text.substr(open + 1, close - open - 1));
        while (std::getline(list, item, ',')) {
            const std::size_t first = item.find_first_not_of(" \r\n\t");
            // Base 0 follows the C prefixes: 0x3C and 60 both give 60.
            if (first != std::string::npos)
                keys.push_back(std::stoi(item.substr(first), nullptr, 0));
        }
        at = close;
    }
    return arrays;
}

std::map<int, std::pair<int, int>> ParseLoops(const std::string& text, const std::string& prefix)
{
    std::map<int, std::pair<int, int>> loops;
    const std::string name = prefix + "TrackLoop";
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_'))
            continue;
        const std::size_t p = at + name.size();
        if (p >= text.size() || !std::isdigit(static_cast<unsigned char>(text[p])))
            continue;
        const std::size_t open = text.find('{', p);
        const std::size_t comma = text.find(',', open);
        if (open == std::string::npos || comma == std::string::npos)
            throw std::runtime_error("no loop after " + text.substr(at, 20));
        loops[std::stoi(text.substr(p))] = {std::stoi(text.substr(open + 1)), std::stoi(text.substr(comma + 1))};
    }
    return loops;
}

CAvrTrace TraceFirmware(const std::string& elf, double maxSeconds)
{
    CAvrTrace trace;
    const CCommandResult r =
        RunCommand(Quoted(TALLISK_AVR_TRACE_PATH) + " " + Quoted(elf) + " " + std::to_string(maxSeconds));
    if (r.m_status != 0) {
        trace.m_error = r.m_output;
        return trace;
    }
    std::istringstream lines(r.m_output);
    std::string what;
    while (lines >> what) {
        // The digit check also keeps the index within the six vectors of m_pins.
        if (what.size() == 2 && what[0] == 'B' && what[1] >= '0' && what[1] <= '5') {
            CPinEvent e{};
            lines >> e.m_cycle >> e.m_level;
            trace.m_pins[what[1] - '0'].push_back(e);
        } else if (what == "busy")
            lines >> trace.m_interruptCycles >> trace.m_awakeCycles;
        else if (what == "end")
            lines >> trace.m_endCycle >> trace.m_verdict;
        else
            lines.ignore(1 << 20, '\n');
    }
    // The verdict comes from the end line alone, so an empty one means a trace cut short. Pins
    // read up to there stay in the result.
    if (trace.m_verdict.empty())
        trace.m_error = "the trace has no end line:\n" + r.m_output.substr(0, 2000);
    return trace;
}

int LevelAt(const std::vector<CPinEvent>& events, std::uint64_t cycle)
{
    // A pin counts as low before its first event. The early break relies on events sorted by
    // cycle.
    int level = 0;
    for (const CPinEvent& e : events) {
        if (e.m_cycle > cycle)
            break;
        level = e.m_level;
    }
    return level;
}

double KeyHz(int key)
{
    // Key 69 is 440 Hz and 12 keys double it, so key 81 gives 880.
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}
