// The time of one entry: --us-per-entry with every option that changes the
// step or the tempo, and the warning when the file's tempo changes make one
// entry time play another song.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/cli/CliTestSupport.h"

using nlohmann::json;

namespace
{
// Key 69 for four beats at 400000 us per quarter, division 96: 16 entries
// of 100 ms.
std::string Steady()
{
    return MidiFile(0, 96, {Join({{{0, TempoEvent(400000)}}, Note(69, 0, 384)})});
}

// The same with the tempo doubled after two beats: 1.6 s at the first
// tempo, 1.2 s as the file plays.
std::string Faster(bool atTheEnd = false)
{
    std::vector<CTimedEvent> events = {
        {0, TempoEvent(400000)}, {0, NoteOn(69)}, {192, TempoEvent(200000)}, {384, NoteOff(69)}};
    if (atTheEnd)
        std::swap(events[2], events[3]), events[3].m_tick = 384;
    return MidiFile(0, 96, {events});
}

TEST(EntryTime, UsPerEntryFollowsEveryTimingOption)
{
    CTempDir dir;
    const std::string steady = Fixture(dir, "steady.mid", Steady());
    const std::string two = Fixture(dir, "two.mid", MidiFile(1, 96, {Note(69, 0, 384), Note(57, 0, 384)}));
    struct CCase
    {
        std::vector<std::string> m_args;
        std::string m_file;
        std::string m_out;
    } cases[] = {
        {{}, steady, "100000\n"},
        {{"--step", "0.5"}, steady, "200000\n"},
        {{"--step", "0.125"}, steady, "50000\n"},
        {{"--bpm", "90"}, steady, "166666.66666666666\n"},
        {{"--step", "1", "--bpm", "60"}, steady, "1000000\n"},
        {{"--grid-ms", "20"}, steady, "20000\n"},
        {{"--grid-ms", "0.1"}, steady, "100\n"},
        // --fit takes half beats: 8 entries.
        {{"--fit", "8"}, steady, "200000\n"},
        {{"--fit", "8", "--bpm", "120"}, steady, "250000\n"},
        // From half beats it can only go to whole beats.
        {{"--fit", "4", "--step", "0.5"}, steady, "400000\n"},
        // From 25 ms it doubles twice, then cuts the arrays short.
        {{"--fit", "5", "--grid-ms", "25"}, steady, "100000\n"},
        {{"--fit", "1000"}, steady, "100000\n"},
        // Options that leave the time alone.
        {{"--prefix", "Song", "--loop", "--transpose", "2"}, steady, "100000\n"},
        {{"--step", "0.5"}, two, "250000\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.m_args;
        args.insert(args.end(), {"--us-per-entry", c.m_file});
        std::string name;
        for (const auto& a : c.m_args)
            name += a + " ";
        SCOPED_TRACE(name);
        const CRunResult result = RunConvert(args);
        EXPECT_EQ(result.m_status, 0) << result.m_err;
        EXPECT_EQ(result.m_out, c.m_out);
        EXPECT_EQ(result.m_err, "");
    }
    // Two arrays cannot fit in one byte: the verdict of --fit, and no figure.
    const CRunResult unfit = RunConvert({"--fit", "1", "--us-per-entry", two});
    EXPECT_EQ(unfit.m_status, 3);
    EXPECT_EQ(unfit.m_out, "");
    EXPECT_NE(unfit.m_err.find("the arrays cannot fit in 1 byte"), std::string::npos) << unfit.m_err;
}

TEST(EntryTime, WarnsWhenTheTempoChangesOneEntryTimeCannotFollow)
{
    CTempDir dir;
    const std::string faster = Fixture(dir, "faster.mid", Faster());
    const std::string late = Fixture(dir, "late.mid", Faster(true));
    const std::string steady = Fixture(dir, "steady.mid", Steady());
    const std::string warning =
        "warning: the arrays last 1.6 s at the first tempo but 1.2 s with the file's 1 tempo change, which a player "
        "with one entry time cannot follow; --grid-ms 100 follows them\n";
    struct CCase
    {
        const char* m_name;
        std::string m_file;
        std::vector<std::string> m_args;
        bool m_warns;
    } cases[] = {
        {"us-per-entry", faster, {"--us-per-entry"}, true},
        {"header", faster, {"--header", dir / "song.h", "-o", dir / "song.c"}, true},
        {"preview", faster, {"--wav", dir / "song.wav", "-o", dir / "song.c"}, true},
        {"half beats", faster, {"--us-per-entry", "--step", "0.5"}, false}, // --grid-ms 200, below
        {"a grid in milliseconds", faster, {"--us-per-entry", "--grid-ms", "100"}, false},
        {"the plain conversion says nothing new", faster, {"-o", dir / "song.c"}, false},
        {"a steady tempo", steady, {"--us-per-entry"}, false},
        {"a change where the song ends", late, {"--us-per-entry"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_name);
        std::vector<std::string> args = c.m_args;
        args.push_back(c.m_file);
        const CRunResult result = RunConvert(args);
        EXPECT_EQ(result.m_status, 0) << result.m_err;
        if (c.m_warns)
            EXPECT_EQ(result.m_err, "tallisk-convert: " + c.m_file + ": " + warning);
        else if (std::string(c.m_name) == "half beats")
            EXPECT_NE(result.m_err.find("--grid-ms 200 follows them"), std::string::npos) << result.m_err;
        else
            EXPECT_EQ(result.m_err, "");
    }

    // A batch that writes headers tells it of each file it concerns.
    const std::string out = dir / "out";
    std::filesystem::create_directory(out);
    const CRunResult batch = RunConvert({"-d", out, "--header", ".h", faster, steady});
    EXPECT_EQ(batch.m_status, 0) << batch.m_err;
    EXPECT_EQ(batch.m_err, "tallisk-convert: " + faster + ": " + warning);

    // The report says it on a line of its own, and the JSON report in its
    // tempo, with standard error kept JSON.
    const CRunResult text = RunConvert({"--report", "-o", dir / "song.c", faster});
    EXPECT_NE(text.m_err.find("\ntempo warning: the arrays last 1.6 s at the first tempo"), std::string::npos)
        << text.m_err;
    const CRunResult jsonRun = RunConvert({"--report=json", "--us-per-entry", faster});
    ASSERT_EQ(jsonRun.m_status, 2) << "--us-per-entry writes no report";
    const CRunResult withHeader =
        RunConvert({"--report=json", "--header", dir / "song.h", "-o", dir / "song.c", faster});
    const json report = json::parse(withHeader.m_err);
    const json& drift = report["tempo"]["drift"];
    EXPECT_DOUBLE_EQ(drift["seconds_at_first_tempo"].get<double>(), 1.6);
    EXPECT_DOUBLE_EQ(drift["seconds"].get<double>(), 1.2);
    EXPECT_DOUBLE_EQ(drift["grid_ms"].get<double>(), 100);
    EXPECT_EQ(drift["warning"].get<std::string>() + "\n", warning.substr(9));
    EXPECT_FALSE(json::parse(RunConvert({"--report=json", steady}).m_err)["tempo"].contains("drift"));
    // Without the warning the report is what it was: on a steady file, the
    // tempo line ends with its count of changes.
    EXPECT_NE(RunConvert({"--report", steady}).m_err.find("0 tempo changes follow\nTrack0"), std::string::npos);
}
} // namespace
