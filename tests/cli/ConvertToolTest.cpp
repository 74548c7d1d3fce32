/*
 * Runs the tallisk-convert program as a separate process and checks its exit status, its two
 * output streams and the files it leaves behind. A test typically writes a MIDI file into its own
 * CTempDir, takes the expected text from ConvertInProcess, then starts the program through
 * RunConvert, or through RunShell where shell redirections matter. Status 0 stands for success, 1
 * for a file or memory failure and 2 for a bad command line. Folder listings are compared as well,
 * so a temporary file left behind fails a test.
 */
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/cli/CliTestSupport.h"

namespace fs = std::filesystem;

namespace
{
const std::string kExamples = std::string(TALLISK_SOURCE_DIR) + "/examples/";
const std::string kTryHelp = "Try 'tallisk-convert --help' for more information.\n";

// A quarter note of key 60, division 96, then the end of track.
const std::string kQuarterNote = Bytes({'M',  'T',  'h',  'd',  0, 0, 0, 6,  0,    0,    0,    1,    0, 0x60,
                                        'M',  'T',  'r',  'k',  0, 0, 0, 12, 0x00, 0x90, 0x3C, 0x64, // note-on key 60
                                        0x60, 0x80, 0x3C, 0x40,   // note-off after 96 ticks
                                        0x00, 0xFF, 0x2F, 0x00}); // end of track

// The wording comes from strerror, so the tables below need only an errno value. ENOENT with
// "a.mid" gives "tallisk-convert: a.mid: No such file or directory" and a newline.
std::string ErrorLine(const std::string& what, int error)
{
    return "tallisk-convert: " + what + ": " + std::strerror(error) + "\n";
}

mode_t ModeOf(const std::string& path)
{
    // Zeroed first, so a path that stat cannot find gives mode 0, which differs from the 0644 and
    // 0640 that the callers expect.
    struct stat st
    {};
    stat(path.c_str(), &st);
    // Keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the file
    // type: 0100644 becomes 0644.
    return st.st_mode & 07777;
}

// Sets the umask for one test and puts the old one back.
class CUmask
{
public:
    // umask() returns the mask it replaces, so one call sets the new value and saves the old.
    // Child processes inherit the mask, which is how it reaches the program under test.
    explicit CUmask(mode_t mask) : m_old(umask(mask)) {}
    ~CUmask() { umask(m_old); }
    CUmask(const CUmask&) = delete;
    CUmask& operator=(const CUmask&) = delete;

private:
    mode_t m_old;
};
} // namespace

// The three ways of naming input and output all give the in-process text.
TEST(ConvertTool, WritesTheTextOfTheConversion)
{
    struct Case
    {
        const char* m_name;
        std::string m_bytes;
        bool m_noChunk = false; // warns that the input holds no MIDI chunk
    };
    // The header-only row announces two tracks and ends after its 14 bytes; a header chunk is
    // present, so no warning is expected. The empty file and the shell script hold neither chunk,
    // yet they too must exit with 0.
    const Case cases[] = {
        {"quarter note", kQuarterNote},
        {"empty file", "", true},
        {"example melody", ReadFileBytes(kExamples + "melody.mid")},
        {"example duet", ReadFileBytes(kExamples + "duet.mid")},
        {"not MIDI at all", "#!/bin/sh\necho hello\n", true},
        {"header only", Bytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 0x60})},
        {"long controller tracks around a melody", LongControllerTracksAndAMelody()},
    };
    // name is the input as the program should show it. For a case without the flag the result is
    // empty, so the same comparison demands a silent standard error.
    const auto warning = [](const Case& c, const std::string& name) {
        return c.m_noChunk
                   ? "tallisk-convert: " + name + ": warning: no MIDI header or track chunk found; the text is empty\n"
                   : std::string();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        CTempDir dir;
        const std::string input = dir / "in.mid";
        WriteFileBytes(input, c.m_bytes);
        const std::string expected = ConvertInProcess(input);

        const CRunResult byName = RunConvert({input});
        EXPECT_EQ(byName.m_status, 0);
        EXPECT_EQ(byName.m_out, expected);
        EXPECT_EQ(byName.m_err, warning(c, input));

        const CRunResult byStdin = RunConvert({"-"}, input);
        EXPECT_EQ(byStdin.m_status, 0);
        EXPECT_EQ(byStdin.m_out, expected);
        EXPECT_EQ(byStdin.m_err, warning(c, "standard input"));

        const std::string out = dir / "out.c";
        const CRunResult toFile = RunConvert({"-o", out, input});
        EXPECT_EQ(toFile.m_status, 0);
        EXPECT_EQ(toFile.m_out, "");
        EXPECT_EQ(toFile.m_err, warning(c, input));
        EXPECT_EQ(ReadFileBytes(out), expected);
        EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"in.mid", "out.c"}));
    }
}

