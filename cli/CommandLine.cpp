#include "cli/CommandLine.h"

namespace
{
bool StartsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}
} // namespace

const char* UsageText()
{
    return "Usage: tallisk-convert [-o OUT] FILE\n"
           "Convert the Standard MIDI File FILE into C source text: a const char array\n"
           "for every track that plays notes, one entry per quarter beat, each followed\n"
           "by its length.\n"
           "\n"
           "With FILE -, read standard input. The text goes to standard output or to OUT.\n"
           "\n"
           "  -o, --output OUT  write the text to OUT; OUT is replaced only once the\n"
           "                    whole text is written, so it is never left half-written\n"
           "      --help        show this help and exit\n"
           "      --version     show the version and exit\n"
           "\n"
           "Exit status: 0 on success, 1 when FILE cannot be read or the text cannot\n"
           "be written, 2 on bad usage.\n";
}

std::string ParseCommandLine(const std::vector<std::string>& args, CConvertOptions& options)
{
    options = CConvertOptions{};
    bool haveInput = false;
    bool haveOutput = false;
    bool optionsEnded = false;

    auto takeInput = [&](const std::string& arg) -> std::string {
        if (haveInput)
            return "more than one input file ('" + options.m_input + "' and '" + arg + "')";
        options.m_input = arg;
        haveInput = true;
        return {};
    };
    auto takeOutput = [&](const std::string& value) -> std::string {
        if (haveOutput)
            return "option -o given more than once";
        if (value.empty())
            return "option -o needs a file name";
        options.m_output = value;
        haveOutput = true;
        return {};
    };

    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        std::string error;
        if (optionsEnded || arg == "-" || !StartsWith(arg, "-"))
            error = takeInput(arg);
        else if (arg == "--")
            optionsEnded = true;
        else if (arg == "--help")
        {
            options.m_action = CConvertOptions::EAction::Help;
            return {};
        }
        else if (arg == "--version")
        {
            options.m_action = CConvertOptions::EAction::Version;
            return {};
        }
        else if (arg == "-o" || arg == "--output")
        {
            if (i + 1 == args.size())
                return "option " + arg + " needs a file name";
            error = takeOutput(args[++i]);
        }
        else if (StartsWith(arg, "--output="))
            error = takeOutput(arg.substr(9));
        else if (StartsWith(arg, "-o"))
            error = takeOutput(arg.substr(2));
        else
            error = "unknown option '" + arg + "'";
        if (!error.empty())
            return error;
    }
    if (!haveInput)
        return "no input file";
    return {};
}
