/*
 * Turns the argument list into a filled CConvertOptions or the text of a usage error, and holds
 * the help text. One left-to-right loop sorts arguments into input names, flags and options with a
 * value; three lambdas share its state and hand back an error text, empty for success. The loop
 * stops at the first error, so a mistake further left is the one reported. Rules that tie options
 * to one another wait until the loop has ended, because options may come in either order.
 */
#include "cli/CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
// rfind with position 0 can match only at the start, so it doesn't search the rest of the string.
bool StartsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

// Accepts plain decimal digits from 0 to max, and leaves value untouched on failure.
bool ParseUnsigned(const std::string& text, std::uint64_t max, std::uint64_t& value)
{
    // The digit test keeps out what strtoull would take: leading spaces, a '+', and a '-' that
    // wraps around to a huge number. Twenty characters is the length of UINT64_MAX,
    // 18446744073709551615, so longer text is refused, even when it is padded with zeros.
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // strtoull sets errno on overflow but never clears it, so a stale value would refuse good
    // input. The check matters when max is UINT64_MAX: 99999999999999999999 has 20 digits and
    // comes back as the largest value, which v > max alone would let through.
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || v > max)
        return false;
    value = v;
    return true;
}

// Unlike ParseUnsigned, this may write value even when it returns false, so use it only after
// success.
bool ParsePositive(const std::string& text, double& value)
{
    // Only digits and dots pass, which rules out signs, exponents, hexadecimal, "inf" and "nan",
    // though strtod reads them.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // "1.2.3" stops at its second dot and "." converts nothing, so both leave end short of the
    // terminator. A digit string too long for a double becomes infinity and is refused too, as is
    // 0.
    return *end == '\0' && std::isfinite(value) && value > 0;
}
} // namespace

// The result is a string literal, so the caller must not free it.
const char* UsageText()
{
    return "Usage: tallisk-convert [OPTION]... FILE\n"
           "       tallisk-convert --check FILE.c\n"
           "Convert the Standard MIDI File FILE into C source text: a const char array\n"
           "for every track that plays notes, one entry per quarter beat, each followed\n"
           "by its length.\n"
           "\n"
           "With FILE -, read standard input. The text goes to standard output or to OUT.\n"
           "\n"
           "  -o, --output OUT     write the text to OUT; OUT is replaced only once the\n"
           "                       whole text is written, so it is never left half-written\n"
           "      --report         also write a report of what the arrays kept and lost\n"
           "                       to standard error\n"
           "      --report=json    the same report as JSON\n"
           "      --budget BYTES   warn, and exit with 3, when the arrays together take\n"
           "                       more than BYTES bytes\n"
           "      --wav OUT.wav    also write an audio preview of the arrays as a tone\n"
           "                       generator plays them: square waves, 0 is silence\n"
           "      --bpm N          play the preview at N beats per minute instead of the\n"
           "                       file's first tempo\n"
           "      --track N        play only the array TrackN\n"
           "      --check FILE.c   check a converted text, hand edits included: every\n"
           "                       TrackN array against its TrackLengthN line, and every\n"
           "                       entry against the array's type\n"
           "      --help           show this help and exit\n"
           "      --version        show the version and exit\n"
           "\n"
           "Exit status: 0 on success; 1 when FILE cannot be read, an output cannot be\n"
           "written, or --check finds a problem; 2 on bad usage; 3 when the arrays\n"
           "exceed the --budget.\n";
}

