#pragma once
#include <string>

struct CConvertOptions;

// tallisk-convert -d OUTDIR FILE...: converts many files in one process,
// several at a time, each into OUTDIR/NAME + suffix. The outputs of a group
// of files are flushed to disk together before they replace their targets,
// so each is still replaced whole, as -o replaces its one output.
class CBatchConvert
{
public:
    // Returns the exit status: 0, 1 when any file failed (each is named on
    // standard error, and the others go on), 2 for bad usage found in the
    // list of files (two with one NAME), 3 when all were written and some
    // exceeded the --budget.
    static int Run(const CConvertOptions& options);

    // "bill_bailey_" for "songs/bill-bailey.mid": the file's name without
    // its extension, every byte that cannot stand in a C identifier made
    // '_', '_' before a leading digit, and '_' at the end.
    static std::string PrefixFromName(const std::string& path);

    // The file's name without its folder and extension; empty when it has
    // none to write under.
    static std::string OutputStem(const std::string& path);

    // A Make rule "target: prerequisite" and its line end, the names
    // written so that GNU make reads them back; a header made beside the
    // target (non-empty) is a second target of the rule.
    static std::string DependencyLine(const std::string& target, const std::string& prerequisite,
                                      const std::string& header = {});
    // Why the rule of target and prerequisite cannot be written so that
    // make reads it back (a line break, ';' or '=' in a name, '%' or a tab
    // in the target); empty when it can.
    static std::string DependencyProblem(const std::string& target, const std::string& prerequisite,
                                         const std::string& header = {});
    // The usage error of -M or -MF for one output and its input: a name
    // make cannot read back, or -M without -MF where the output is not a
    // regular file (a device, a descriptor), beside which no rule is
    // written. Empty when there is none, or without -M.
    static std::string DependencyUsage(const CConvertOptions& options, const std::string& output,
                                       const std::string& input, const std::string& header = {});

    // Where -M writes the rule of `output` without -MF: its name with the
    // extension .d in place of its own.
    static std::string DependencyFileOf(const std::string& output);
};
