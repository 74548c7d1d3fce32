#pragma once
#include <string>
#include <vector>

struct CConvertOptions;
class CMidiConversion;

// The warning line for a conversion whose input ended inside a chunk or held
// none ("tallisk-convert: FILE: warning: ...\n"); for a conversion whose
// InputEnd().Warns().
std::string InputWarning(const std::string& input, const CMidiConversion& doc);
// The warning of a conversion that the text limit stopped before track
// chunks it left out; empty when there is none.
std::string TextLimitWarning(const std::string& input, const CMidiConversion& doc);
// The warning of MTrk tags that the chunk scan passed over; empty when there
// were none.
std::string PassedOverWarning(const std::string& input, const CMidiConversion& doc);
// The warning of arrays whose loop was cut short of the song's (--loop);
// empty when there were none.
std::string LoopCutWarning(const std::string& input, const CMidiConversion& doc);

// Why a conversion that holds its input in memory stopped: the input ran
// past CMidiConversion::kMaxHeldInput. `options` names what holds it.
std::string HeldInputMessage(const char* options);

// The program tallisk-convert: reads its arguments, converts, writes the text
// and returns the exit status. Standard input, output and error are the
// process's descriptors 0, 1 and 2.
//
// Exit status: 0 success, 1 an input that cannot be read or an output that
// cannot be written or a converted text that --check faults, 2 bad usage,
// 3 arrays over the --budget.
class CConvertTool
{
public:
    static constexpr int kExitOk = 0;
    static constexpr int kExitFailure = 1;
    static constexpr int kExitUsage = 2;
    static constexpr int kExitBudget = 3;

    int Run(const std::vector<std::string>& args);

private:
    static int Execute(const CConvertOptions& options);
};
