#pragma once
#include <string>
#include <vector>

// What one run of tallisk-convert is asked to do.
struct CConvertOptions
{
    enum class EAction { Convert, Help, Version };

    EAction m_action = EAction::Convert;
    std::string m_input;  // the MIDI file; "-" is standard input
    std::string m_output; // empty or "-": standard output
};

// Reads the arguments that follow the program name. Returns an empty string
// on success, otherwise the usage error to show (without the program name).
// --help and --version end the parsing where they stand, as later arguments
// no longer matter then.
std::string ParseCommandLine(const std::vector<std::string>& args, CConvertOptions& options);

// The text of --help.
const char* UsageText();