// The comparison above would also hold if both sides gave empty text for the examples. Looking for
// the start of the first array rules that out.
TEST(ConvertTool, ExampleFilesHoldArrays)
{
    for (const char* name : {"melody.mid", "duet.mid"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(ConvertInProcess(kExamples + name).find("const char Track0[]={"), std::string::npos);
    }
}

// An input that cannot be read fails before any output is touched.
TEST(ConvertTool, UnreadableInputLeavesOutputAlone)
{
    struct Case
    {
        const char* m_name;
        const char* m_input;     // relative to the test folder, or "-"
        const char* m_stdinPath; // relative to the test folder, or empty for /dev/null
        // The name in the error message, relative to the test folder; not used when the input is
        // "-", which is shown as it stands.
        const char* m_shownAs;
        int m_error;
    };
    // On Linux a folder can be opened for reading, and only read() then fails with EISDIR. Those
    // rows fail later than the missing file, and the output must still be untouched by then.
    const Case cases[] = {
        {"missing file", "missing.mid", "", "missing.mid", ENOENT},
        {"folder", "folder", "", "folder", EISDIR},
        {"standard input is a folder", "-", "folder", "-", EISDIR},
    };
    for (const Case& c : cases) {
        for (const bool outExists : {true, false}) {
            SCOPED_TRACE(std::string(c.m_name) + (outExists ? ", OUT exists" : ", no OUT"));
            CTempDir dir;
            fs::create_directory(dir.Path() / "folder");
            const std::string out = dir / "out.c";
            const std::string precious = "int precious = 1;\r\n";
            if (outExists)
                WriteFileBytes(out, precious);
            const auto before = FolderNames(dir.Path());

            // The std::string makes this compare characters; two plain pointers would be compared
            // by address.
            const std::string input = c.m_input == std::string("-") ? "-" : dir / c.m_input;
            const std::string stdinPath = *c.m_stdinPath ? dir / c.m_stdinPath : "/dev/null";
            const CRunResult result = RunConvert({"-o", out, input}, stdinPath);

            EXPECT_EQ(result.m_status, 1);
            EXPECT_EQ(result.m_out, "");
            // An error on standard input is reported under the name "-" as typed, whereas the
            // warning for a missing chunk says "standard input".
            const std::string shown = c.m_input == std::string("-") ? "-" : dir / c.m_shownAs;
            EXPECT_EQ(result.m_err, ErrorLine(shown, c.m_error));
            EXPECT_EQ(FolderNames(dir.Path()), before);
            if (outExists) {
                EXPECT_EQ(ReadFileBytes(out), precious);
            }

            // The same failure without -o writes nothing to standard output.
            const CRunResult plain = RunConvert({input}, stdinPath);
            EXPECT_EQ(plain.m_status, 1);
            EXPECT_EQ(plain.m_out, "");
            EXPECT_EQ(plain.m_err, ErrorLine(shown, c.m_error));
        }
    }
}

// The test creates none of the files its rows name. Getting status 2, rather than status 1 with a
// file error, needs the command line to be judged before the input is opened.
TEST(ConvertTool, BadUsageExitsWithTwo)
{
    struct Case
    {
        const char* m_name;
        std::vector<std::string> m_args;
        const char* m_message;
    };
    // Track 65536 is one past the last number allowed, and a missing budget gets a shorter text
    // than a wrong one, which is quoted back. --us-per-entry takes no value, so with "=1" the
    // whole word counts as an unknown option.
    const Case cases[] = {
        {"no arguments", {}, "no input file"},
        {"only -o", {"-o", "out.c"}, "no input file"},
        {"-o without a name", {"in.mid", "-o"}, "option -o needs a file name"},
        {"empty output name", {"--output=", "in.mid"}, "option -o needs a file name"},
        {"-o twice", {"-o", "a.c", "-o", "b.c", "in.mid"}, "option -o given more than once"},
        {"two inputs", {"a.mid", "b.mid"}, "more than one input file ('a.mid' and 'b.mid')"},
        {"unknown option", {"--frobnicate", "in.mid"}, "unknown option '--frobnicate'"},
        {"unknown short option", {"-x", "in.mid"}, "unknown option '-x'"},
        {"unknown report form", {"--report=xml", "in.mid"}, "option --report takes 'text' or 'json', not 'xml'"},
        {"report twice", {"--report", "--report=json", "in.mid"}, "option --report given more than once"},
        {"budget not a number", {"--budget", "1k", "in.mid"}, "option --budget needs a number of bytes, not '1k'"},
        {"budget without a value", {"in.mid", "--budget"}, "option --budget needs a number"},
        {"negative budget", {"--budget=-5", "in.mid"}, "option --budget needs a number of bytes, not '-5'"},
        {"bpm of 0",
         {"--wav", "o.wav", "--bpm", "0", "in.mid"},
         "option --bpm needs a number of beats per minute above 0, not '0'"},
        {"bpm without --wav", {"--bpm", "120", "in.mid"}, "option --bpm needs --wav"},
        {"track without --wav", {"--track", "1", "in.mid"}, "option --track needs --wav"},
        {"track out of range",
         {"--wav", "o.wav", "--track", "65536", "in.mid"},
         "option --track needs an array number from 0 to 65535, not '65536'"},
        {"wav without a name", {"in.mid", "--wav"}, "option --wav needs a file name"},
        {"check with a MIDI file", {"--check", "a.c", "in.mid"}, "option --check takes no other input file ('in.mid')"},
        {"check after a MIDI file",
         {"in.mid", "--check", "a.c"},
         "option --check takes no other input file ('in.mid')"},
        {"check with a report", {"--check", "a.c", "--report"}, "option --check takes no other options"},
        {"check with --us-per-entry", {"--check", "a.c", "--us-per-entry"}, "option --check takes no other options"},
        {"us-per-entry with an output",
         {"--us-per-entry", "-o", "a.c", "in.mid"},
         "option --us-per-entry takes no other options but --bpm and the conversion options"},
        {"us-per-entry with a report",
         {"--us-per-entry", "--report", "in.mid"},
         "option --us-per-entry takes no other options but --bpm and the conversion options"},
        {"us-per-entry twice",
         {"--us-per-entry", "--us-per-entry", "in.mid"},
         "option --us-per-entry given more than once"},
        {"us-per-entry with a value", {"--us-per-entry=1", "in.mid"}, "unknown option '--us-per-entry=1'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        const CRunResult result = RunConvert(c.m_args);
        EXPECT_EQ(result.m_status, 2);
        EXPECT_EQ(result.m_out, "");
        EXPECT_EQ(result.m_err, std::string("tallisk-convert: ") + c.m_message + "\n" + kTryHelp);
    }
}

TEST(ConvertTool, HelpAndVersion)
{
    const CRunResult version = RunConvert({"--version"});
    EXPECT_EQ(version.m_status, 0);
    EXPECT_EQ(version.m_out, "tallisk-convert 1.0.0.1\n");
    EXPECT_EQ(version.m_err, "");

    // --help wins over the rest of the line, even a bad option after it.
    for (const auto& args : {std::vector<std::string>{"--help"}, std::vector<std::string>{"in.mid", "--help", "-x"}}) {
        const CRunResult help = RunConvert(args);
        EXPECT_EQ(help.m_status, 0);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix and leaves the rest of the help text free to change.
        EXPECT_EQ(help.m_out.rfind("Usage: tallisk-convert [OPTION]... FILE\n", 0), 0u) << help.m_out;
        EXPECT_EQ(help.m_err, "");
    }
}

// Option spellings and the end of options.
TEST(ConvertTool, ArgumentForms)
{
    CTempDir dir;
    WriteFileBytes(dir / "-dash.mid", kQuarterNote);
    const std::string expected = ConvertInProcess(dir / "-dash.mid");
    // Joining with dir puts the folder before the name, so no argument here begins with the
    // input's dash; the bare name is tried further down.
    const std::vector<std::vector<std::string>> forms = {
        {"-o", dir / "out.c", dir / "-dash.mid"},           {dir / "-dash.mid", "-o", dir / "out.c"},
        {"-o" + (dir / "out.c"), dir / "-dash.mid"},        {"--output", dir / "out.c", dir / "-dash.mid"},
        {"--output=" + (dir / "out.c"), dir / "-dash.mid"},
    };
    for (const auto& args : forms) {
        SCOPED_TRACE(args[0]);
        // Otherwise the file from the previous form would satisfy the comparison below. In the
        // first round there is nothing to remove, which fs::remove accepts.
        fs::remove(dir / "out.c");
        EXPECT_EQ(RunConvert(args).m_status, 0);
        EXPECT_EQ(ReadFileBytes(dir / "out.c"), expected);
    }
    // "--" lets an input name begin with a dash; "-o -" is standard output.
    fs::current_path(dir.Path());
    // The child starts in the current folder, so the bare name is found there.
    const CRunResult dashed = RunConvert({"-o", "-", "--", "-dash.mid"});
    // The current folder belongs to the whole test process. It is left before dir goes out of
    // scope, so later tests do not start in this test's folder.
    fs::current_path("/");
    EXPECT_EQ(dashed.m_status, 0);
    EXPECT_EQ(dashed.m_out, expected);
}

TEST(ConvertTool, OutputFileIsReplacedWhole)
{
    // Fixes the mask, so the expected modes do not depend on how the tests were started: 0666 with
    // 022 cleared is 0644.
    CUmask mask(022);
    CTempDir dir;
    const std::string input = dir / "in.mid";
    WriteFileBytes(input, kQuarterNote);
    const std::string expected = ConvertInProcess(input);

    // A new file gets 0666 less the umask.
    const std::string fresh = dir / "fresh.c";
    EXPECT_EQ(RunConvert({"-o", fresh, input}).m_status, 0);
    EXPECT_EQ(ReadFileBytes(fresh), expected);
    EXPECT_EQ(ModeOf(fresh), 0644u);

    // An existing file keeps its permissions and loses its old contents.
    const std::string existing = dir / "existing.c";
    WriteFileBytes(existing, std::string(100000, 'x'));
    // 0640 differs from the 0644 that a new file would get under this mask, so a kept mode can be
    // told from a fresh one.
    chmod(existing.c_str(), 0640);
    EXPECT_EQ(RunConvert({"-o", existing, input}).m_status, 0);
    EXPECT_EQ(ReadFileBytes(existing), expected);
    EXPECT_EQ(ModeOf(existing), 0640u);

    // A symbolic link: its target is replaced, the link stays a link.
    fs::create_directory(dir.Path() / "real");
    WriteFileBytes(dir.Path() / "real" / "target.c", "old");
    // A relative link target counts from the folder of the link, not from the program's current
    // folder, so the program has to resolve it that way to find real/target.c.
    fs::create_symlink("real/target.c", dir.Path() / "link.c");
    EXPECT_EQ(RunConvert({"-o", dir / "link.c", input}).m_status, 0);
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "link.c"));
    EXPECT_EQ(ReadFileBytes(dir.Path() / "real" / "target.c"), expected);

    // A dangling link creates its target.
    fs::create_symlink("real/new.c", dir.Path() / "dangling.c");
    EXPECT_EQ(RunConvert({"-o", dir / "dangling.c", input}).m_status, 0);
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "dangling.c"));
    EXPECT_EQ(ReadFileBytes(dir.Path() / "real" / "new.c"), expected);

    // Both folders are listed, since a leftover temporary file could lie beside the link or beside
    // its target.
    EXPECT_EQ(FolderNames(dir.Path()),
              (std::vector<std::string>{"dangling.c", "existing.c", "fresh.c", "in.mid", "link.c", "real"}));
    EXPECT_EQ(FolderNames(dir.Path() / "real"), (std::vector<std::string>{"new.c", "target.c"}));
}

