#include "cli/ConvertTool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "cli/AtomicFile.h"
#include "cli/CommandLine.h"
#include "doc/TalliskDoc.h"

namespace
{
constexpr const char* kProgram = "tallisk-convert";

void PrintError(const std::string& what, int error)
{
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, what.c_str(), std::strerror(error));
}

// Converts the named file (or standard input for "-") into doc.m_text.
// Returns 0, or the errno of the failed open or read.
int Convert(CTalliskDoc& doc, const std::string& input)
{
    doc.m_text.clear();
    if (input == "-")
        doc.m_midiFile.Attach(STDIN_FILENO);
    else
        doc.m_midiFile.Open(input);
    if (doc.m_midiFile.Fail())
    {
        const int error = doc.m_midiFile.Error();
        doc.m_midiFile.Close();
        return error ? error : EIO;
    }
    doc.ReadMidiFile();
    const int error = doc.m_midiFile.Error();
    doc.m_midiFile.Close();
    return error;
}

bool WriteText(const std::string& text, const std::string& output)
{
    if (output.empty() || output == "-")
    {
        if (!WriteAll(STDOUT_FILENO, text.data(), text.size()))
        {
            PrintError("standard output", errno);
            return false;
        }
        return true;
    }
    CAtomicFile file;
    if (!file.Create(output) || !file.Write(text.data(), text.size()) || !file.Commit())
    {
        PrintError(output, file.Error());
        return false;
    }
    return true;
}
} // namespace

int CConvertTool::Run(const std::vector<std::string>& args)
{
    CConvertOptions options;
    const std::string usageError = ParseCommandLine(args, options);
    if (!usageError.empty())
    {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, usageError.c_str(), kProgram);
        return kExitUsage;
    }
    switch (options.m_action)
    {
    case CConvertOptions::EAction::Help:
        return WriteText(UsageText(), {}) ? kExitOk : kExitFailure;
    case CConvertOptions::EAction::Version:
        return WriteText(std::string(kProgram) + " " TALLISK_VERSION "\n", {}) ? kExitOk : kExitFailure;
    case CConvertOptions::EAction::Convert:
        break;
    }

    CTalliskDoc doc;
    if (const int error = Convert(doc, options.m_input))
    {
        PrintError(options.m_input, error);
        return kExitFailure;
    }
    return WriteText(doc.m_text, options.m_output) ? kExitOk : kExitFailure;
}
