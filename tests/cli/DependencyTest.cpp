// The rules of -M and -MF as GNU make reads them back: every name that make
// can hold comes back as the file it names, and a name it cannot hold is
// refused before anything is written.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "tests/cli/CliTestSupport.h"

namespace fs = std::filesystem;

namespace
{
const std::string kMelody = std::string(TALLISK_SOURCE_DIR) + "/examples/melody.mid";

// Closes the quote, adds an escaped one and opens it again: a'b becomes 'a'\''b'. Inside single
// quotes the shell changes nothing, so $, * and backslashes pass through as they are.
std::string ShellQuoted(const std::string& s)
{
    std::string out = "'";
    for (const char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Sets access and modification time alike, in whole seconds. A failed ASSERT_EQ leaves only this
// function; the calling test runs on.
void SetTime(const std::string& path, time_t when)
{
    const utimbuf times{when, when};
    ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

// make -q on the rules, with a recipe for every target: 0 when the target
// is newer than its prerequisite and both exist, 1 when it is older. A name
// misread makes a target or prerequisite that does not exist, and so 1 even
// where the files' times would give 0.
int MakeQuestion(const CTempDir& dir, const std::string& rules)
{
    const std::string makefile = dir / "Makefile";
    // rules is a path, so the file's contents are read here. The added pattern rule matches any
    // target, and its recipe is the shell command that does nothing.
    WriteFileBytes(makefile, ReadFileBytes(rules) + "%:: ; @:\n");
    // make itself exits with 2 on an error such as a rule it cannot parse, which matches neither
    // answer the callers expect.
    return RunShell("make -q -f " + ShellQuoted(makefile) + " 2>/dev/null");
}

TEST(Dependencies, MakeReadsEveryNameBackAsTheFileItNames)
{
    if (RunShell("make --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs the package make";
    // C++ doubles the backslashes here: "a\\#b" is the name a\#b. The suffix is added later, so a
    // backslash at the end comes to stand before the dot.
    const std::vector<std::string> names = {
        "a b", "a\\ b", "a\\b", "a\\\\b", "a#b",   "a\\#b", "a:b", "a$b",   "a\\$b", "a*b",
        "a?b", "a[b]",  "a|b",  "a\tb",   "~home", "a b\\", "a\\", "a'b\"", "a(b)",
    };
    // Names that only a prerequisite can hold.
    const std::vector<std::string> inputOnly = {"a%b", "a\tb"};
    for (const auto& name : names) {
        for (const bool asInput : {true, false}) {
            // A tab in a target is refused, as a later test checks, so that name is tried as an
            // input only.
            if (!asInput && std::find(inputOnly.begin(), inputOnly.end(), name) != inputOnly.end())
                continue;
            SCOPED_TRACE((asInput ? "input " : "output ") + name);
            CTempDir dir;
            const std::string input = dir / (asInput ? name + ".mid" : std::string("song.mid"));
            const std::string output = dir / (asInput ? std::string("song.c") : name + ".c");
            fs::copy_file(kMelody, input);
            // Files that a wildcard in the name would also match.
            WriteFileBytes(dir / "axb.mid", "");
            WriteFileBytes(dir / "axb.c", "");
            const CRunResult run = RunConvert({"-M", "-o", output, input});
            ASSERT_EQ(run.m_status, 0) << run.m_err;
            const std::string rules = output.substr(0, output.size() - 2) + ".d";
            SetTime(input, 1000000000);
            SetTime(output, 1100000000);
            // The output is newer than the input, so the right answer is 0. The two decoys are
            // dated the other way round: were "a*b.mid" expanded, axb.mid at 1200000000 would be
            // newer than song.c at 1100000000, and make would answer 1.
            SetTime(dir / "axb.mid", 1200000000);
            SetTime(dir / "axb.c", 900000000);
            EXPECT_EQ(MakeQuestion(dir, rules), 0) << ReadFileBytes(rules);
            // Now the input is newer than the output and the answer must turn to 1. A rule that
            // had lost its prerequisite would give 0 both times.
            SetTime(input, 1200000000);
            EXPECT_EQ(MakeQuestion(dir, rules), 1) << ReadFileBytes(rules);
        }
    }
}

TEST(Dependencies, StandardInputIsNoPrerequisite)
{
    if (RunShell("make --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs the package make";
    CTempDir dir;
    const std::string output = dir / "song.c";
    const CRunResult run = RunConvert({"-M", "-o", output, "-"}, kMelody);
    ASSERT_EQ(run.m_status, 0) << run.m_err;
    const std::string rules = ReadFileBytes(dir / "song.d");
    EXPECT_EQ(rules, output + ":\n");
    // make reads the rule without looking for a file "-" to make.
    WriteFileBytes(dir / "Makefile", rules);
    // The target exists and has no prerequisite, so make finds nothing to do and answers 0. The
    // target is named by its full path, as in the rule.
    EXPECT_EQ(RunShell("make -q -C " + ShellQuoted(dir.Path().string()) + " " + ShellQuoted(output) + " 2>/dev/null"),
              0);
}

TEST(Dependencies, NamesMakeCannotHoldAndOutputsWithoutAPlaceBesideThemAreRefused)
{
    CTempDir dir;
    const std::string song = dir / "song.mid";
    fs::copy_file(kMelody, song);
    struct CRow
    {
        std::vector<std::string> m_args;
        std::string m_message;
    };
    // In the messages a line break and a tab appear as \n and \t, so each message stays on one
    // line. In the -d row the name refused is the derived output out/x;y.c; the input x;y.mid is
    // not created, so the check must come before the input is read.
    const std::vector<CRow> rows = {
        {{"-M", "-o", dir / "a;b.c", song},
         "option -M: make cannot read the name '" + (dir / "a;b.c") + "' back from a rule: it holds ';'"},
        {{"-M", "-o", dir / "a=b.c", song},
         "option -M: make cannot read the name '" + (dir / "a=b.c") + "' back from a rule: it holds '='"},
        {{"-MF", dir / "deps", "-o", dir / "a%b.c", song},
         "option -MF: make cannot read the name '" + (dir / "a%b.c") + "' back from a rule: it holds '%' in a target"},
        {{"-M", "-o", dir / "a\nb.c", song},
         "option -M: make cannot read the name '" + (dir / "a\\nb.c") + "' back from a rule: it holds a line break"},
        {{"-M", "-o", "/dev/null", song},
         "option -M needs -MF DEP where the output is not a regular file: '/dev/null' is not"},
        {{"-M", "-o", "/dev/stdout", song},
         "option -M needs -MF DEP where the output is not a regular file: '/dev/stdout' is not"},
        {{"-MF", dir / "deps", "-o", dir / "a\tb.c", song},
         "option -MF: make cannot read the name '" + (dir / "a\\tb.c") +
             "' back from a rule: it holds a tab in a target"},
        {{"-M", "--header", dir / "a;b.h", "-o", dir / "song.c", song},
         "option -M: make cannot read the name '" + (dir / "a;b.h") + "' back from a rule: it holds ';'"},
        {{"-d", dir / "out", "-M", dir / "x;y.mid"},
         "option -M: make cannot read the name '" + (dir / "out/x;y.c") + "' back from a rule: it holds ';'"},
    };
    fs::create_directory(dir / "out");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.m_message);
        const CRunResult run = RunConvert(row.m_args);
        EXPECT_EQ(run.m_status, 2);
        EXPECT_EQ(run.m_out, "");
        EXPECT_EQ(run.m_err,
                  "tallisk-convert: " + row.m_message + "\nTry 'tallisk-convert --help' for more information.\n");
        EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"out", "song.mid"}));
        EXPECT_TRUE(FolderNames(dir.Path() / "out").empty());
        EXPECT_FALSE(fs::exists("/dev/null.d"));
    }
    // -MF gives a device's output a place for its rule.
    const CRunResult run = RunConvert({"-MF", dir / "deps", "-o", "/dev/null", song});
    EXPECT_EQ(run.m_status, 0) << run.m_err;
    EXPECT_EQ(ReadFileBytes(dir / "deps"), "/dev/null: " + song + "\n");
}
TEST(Dependencies, TheHeaderIsASecondTargetOfTheRule)
{
    CTempDir dir;
    const std::string song = dir / "my song.mid";
    fs::copy_file(kMelody, song);
    fs::create_directory(dir / "out");
    struct CRow
    {
        std::vector<std::string> m_args;
        std::string m_rules; // the file the rule is written to
        std::string m_line;
    };
    // Only the space in the file name is escaped; the expected lines take the test folder's own
    // path as it is.
    const std::string quoted = dir / "my\\ song.mid";
    // -M puts the rule beside the output, with .d for .c, while -MF names its file. With -d the
    // value of --header is a suffix: "my song.mid" with ".h" gives out/my song.h. Without -d it is
    // a file name.
    const std::vector<CRow> rows = {
        {{"-M", "--header", dir / "out h.h", "-o", dir / "out.c", song},
         dir / "out.d",
         (dir / "out.c") + " " + (dir / "out\\ h.h") + ": " + quoted + "\n"},
        {{"-MF", dir / "deps", "--header", dir / "h.h", "-o", dir / "out.c", song},
         dir / "deps",
         (dir / "out.c") + " " + (dir / "h.h") + ": " + quoted + "\n"},
        {{"-M", "-d", dir / "out", "--header", ".h", song},
         dir / "out/my song.d",
         (dir / "out/my\\ song.c") + " " + (dir / "out/my\\ song.h") + ": " + quoted + "\n"},
        {{"-MF", dir / "deps", "-d", dir / "out", "--header", ".h", song},
         dir / "deps",
         (dir / "out/my\\ song.c") + " " + (dir / "out/my\\ song.h") + ": " + quoted + "\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.m_line);
        const CRunResult run = RunConvert(row.m_args);
        ASSERT_EQ(run.m_status, 0) << run.m_err;
        EXPECT_EQ(ReadFileBytes(row.m_rules), row.m_line);
    }
}
} // namespace