TEST(ConvertTool, OutputThatCannotBeWritten)
{
    CTempDir dir;
    const std::string input = dir / "in.mid";
    WriteFileBytes(input, kQuarterNote);
    fs::create_directory(dir.Path() / "folder");

    struct Case
    {
        const char* m_name;
        std::string m_out;
        int m_error;
    };
    const Case cases[] = {
        {"a folder", dir / "folder", EISDIR},
        {"in a missing folder", dir / "nowhere/out.c", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        const CRunResult result = RunConvert({"-o", c.m_out, input});
        EXPECT_EQ(result.m_status, 1);
        EXPECT_EQ(result.m_err, ErrorLine(c.m_out, c.m_error));
        // Neither "nowhere" nor a temporary file may have been made, and the folder named as OUT
        // must still be there.
        EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"folder", "in.mid"}));
        EXPECT_TRUE(FolderNames(dir.Path() / "folder").empty());
    }

    // A full device on standard output is a failure, not a success.
    const CRunResult full = RunConvert({input}, "/dev/null", "/dev/full");
    // /dev/full opens normally and fails writes with ENOSPC. With buffered output the error may
    // appear only at the last flush, so that has to be checked before the program reports success.
    EXPECT_EQ(full.m_status, 1);
    EXPECT_EQ(full.m_err, ErrorLine("standard output", ENOSPC));
}

