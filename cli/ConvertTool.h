#pragma once
#include <string>
#include <vector>

// The program tallisk-convert: reads its arguments, converts, writes the text
// and returns the exit status. Standard input, output and error are the
// process's descriptors 0, 1 and 2.
//
// Exit status: 0 success, 1 an input that cannot be read or an output that
// cannot be written, 2 bad usage.
class CConvertTool
{
public:
    static constexpr int kExitOk = 0;
    static constexpr int kExitFailure = 1;
    static constexpr int kExitUsage = 2;

    int Run(const std::vector<std::string>& args);
};
