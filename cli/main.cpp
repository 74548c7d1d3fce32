/*
 * Drops the program name and returns the tool's exit status.
 */
#include "cli/ConvertTool.h"

int main(int argc, char** argv)
{
    return CConvertTool().Run(std::vector<std::string>(argv + 1, argv + argc));
}