// A file that may not be written is not replaced, although its folder
// would let a new file be renamed over it.
TEST(ConvertTool, ReadOnlyOutputIsRefused)
{
    CTempDir dir;
    chmod(dir.Path().c_str(), 0777);
    const std::string input = dir / "in.mid";
    WriteFileBytes(input, kQuarterNote);
    chmod(input.c_str(), 0644);
    const std::string out = dir / "locked.c";
    WriteFileBytes(out, "int kept;\n");
    chmod(out.c_str(), 0444);
    // Root may write any file: run as the unprivileged user "nobody" then.
    const int nobody = 65534;
    const CRunResult result = RunConvert({"-o", out, input}, "/dev/null", {}, nobody);
    // Status 124 marks a run that could not become that user; the checks below would then say
    // nothing about a locked file.
    ASSERT_NE(result.m_status, 124) << "cannot switch to an unprivileged user";
    EXPECT_EQ(result.m_status, 1);
    EXPECT_EQ(result.m_err, ErrorLine(out, EACCES));
    EXPECT_EQ(ReadFileBytes(out), "int kept;\n");
    EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"in.mid", "locked.c"}));
}

// Where a new file could not take the old one's place unchanged, -o and
// --wav rewrite the file itself: hard links stay joined, the owner stays,
// and an ordinary user may write a file they may write, whatever its folder.
TEST(ConvertTool, OutputThatCannotBeReplacedIsRewrittenInPlace)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to set up the files of two users";
    const int nobody = 65534;
    struct Case
    {
        const char* m_name;
        int m_asUser; // -1: as root
        mode_t m_folderMode;
        uid_t m_folderOwner;
        mode_t m_fileMode;
        uid_t m_fileOwner;
        bool m_hardLink;
    };
    // Each row rules out renaming a new file over the old one in its own way. In a folder of mode
    // 0555 user 65534 can create no file. In a sticky folder only root or the owner of the file or
    // folder may rename over it, and the user here is neither. With two hard links, the second
    // name would keep the old contents. A new file made by root would belong to root, not to user
    // 65534.
    const Case cases[] = {
        {"own file in own read-only folder", nobody, 0555, nobody, 0644, nobody, false},
        {"another user's world-writable file in a sticky folder", nobody, 01777, 0, 0666, 0, false},
        {"a file with two hard links", -1, 0755, 0, 0644, 0, true},
        {"root writing another user's file", -1, 0755, 0, 0640, nobody, false},
    };
    CTempDir dir;
    chmod(dir.Path().c_str(), 0755);
    const std::string input = dir / "in.mid";
    WriteFileBytes(input, kQuarterNote);
    chmod(input.c_str(), 0644);
    const std::string expected = ConvertInProcess(input);
    for (const Case& c : cases) {
        for (const bool wav : {false, true}) {
            SCOPED_TRACE(std::string(c.m_name) + (wav ? ", --wav" : ", -o"));
            const fs::path folder = dir.Path() / "folder";
            fs::create_directory(folder);
            const std::string out = (folder / "out").string();
            const std::string other = (folder / "other").string();
            WriteFileBytes(out, "old");
            if (c.m_hardLink) {
                ASSERT_EQ(link(out.c_str(), other.c_str()), 0);
            }
            // Everything was created as root, so owner and mode are set afterwards. The owner's
            // number serves as the group number too.
            ASSERT_EQ(chown(out.c_str(), c.m_fileOwner, c.m_fileOwner), 0);
            chmod(out.c_str(), c.m_fileMode);
            ASSERT_EQ(chown(folder.c_str(), c.m_folderOwner, c.m_folderOwner), 0);
            chmod(folder.c_str(), c.m_folderMode);

            const std::vector<std::string> args =
                wav ? std::vector<std::string>{"--wav", out, input} : std::vector<std::string>{"-o", out, input};
            const CRunResult result = RunConvert(args, "/dev/null", "/dev/null", c.m_asUser);
            EXPECT_EQ(result.m_status, 0);
            EXPECT_EQ(result.m_err, "");
            chmod(folder.c_str(), 0755);
            const std::string written = ReadFileBytes(out);
            if (wav) {
                EXPECT_EQ(written.substr(0, 4), "RIFF");
            } else {
                EXPECT_EQ(written, expected);
            }
            if (c.m_hardLink) {
                // Equal bytes under both names show that the link was kept; a replaced file would
                // leave "old" here.
                EXPECT_EQ(ReadFileBytes(other), written);
            }
            struct stat st
            {};
            ASSERT_EQ(stat(out.c_str(), &st), 0);
            // A replaced file would belong to whoever ran the program: 65534 instead of 0 in the
            // sticky folder, 0 instead of 65534 in the last row.
            EXPECT_EQ(st.st_uid, c.m_fileOwner);
            EXPECT_EQ(st.st_mode & 07777, c.m_fileMode);
            EXPECT_EQ(FolderNames(folder).size(), c.m_hardLink ? 2u : 1u);
            // The next round needs a folder with its own owner and mode, and create_directory
            // leaves an existing one as it is.
            fs::remove_all(folder);
        }
    }
}

