// Inputs without end: what tallisk-convert holds of them in memory is
// bounded, and past the bound it stops with a message naming the bound.
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/cli/CliTestSupport.h"

namespace fs = std::filesystem;

namespace
{
// Feeds the converter devices that never end and checks that it stops with status 1, the exact
// message and no output. It then gives it finite data through pipes, or lists with blank lines, to
// show that the limits leave ordinary use alone. The tests rely on a shell and on the devices
// /dev/zero, /dev/null and /dev/urandom.
const std::string kMelody = std::string(TALLISK_SOURCE_DIR) + "/examples/melody.mid";
// The first half of a message that goes on with the options concerned and ends with kHeldFrom; the
// source's name stands in front.
const std::string kHeld = ": the input runs past 256 MiB, the most held in memory for ";
const std::string kHeldFrom = " from standard input, a pipe or a device; name a regular file\n";

TEST(Bounds, TimedConversionsAndFitHoldAtMostTheirBoundOfAnEndlessSource)
{
    CTempDir dir;
    struct CRow
    {
        std::vector<std::string> m_args;
        std::string m_stdin;
        std::string m_message;
    };
    // Rows that name /dev/zero as a file get /dev/null as standard input, so the endless data can
    // come only from the named device. --fit decides the wording when --us-per-entry is given too.
    const std::vector<CRow> rows = {
        {{"--grid-ms", "10", "-"}, "/dev/zero", "standard input" + kHeld + "--grid-ms and --loop" + kHeldFrom},
        {{"--loop", "-"}, "/dev/zero", "standard input" + kHeld + "--grid-ms and --loop" + kHeldFrom},
        {{"--grid-ms", "10", "/dev/zero"}, "/dev/null", "/dev/zero" + kHeld + "--grid-ms and --loop" + kHeldFrom},
        {{"--fit", "100", "-"}, "/dev/zero", "standard input" + kHeld + "--fit" + kHeldFrom},
        {{"--fit", "100", "/dev/zero"}, "/dev/null", "/dev/zero" + kHeld + "--fit" + kHeldFrom},
        {{"--us-per-entry", "--fit", "100", "/dev/zero"}, "/dev/null", "/dev/zero" + kHeld + "--fit" + kHeldFrom},
        {{"-d", dir.Path().string(), "--loop", "/dev/zero"},
         "/dev/null",
         "/dev/zero" + kHeld + "--grid-ms and --loop" + kHeldFrom},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.m_args[0] + " " + row.m_args.back());
        const CRunResult run = RunConvert(row.m_args, row.m_stdin);
        EXPECT_EQ(run.m_status, 1);
        EXPECT_EQ(run.m_out, "");
        EXPECT_EQ(run.m_err, "tallisk-convert: " + row.m_message);
    }
    // The last row used this folder as its output folder, so it must not have left even a partial
    // file there.
    EXPECT_TRUE(FolderNames(dir.Path()).empty());

    // A pipe of a real file converts as the file does.
    for (const std::string option : {"--grid-ms", "--loop"}) {
        SCOPED_TRACE(option);
        std::vector<std::string> args = {option};
        // --grid-ms takes a value and --loop does not; without the number, the input's name would
        // be read as the value.
        if (option == "--grid-ms")
            args.push_back("10");
        // Copied before the input is added, so the two runs differ only in where the song comes
        // from.
        std::vector<std::string> named = args;
        named.push_back(kMelody);
        args.push_back("-");
        const CRunResult piped = RunConvert(args, kMelody);
        EXPECT_EQ(piped.m_status, 0) << piped.m_err;
        EXPECT_EQ(piped.m_out, RunConvert(named).m_out);
    }