std::string ParseCommandLine(const std::vector<std::string>& args, CConvertOptions& options)
{
    // Starting from defaults drops whatever an earlier parse left. After an error, options may
    // hold the values read so far.
    options = CConvertOptions{};
    // A flag of its own, since an empty argument counts as an input name and m_input.empty()
    // couldn't tell it from none.
    bool haveInput = false;
    bool optionsEnded = false;
    std::vector<std::string> seen;

    // Expects the canonical name, so that two spellings of one option count as a repeat.
    auto once = [&](const std::string& name) -> std::string {
        for (const auto& s : seen)
            if (s == name)
                return "option " + name + " given more than once";
        seen.push_back(name);
        return {};
    };
    auto takeInput = [&](const std::string& arg) -> std::string {
        if (haveInput)
            return "more than one input file ('" + options.m_input + "' and '" + arg + "')";
        options.m_input = arg;
        haveInput = true;
        return {};
    };
    // name: the option's canonical spelling; value: its argument.
    auto takeValue = [&](const std::string& name, const std::string& value) -> std::string {
        if (auto error = once(name); !error.empty())
            return error;
        if (name == "-o") {
            if (value.empty())
                return "option -o needs a file name";
            options.m_output = value;
        } else if (name == "--wav") {
            if (value.empty())
                return "option --wav needs a file name";
            options.m_wav = value;
        } else if (name == "--check") {
            if (value.empty())
                return "option --check needs a file name";
            // Catches an input named before --check; the loop catches one named after it.
            if (haveInput)
                return "option --check takes no other input file ('" + options.m_input + "')";
            options.m_action = CConvertOptions::EAction::Check;
            options.m_input = value;
            haveInput = true;
        } else if (name == "--budget") {
            std::uint64_t bytes = 0;
            if (!ParseUnsigned(value, UINT64_MAX, bytes))
                return "option --budget needs a number of bytes, not '" + value + "'";
            options.m_budget = bytes;
        } else if (name == "--bpm") {
            double bpm = 0;
            if (!ParsePositive(value, bpm))
                return "option --bpm needs a number of beats per minute above 0, not '" + value + "'";
            options.m_bpm = bpm;
        } else if (name == "--track") {
            std::uint64_t track = 0;
            if (!ParseUnsigned(value, 65535, track))
                return "option --track needs an array number from 0 to 65535, not '" + value + "'";
            // The bound of 65535 above makes this cast lossless.
            options.m_track = static_cast<std::uint16_t>(track);
        }
        return {};
    };

    // Each of these takes its value as the next argument or after '='.
    static const char* const valued[] = {"--output", "--wav", "--check", "--budget", "--bpm", "--track"};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string error;
        // A lone "-" is an input, not an option. After "--", names such as "-song.mid" or a second
        // "--" are inputs as well.
        if (optionsEnded || arg == "-" || !StartsWith(arg, "-")) {
            if (options.m_action == CConvertOptions::EAction::Check)
                error = "option --check takes no other input file ('" + arg + "')";
            else
                error = takeInput(arg);
        } else if (arg == "--")
            optionsEnded = true;
        else if (arg == "--help") {
            // Returning here skips the closing checks, so --help works without an input file. An
            // error further left has already won.
            options.m_action = CConvertOptions::EAction::Help;
            return {};
        } else if (arg == "--version") {
            options.m_action = CConvertOptions::EAction::Version;
            return {};
        } else if (arg == "--report" || arg == "--report=text" || arg == "--report=json") {
            error = once("--report");
            options.m_report = arg == "--report=json" ? CConvertOptions::EReport::Json : CConvertOptions::EReport::Text;
        } else if (StartsWith(arg, "--report="))
            error = "option --report takes 'text' or 'json', not '" + arg.substr(9) + "'";
        else if (arg == "-o") {
            if (i + 1 == args.size())
                return "option -o needs a file name";
            // The next argument is taken whatever it looks like: "-o --help" names a file
            // "--help". Advancing i keeps the loop from reading it again.
            error = takeValue("-o", args[++i]);
        } else if (StartsWith(arg, "-o"))
            error = takeValue("-o", arg.substr(2));
        else {
            bool known = false;
            for (const char* name : valued) {
                const std::string option = name;
                // "-o a --output b" is thus refused as a repeated -o.
                const std::string canonical = option == "--output" ? "-o" : option;
                if (arg == option) {
                    if (i + 1 == args.size())
                        return "option " + canonical +
                               (option == "--budget" || option == "--bpm" || option == "--track"
                                    ? " needs a number"
                                    : " needs a file name");
                    error = takeValue(canonical, args[++i]);
                    known = true;
                } else if (StartsWith(arg, (option + "=").c_str())) {
                    // The '=' is part of the match, so "--bpmx" stays unknown. "--budget=500"
                    // gives "500"; "--budget=" gives an empty value, which takeValue refuses.
                    error = takeValue(canonical, arg.substr(option.size() + 1));
                    known = true;
                }
                if (known)
                    break;
            }
            if (!known)
                error = "unknown option '" + arg + "'";
        }
        if (!error.empty())
            return error;
    }

    if (options.m_action == CConvertOptions::EAction::Check) {
        // The optionals are tested for presence, not value, so "--budget 0" and "--track 0" count
        // as given.
        if (!options.m_output.empty() || options.m_report != CConvertOptions::EReport::None || options.m_budget ||
            !options.m_wav.empty() || options.m_bpm || options.m_track)
            return "option --check takes no other options";
        return {};
    }
    if (!haveInput)
        return "no input file";
    // With both given, the message names --bpm.
    if ((options.m_bpm || options.m_track) && options.m_wav.empty())
        return std::string("option ") + (options.m_bpm ? "--bpm" : "--track") + " needs --wav";
    return {};
}