// An output that must be rewritten in place but is too large to keep in
// memory meanwhile is refused and left as it was.
TEST(ConvertTool, AnOutputTooLargeToRewriteInPlaceIsRefused)
{
    CTempDir dir;
    const std::string input = dir / "in.mid";
    WriteFileBytes(input, kQuarterNote);
    const std::string out = dir / "out.wav";
    // 65 MiB is 68157440 bytes, 1 MiB above the limit that the message names.
    const off_t size = off_t{65} << 20; // sparse: nothing is written
    WriteFileBytes(out, "RIFF");
    ASSERT_EQ(truncate(out.c_str(), size), 0);
    // The second hard link is what rules out replacing the file, as in the test above.
    ASSERT_EQ(link(out.c_str(), (dir / "other.wav").c_str()), 0);
    for (const char* option : {"-o", "--wav"}) {
        SCOPED_TRACE(option);
        const CRunResult result = RunConvert({option, out, input}, "/dev/null", "/dev/null");
        EXPECT_EQ(result.m_status, 1);
        EXPECT_EQ(result.m_err, "tallisk-convert: " + out +
                                    ": it must be rewritten in place, and it is too large to keep its old contents "
                                    "meanwhile (over 64 MiB)\n");
        struct stat st
        {};
        ASSERT_EQ(stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, size);
        // Two links show that the name still stands for the old file; a new one would have a link
        // count of 1.
        EXPECT_EQ(st.st_nlink, 2u);
    }
    EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"in.mid", "other.wav", "out.wav"}));
}

