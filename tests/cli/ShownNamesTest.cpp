// File names reach the terminal with their control characters escaped, and
// JSON stays valid UTF-8 whatever bytes a name holds.
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "convert/report/ShownName.h"
#include "tests/cli/CliTestSupport.h"

namespace fs = std::filesystem;

namespace
{
TEST(ShownNames, ControlCharactersAndBytesThatAreNotUtf8AreEscaped)
{
    const struct
    {
        std::string m_name;
        std::string m_shown;
    } rows[] = {
        {"song.mid", "song.mid"},
        {"a b\\c.mid", "a b\\c.mid"},
        {"\x1b]0;x\a.mid", "\\e]0;x\\a.mid"},
        {"a\nb\rc\td\x7f", "a\\nb\\rc\\td\\x7f"},
        {"\x01\x1f", "\\x01\\x1f"},
        {"caf\xc3\xa9 \xe2\x99\xaa", "caf\xc3\xa9 \xe2\x99\xaa"}, // UTF-8 stays
        {"\xc2\x9b"
         "31m",
         "\\u009b31m"}, // C1 CSI
        {"\xff\xfe.mid", "\\xff\\xfe.mid"},
        {"\xe2\x99", "\\xe2\\x99"}, // cut short
        {"\xc0\xaf", "\\xc0\\xaf"}, // overlong
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.m_shown);
        EXPECT_EQ(ShownName(row.m_name), row.m_shown);
        // accept takes ill-formed UTF-8 for an error, so FF or E2 99 passed through unchanged
        // would fail here. It does not check which characters the string holds.
        EXPECT_TRUE(nlohmann::json::accept(JsonString(row.m_name)));
    }
}

TEST(ShownNames, MessagesReportsAndJsonOfAHostileName)
{
    CTempDir dir;
    const std::string name = "\x1b]0;x\a\xff.mid";
    const std::string shown = "\\e]0;x\\a\\xff.mid";
    const std::string song = dir / name;
    // A header with division 0 and a note lost to the grid: its beat is no number.
    WriteFileBytes(song, MidiFile(0, 0, {{{0, NoteOn(60)}, {0, NoteOff(60)}, {0, NoteOn(62)}, {1, NoteOff(62)}}}));
    const std::string folder = dir.Path().string() + "/";

    const CRunResult missing = RunConvert({dir / ("no" + name)});
    EXPECT_EQ(missing.m_err, "tallisk-convert: " + folder + "no" + shown + ": No such file or directory\n");

    const CRunResult report = RunConvert({"--report=text", "-o", "/dev/null", song});
    EXPECT_EQ(report.m_status, 0) << report.m_err;
    EXPECT_NE(report.m_err.find("Report on " + folder + shown + "\n"), std::string::npos) << report.m_err;
    // Tick 0 over division 0 is 0/0, which a floating-point beat would print as nan.
    EXPECT_EQ(report.m_err.find("nan"), std::string::npos) << report.m_err;
    EXPECT_NE(report.m_err.find("at tick 0 (beat unknown)"), std::string::npos) << report.m_err;
    EXPECT_EQ(report.m_err.find('\x1b'), std::string::npos);

    const std::string empty = dir / ("empty" + name);
    WriteFileBytes(empty, "");
    const CRunResult warned = RunConvert({empty});
    EXPECT_EQ(warned.m_err, "tallisk-convert: " + folder + "empty" + shown +
                                ": warning: no MIDI header or track chunk found; the text is empty\n");

    // The folder "none" does not exist, so the output cannot be created. Only the status and the
    // absence of a raw ESC are checked, not the wording.
    const CRunResult unwritable = RunConvert({"-o", dir / ("none/" + name), song});
    EXPECT_EQ(unwritable.m_status, 1);
    EXPECT_EQ(unwritable.m_err.find('\x1b'), std::string::npos) << unwritable.m_err;

    fs::create_directory(dir / "out");
    const CRunResult batch = RunConvert({"-d", dir / "out", "--report=json", song, empty});
    EXPECT_EQ(batch.m_status, 0) << batch.m_err;
    // Control characters are JSON escapes, and the byte that is not UTF-8
    // stands as U+FFFD, as in "file".
    EXPECT_NE(batch.m_err.find("\\u001b]0;x\\u0007\\ufffd.c\""), std::string::npos) << batch.m_err;
    std::vector<std::string> outputs;
    // Standard error has to hold one JSON object a line: a plain-text warning about the empty file
    // would make parse throw and fail the test. Text after the last newline is not looked at.
    for (std::size_t at = 0, end; (end = batch.m_err.find('\n', at)) != std::string::npos; at = end + 1)
        outputs.push_back(nlohmann::json::parse(batch.m_err.substr(at, end - at))["output"].get<std::string>());
    // Parsing turns the escapes back into ESC and BEL, but the byte FF is lost: EF BF BD is U+FFFD
    // in UTF-8.
    EXPECT_EQ(outputs, (std::vector<std::string>{folder + "out/\x1b]0;x\a\xef\xbf\xbd.c",
                                                 folder + "out/empty\x1b]0;x\a\xef\xbf\xbd.c"}));
}