    // --fit converts a pipe given by name (/dev/stdin, as <(...) gives
    // /dev/fd/N) from what it held of it, as it converts the file.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--fit", "40"}, {"--us-per-entry", "--fit", "40"}}) {
        SCOPED_TRACE(options[0]);
        // cat makes standard input a real pipe, whose bytes can be read just once. The paths stand
        // in single quotes, so they must not contain one.
        std::string command = "cat '" + kMelody + "' | '" + std::string(TALLISK_CONVERT_PATH) + "'";
        for (const std::string& option : options)
            command += " " + option;
        command += " /dev/stdin >'" + (dir / "piped") + "' 2>/dev/null";
        // A pipeline's status is that of its last command, here the converter.
        EXPECT_EQ(RunShell(command), 0);
        std::vector<std::string> named = options;
        named.push_back(kMelody);
        const CRunResult file = RunConvert(named);
        // Guards the comparison below, which two empty outputs would also pass.
        EXPECT_NE(file.m_out, "");
        EXPECT_EQ(ReadFileBytes(dir / "piped"), file.m_out);
    }
}

TEST(Bounds, FilesFromRefusesNulAndEndlessListsAndSkipsLoneCarriageReturns)
{
    CTempDir dir;
    const std::string song = dir / "song.mid";
    fs::copy_file(kMelody, song);
    std::string many;
    // Counts from 0 up to and including 1048576, so the list has one name more than the limit. At
    // two bytes a line it is about 2 MiB, far from 64 MiB, so it is the number of names that stops
    // it.
    for (int i = 0; i <= 1 << 20; ++i)
        many += "x\n";
    const std::string kTooMuch = "the list runs past 1048576 names or 64 MiB, the most that --files-from holds\n";
    struct CRow
    {
        const char* m_name;
        std::string m_list; // a file's bytes, or the name of a device
        std::string m_message;
    };
    const std::vector<CRow> rows = {
        {"a NUL inside a line", song + "\n" + song + std::string(1, '\0') + "x\n",
         "line 2 holds a NUL byte, which no file name can hold\n"},
        {"NUL without end", "/dev/zero", "line 1 holds a NUL byte, which no file name can hold\n"},
        {"too many names", many, kTooMuch},
        {"one line without end", "/dev/urandom-without-nul-or-line-end", kTooMuch},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.m_name);
        fs::create_directory(dir / "out");
        CRunResult run;
        std::string shown;
        if (row.m_list == "/dev/zero") {
            run = RunConvert({"-d", dir / "out", "--files-from", "/dev/zero"});
            shown = "/dev/zero";
        } else if (row.m_list.rfind("/dev/urandom", 0) == 0) {
            // tr takes out NUL bytes and line ends, which leaves one endless line that neither the
            // NUL check nor the count of names can stop. What remains is the limit of 64 MiB.
            const std::string command = "tr -d '\\000\\n' </dev/urandom | '" + std::string(TALLISK_CONVERT_PATH) +
                                        "' -d '" + (dir / "out") + "' --files-from - 2>'" + (dir / "err") + "'";
            run.m_status = RunShell(command);
            run.m_err = ReadFileBytes(dir / "err");
            shown = "standard input";
        } else {
            shown = Fixture(dir, "list", row.m_list);
            run = RunConvert({"-d", dir / "out", "--files-from", shown});
        }
        EXPECT_EQ(run.m_status, 1);
        EXPECT_EQ(run.m_err, "tallisk-convert: " + shown + ": " + row.m_message);
        EXPECT_TRUE(FolderNames(dir.Path() / "out").empty());
        // Removed so that the next row can create it again and start with an empty folder.
        fs::remove_all(dir / "out");
    }

    // Lines of a lone CR name nothing, as empty lines do.
    fs::create_directory(dir / "out");
    // The lines are a lone CR, the song, a lone CR, an empty line and a last CR without a line
    // end. Just one of the five names a file, hence the single output.
    const std::string list = Fixture(dir, "crlf", "\r\n" + song + "\n\r\n\n\r");
    const CRunResult run = RunConvert({"-d", dir / "out", "--files-from", list});
    EXPECT_EQ(run.m_status, 0) << run.m_err;
    EXPECT_EQ(FolderNames(dir.Path() / "out"), std::vector<std::string>{"song.c"});
}
} // namespace