// A run stopped by a signal while it writes a long preview leaves the old
// output as it was and no temporary file beside it; the exit status is the
// signal's. A preview rewritten in place (two hard links) gets its old bytes
// back, except after SIGKILL, which no program can catch.
TEST(ConvertTool, AStoppedRunLeavesTheOldOutputAndNoTemporaryFile)
{
    CTempDir dir;
    const std::string input = dir / "in.mid";
    WriteFileBytes(input, kQuarterNote);
    const std::string out = dir / "out.wav";
    const std::string old = "an old preview\n";
    for (const bool inPlace : {false, true}) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
            if (inPlace && signal == SIGKILL)
                continue;
            SCOPED_TRACE(std::string(inPlace ? "in place, " : "") + strsignal(signal));
            WriteFileBytes(out, old);
            if (inPlace) {
                ASSERT_EQ(link(out.c_str(), (dir / "other.wav").c_str()), 0);
            }
            const auto before = FolderNames(dir.Path());

            // An hour of sound (317 MB), cut off once a few megabytes are out.
            std::vector<std::string> argvStrings{TALLISK_CONVERT_PATH, "--wav", out, "--bpm", "0.01", input};
            // execv wants an array that ends in a null pointer. The other pointers lead into
            // argvStrings, which must not change once they are taken.
            std::vector<char*> argv;
            for (auto& a : argvStrings)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                const int null = open("/dev/null", O_RDWR);
                dup2(null, 1);
                dup2(null, 2);
                execv(argv[0], argv.data());
                // Reached only when execv fails. _exit skips the exit handlers and buffered output
                // copied from the test process, and status 126 then fails the WIFSIGNALED check
                // below.
                _exit(126);
            }
            // Waits until the program holds a file in the folder with some
            // megabytes in it.
            bool writing = false;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!writing && std::chrono::steady_clock::now() < deadline) {
                // The child may close a descriptor between the listing and the look at it. With
                // ec, read_symlink then returns an empty path instead of throwing.
                std::error_code ec;
                for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd", ec)) {
                    struct stat st
                    {};
                    const std::string target = fs::read_symlink(fd.path(), ec).string();
                    // The links in /proc name the open files, so a temporary file is found without
                    // knowing what it is called, and stat through the link measures the open file
                    // itself. The size must pass 4194304 bytes, which also leaves out the input
                    // with its 34 bytes.
                    if (target.rfind(dir.Path().string(), 0) == 0 && stat(fd.path().c_str(), &st) == 0 &&
                        st.st_size > (4 << 20))
                        writing = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // Not an assertion, because the child must still be stopped and waited for.
            EXPECT_TRUE(writing) << "the preview was not seen being written";
            kill(child, signal);
            int status = 0;
            // waitpid returns once the child has ended, so whatever it does on the signal is
            // finished before the files are read below.
            ASSERT_EQ(waitpid(child, &status, 0), child);
            // The program has to die of the signal itself. An ordinary exit after a clean-up, even
            // with a status made from the signal number, would not count.
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
            EXPECT_EQ(WTERMSIG(status), signal);
            EXPECT_EQ(ReadFileBytes(out), old);
            // After SIGKILL no clean-up can run, so the listing stays the same only if the
            // unfinished preview has no name of its own in the folder at that moment.
            EXPECT_EQ(FolderNames(dir.Path()), before);
            // link() fails where the name exists, so the next round needs it gone. Rounds without
            // the second link have nothing to remove here.
            fs::remove(dir / "other.wav");
        }
    }
}