TEST(ShownNames, EveryWarningOfAHostileNameEscapesIt)
{
    CTempDir dir;
    const std::string name = "\x1b]0;x\a.mid";
    const std::string shown = "\\e]0;x\\a.mid";
    const std::string plain = MidiFile(0, 96, {Note(60, 0, 96)});
    // In the first row, 240000 ticks at 96 a beat are 2500 beats, or 10000 entries at four a beat;
    // two such arrays at four or more characters an entry pass 60000. In the second, the chunk put
    // after the 14-byte header takes 4 + 4 + 27 bytes, which moves MTrk to byte 49. In the last,
    // Track1 has 9600 ticks, 400 entries, so its loop ends far short of entry 10000.
    struct CRow
    {
        const char* m_what;
        std::string m_bytes;
        std::vector<std::string> m_options;
        std::string m_warning; // the start of what follows "warning: "
    } rows[] = {
        {"the text limit",
         MidiFile(1, 96, {Note(69, 0, 240000), Note(57, 0, 240000), Note(50, 0, 96)}),
         {},
         "the text limit of 60000 characters stopped the conversion"},
        {"a track tag passed over",
         plain.substr(0, 14) + "XFIH" + Bytes({0, 0, 0, 27}) + std::string(27, '\0') + plain.substr(14),
         {},
         "an MTrk tag at byte 49 was passed over"},
        {"a loop cut short",
         MidiFile(1, 96, {{{384, std::string("\xFF\x06\x09loopStart")}}, Note(69, 0, 240000), Note(57, 0, 9600)}),
         {"--loop"},
         "the loop of Track1 ends with the array"},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.m_what);
        const fs::path folder = dir.Path() / row.m_what;
        fs::create_directories(folder / "out");
        const std::string song = Fixture(dir, std::string(row.m_what) + "/" + name, row.m_bytes);
        const std::string expected = "tallisk-convert: " + (folder / shown).string() + ": warning: " + row.m_warning;
        std::vector<std::string> single = row.m_options;
        single.insert(single.end(), {"-o", "/dev/null", song});
        std::vector<std::string> batch = row.m_options;
        batch.insert(batch.end(), {"-d", (folder / "out").string(), song});
        for (const auto& args : {single, batch}) {
            const CRunResult run = RunConvert(args);
            EXPECT_EQ(run.m_status, 0) << run.m_err;
            // rfind from position 0 can only match at the start, so the warning has to be the
            // first thing on standard error.
            EXPECT_EQ(run.m_err.rfind(expected, 0), 0u) << run.m_err;
            EXPECT_EQ(run.m_err.find('\x1b'), std::string::npos) << run.m_err;
        }
    }
}
} // namespace
