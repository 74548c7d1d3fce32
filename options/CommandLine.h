#pragma once
#include <string>
#include <vector>

#include "options/ConvertOptions.h"

// Reads the arguments of tallisk-convert into CConvertOptions. Every option is
// one row of the table in CommandLine.cpp: its names, whether it takes a
// value, and what it sets.
class CCommandLine
{
public:
    // Reads the arguments that follow the program name. Returns an empty
    // string on success, otherwise the usage error to show (without the
    // program name). --help and --version end the parsing where they stand,
    // as later arguments no longer matter then.
    static std::string Parse(const std::vector<std::string>& args, CConvertOptions& options);

    // The text of --help.
    static const char* UsageText();
};