// The names of the process's own descriptors write where the descriptor
// stands: an appending redirection keeps what it already holds.
TEST(ConvertTool, OutputToOwnDescriptor)
{
    CTempDir dir;
    const std::string input = dir / "in.mid";
    WriteFileBytes(input, kQuarterNote);
    const std::string text = ConvertInProcess(input);
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        const std::string log = dir / "log.c";
        WriteFileBytes(log, "/* earlier */\n");
        // The shell opens the log for appending. On Linux, opening one of these names opens the
        // log anew, at its start and without the append flag, so a program that treated the name
        // as an ordinary output file would lose the earlier line.
        EXPECT_EQ(RunShell("'" TALLISK_CONVERT_PATH "' -o " + std::string(name) + " '" + input + "' >> '" + log + "'"),
                  0);
        EXPECT_EQ(ReadFileBytes(log), "/* earlier */\n" + text);
    }
}

// A pipe named as OUT is written, not replaced.
TEST(ConvertTool, OutputToANamedPipe)
{
    CTempDir dir;
    const std::string input = dir / "in.mid";
    WriteFileBytes(input, kQuarterNote);
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    std::string received;
    // Opening a pipe for reading blocks until a writer opens it, and the other way round, so the
    // reader needs its own thread. received may be read only after join.
    std::thread reader([&] { received = ReadFileBytes(fifo); });
    const CRunResult result = RunConvert({"-o", fifo, input});
    reader.join();
    EXPECT_EQ(result.m_status, 0);
    EXPECT_EQ(received, ConvertInProcess(input));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"in.mid", "pipe"}));
}

// --us-per-entry prints one number and a newline, for a Makefile to pass on:
// the first tempo over 4, or the --bpm.
TEST(ConvertTool, UsPerEntry)
{
    CTempDir dir;
    const std::vector<CTimedEvent> notes{{0, NoteOn(60)}, {96, NoteOff(60)}};
    // Puts the tempos at time 0 ahead of the note, in the order given, so with two of them the
    // second is in effect while the note sounds.
    auto withTempos = [&](std::vector<std::uint32_t> tempos) {
        std::vector<CTimedEvent> track;
        for (std::uint32_t t : tempos)
            track.push_back({0, TempoEvent(t)});
        track.insert(track.end(), notes.begin(), notes.end());
        return MidiFile(0, 96, {track});
    };
    struct Case
    {
        const char* m_name;
        std::string m_midi;
        std::vector<std::string> m_options;
        const char* m_out;
        // The tempo in effect is another than the first: one entry time
        // plays the song at another length, and a warning says so.
        bool m_warns = false;
    };
    // A quarter note of T microseconds gives T / 4: 600000 gives 150000, 400001 gives 100000.25,
    // and 0xFFFFFF = 16777215 gives 4194303.75. Without a tempo T is 500000, hence 125000. --bpm B
    // gives 60000000 / B / 4, so 120 also ends at 125000, and 7 is printed with 17 significant
    // digits.
    const Case cases[] = {
        {"no tempo: the default", withTempos({}), {}, "125000\n"},
        {"a tempo that 4 divides", withTempos({600000}), {}, "150000\n"},
        {"quarters of a microsecond", withTempos({400001}), {}, "100000.25\n"},
        {"the largest tempo", withTempos({0xFFFFFF}), {}, "4194303.75\n"},
        {"the first of two tempos", withTempos({300000, 800000}), {}, "75000\n", true},
        {"--bpm instead of the tempo", withTempos({300000}), {"--bpm", "120"}, "125000\n"},
        {"--bpm that no decimal holds", withTempos({}), {"--bpm=7"}, "2142857.1428571427\n"},
        {"an empty file", "", {}, "125000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        const std::string input = Fixture(dir, "in.mid", c.m_midi);
        std::vector<std::string> args{"--us-per-entry", input};
        args.insert(args.end(), c.m_options.begin(), c.m_options.end());
        const CRunResult result = RunConvert(args);
        EXPECT_EQ(result.m_status, 0);
        EXPECT_EQ(result.m_out, c.m_out);
        // The row that warns holds one quarter note: at 300000 microseconds it lasts 0.3 s, at
        // 800000 it lasts 0.8 s.
        if (c.m_warns)
            EXPECT_NE(result.m_err.find("warning: the arrays last 0.3 s at the first tempo but 0.8 s"),
                      std::string::npos)
                << result.m_err;
        else
            EXPECT_EQ(result.m_err, "");
    }

    // A file that cannot be read, and standard output that cannot be written.
    const CRunResult missing = RunConvert({"--us-per-entry", dir / "missing.mid"});
    EXPECT_EQ(missing.m_status, 1);
    EXPECT_EQ(missing.m_out, "");
    EXPECT_EQ(missing.m_err, ErrorLine(dir / "missing.mid", ENOENT));
    // in.mid still holds the empty file of the last case, which is enough for one line of output.
    const CRunResult full = RunConvert({"--us-per-entry", dir / "in.mid"}, "/dev/null", "/dev/full");
    EXPECT_EQ(full.m_status, 1);
    EXPECT_EQ(full.m_err, ErrorLine("standard output", ENOSPC));
}

// A report, a budget warning or a preview that cannot be written fails the
// run, even where no message can reach anyone.
TEST(ConvertTool, FailedWritesExitWithOne)
{
    CTempDir dir;
    const std::string input = Fixture(dir, "in.mid", kQuarterNote);
    const std::string program = "'" TALLISK_CONVERT_PATH "' ";
    struct Case
    {
        const char* m_name;
        std::string m_command;
    };
    // In the report and budget rows the text goes to /dev/null, so status 1 has to come from the
    // failed message. "2>&-" starts the program with descriptor 2 closed. "3>/dev/full" opens
    // descriptor 3 on the full device, and --wav reaches it as /dev/fd/3.
    const Case cases[] = {
        {"report to a full standard error", program + "--report '" + input + "' >/dev/null 2>/dev/full"},
        {"JSON report to a full standard error", program + "--report=json '" + input + "' >/dev/null 2>/dev/full"},
        {"budget warning to a full standard error", program + "--budget 0 '" + input + "' >/dev/null 2>/dev/full"},
        {"report to a closed standard error", program + "--report '" + input + "' >/dev/null 2>&-"},
        {"preview to a full device", program + "--wav /dev/fd/3 -o /dev/null '" + input + "' 3>/dev/full 2>/dev/null"},
        {"text to a full device", program + "'" + input + "' >/dev/full 2>/dev/null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        EXPECT_EQ(RunShell(c.m_command), 1);
    }
}

// Memory running out ends the run with a message that names the file and
// status 1, never with an abort: here the 89 MB text of the longest
// catch-up, in 64 MB of address space.
TEST(ConvertTool, OutOfMemoryNamesTheFile)
{
#ifdef TALLISK_SANITIZED
    GTEST_SKIP() << "a sanitizer reserves more address space than the bound";
#else
    CTempDir dir;
    // The note lasts 1 << 22 = 4194304 ticks, at one tick per quarter note.
    const std::string midi = Fixture(dir, "longest.mid", MidiFile(1, 1, {{{0, NoteOn(60)}, {1u << 22, NoteOff(60)}}}));
    const std::string err = dir / "err.txt";
    for (const std::string options : {"", "--report "}) {
        SCOPED_TRACE(options);
        // ulimit -v counts in KiB, so 65536 is 64 MiB. The shell sets the bound and the program
        // inherits it; the test process keeps its own.
        EXPECT_EQ(RunShell("ulimit -v 65536 && '" TALLISK_CONVERT_PATH "' " + options + "-o '" + (dir / "out.c") +
                           "' '" + midi + "' 2> '" + err + "'"),
                  1);
        EXPECT_EQ(ReadFileBytes(err), "tallisk-convert: " + midi + ": out of memory\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "out.c"));
    }
#endif
}
