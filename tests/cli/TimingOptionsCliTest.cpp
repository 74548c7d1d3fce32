// The timing options through tallisk-convert: --fit's tries, the preview of
// other grids and of loops, and what the report and --check say of them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "tests/cli/CliTestSupport.h"

using nlohmann::json;

namespace
{
// Builds a meta event: 0xFF, the type, the length, then the text. The length goes into a single
// byte, so the text must stay below 128 bytes; from there on a MIDI length takes more than one
// byte.
std::string MetaText(int type, const std::string& text)
{
    return std::string{'\xFF', static_cast<char>(type), static_cast<char>(text.size())} + text;
}

// The entries of every array of a text, in order.
std::vector<std::size_t> ArrayLengths(const std::string& text)
{
    // Tells entry arrays from the other lines by the line break after the brace: "Track0[]={" is
    // followed by one, while "TrackLength0[]={32};" goes on with its number and is passed over.
    std::vector<std::size_t> lengths;
    for (std::size_t open = text.find("[]={\r\n"); open != std::string::npos; open = text.find("[]={\r\n", open + 1)) {
        const std::size_t close = text.find("};", open);
        std::size_t count = 0;
        // Counts hexadecimal entries by their "0x". When none is left, find gives npos, which is
        // not below close, so the loop ends.
        for (std::size_t at = text.find("0x", open); at < close; at = text.find("0x", at + 2))
            ++count;
        lengths.push_back(count);
    }
    return lengths;
}

// Reads one value per frame, so the file has to be mono. A file that does not open gives no
// samples.
std::vector<short> SamplesOf(const std::string& wav)
{
    // libsndfile wants the format field to be zero before a file is opened for reading, hence the
    // braces.
    SF_INFO info{};
    SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<short> samples(static_cast<std::size_t>(info.frames));
    sf_read_short(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

// The frequency of a square wave between two samples, from its zero crossings.
double Frequency(const std::vector<short>& samples, std::size_t from, std::size_t to)
{
    // Each cycle crosses zero twice. 440 Hz over 85995 samples (1.95 seconds) gives about 1716
    // crossings, and 1716 / 2 / 1.95 is 440. The rate is taken to be 44100, and the span is not
    // shortened if the samples end before it does, so callers check the sample count first.
    int crossings = 0;
    for (std::size_t i = from + 1; i < to && i < samples.size(); ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    return crossings / 2.0 / (static_cast<double>(to - from) / 44100);
}

// The length by the file's own sample rate, or -1 for a file that does not open, which matches
// none of the expected lengths.
double SecondsOf(const std::string& wav)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
    if (!file)
        return -1;
    sf_close(file);
    return static_cast<double>(info.frames) / info.samplerate;
}
} // namespace

TEST(ConvertTiming, FitTakesTheFirstConversionThatFits)
{
    CTempDir dir;
    // Division 96. Key 69 for four beats, then four beats of silence that a
    // later note end samples: 32 entries, 16 of them trailing silence.
    const std::string trailing =
        Fixture(dir, "trailing.mid", MidiFile(0, 96, {Join({Note(69, 0, 384), {{768, NoteOff(69)}}})}));
    // Key 71 lasts a quarter beat between the steps of half a beat.
    const std::string grace =
        Fixture(dir, "grace.mid", MidiFile(0, 96, {Join({Note(69, 0, 96), Note(71, 108, 132), Note(72, 192, 384)})}));
    const std::string two = Fixture(dir, "two.mid", MidiFile(1, 96, {Note(69, 0, 384), Note(57, 0, 192)}));
    struct CCase
    {
        const char* m_name;
        std::string m_input;
        std::string m_bytes;
        std::vector<std::string> m_more;
        int m_status;
        std::vector<std::size_t> m_lengths;
        json m_fit; // the fields of "fit" the case is about
    };
    const CCase cases[] = {
        {"as asked", trailing, "32", {}, 0, {32}, {{"fits", true}, {"trimmed_silence", false}, {"coarser", false}}},
        {"trailing silence trimmed", trailing, "20", {}, 0, {16}, {{"trimmed_silence", true}, {"coarser", false}}},
        {"half beats", trailing, "10", {}, 0, {8}, {{"coarser", true}, {"beats_per_entry", 0.5}}},
        {"whole beats", trailing, "4", {}, 0, {4}, {{"beats_per_entry", 1}, {"seconds_cut", 0}}},
        {"the end cut", trailing, "3", {}, 0, {3}, {{"beats_per_entry", 1}, {"seconds_cut", 0.5}}},
        {"a note start lost to coarser steps",
         grace,
         "8",
         {},
         0,
         {8},
         {{"beats_per_entry", 0.5}, {"note_starts_lost", 1}}},
        {"a millisecond grid is coarsened by doubling",
         trailing,
         "10",
         {"--grid-ms", "125"},
         0,
         {8},
         {{"ms_per_entry", 250}, {"beats_per_entry", nullptr}}},
        {"two arrays cut alike", two, "5", {}, 0, {3, 2}, {{"seconds_cut", 0.5}}},
        {"not one entry per array", two, "1", {}, 3, {}, {{"fits", false}}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        std::vector<std::string> args = {"--fit", c.m_bytes, "--report=json"};
        args.insert(args.end(), c.m_more.begin(), c.m_more.end());
        args.push_back(c.m_input);
        const CRunResult result = RunConvert(args);
        ASSERT_EQ(result.m_status, c.m_status) << result.m_err;
        EXPECT_EQ(ArrayLengths(result.m_out), c.m_lengths) << result.m_out;
        const std::size_t brace = result.m_err.find('{');
        ASSERT_NE(brace, std::string::npos) << result.m_err;
        const auto report = json::parse(result.m_err.substr(brace));
        for (const auto& [field, value] : c.m_fit.items())
            EXPECT_EQ(report["fit"][field], value) << field << " in " << report["fit"];
        // The same input gives the same choice.
        EXPECT_EQ(RunConvert(args).m_out, result.m_out);
    }
    // A fit that the plain text meets leaves it as it is, also from standard input.
    const CRunResult plain = RunConvert({trailing});
    EXPECT_EQ(RunConvert({"--fit", "1000", trailing}).m_out, plain.m_out);
    EXPECT_EQ(RunConvert({"--fit", "20", "-"}, trailing).m_out, RunConvert({"--fit", "20", trailing}).m_out);
    // Not one entry an array: the reason, and no text.
    const CRunResult unfit = RunConvert({"--fit", "1", two});
    EXPECT_EQ(unfit.m_status, 3);
    EXPECT_TRUE(unfit.m_out.empty());
    EXPECT_NE(unfit.m_err.find("cannot fit in 1 byte"), std::string::npos) << unfit.m_err;
}

// A song whose first track alone fills the text at every step that --fit
// tries: cut short, every track comes in, and the arrays take more than the
// first track's cut was worked out for. The search goes on the arrays it
// will write, so that they never take more than the bytes asked.
TEST(ConvertTiming, FitNeverWritesMoreThanItsBytes)
{
    CTempDir dir;
    // Division 96: a note of 20000 beats, then eight tracks of notes of
    // 100 to 800 beats.
    std::vector<std::vector<CTimedEvent>> tracks = {Note(69, 0, 96 * 20000)};
    for (int t = 1; t <= 8; ++t)
        tracks.push_back(Join({Note(60 + t, 0, 96 * 50 * t), Note(50 + t, 96 * 50 * t, 96 * 100 * t)}));
    const std::string song = Fixture(dir, "nine.mid", MidiFile(1, 96, tracks));
    const std::string music000 = "/usr/share/planetblupi/music/music000.mid";
    struct CCase
    {
        const char* m_name;
        std::string m_input;
        std::uint64_t m_bytes;
        std::size_t m_arrays; // the arrays written
    };
    const CCase cases[] = {
        {"a budget that the first track's cut would fill alone", song, 2000, 9},
        {"a budget a little above every other track's length", song, 6500, 9},
        {"one entry an array and a few more", song, 12, 9},
        {"exactly one entry an array", song, 9, 9},
        {"a real song: music000 at 2000 bytes", music000, 2000, 8},
        {"a real song: music000 at 6000 bytes", music000, 6000, 8},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        if (!std::filesystem::exists(c.m_input)) {
            std::printf("%s is missing; install the planetblupi-music-midi package\n", c.m_input.c_str());
            continue;
        }
        const CRunResult result = RunConvert({"--fit", std::to_string(c.m_bytes), "--report=json", c.m_input});
        ASSERT_EQ(result.m_status, 0) << result.m_err;
        const std::vector<std::size_t> lengths = ArrayLengths(result.m_out);
        std::uint64_t written = 0;
        for (const std::size_t length : lengths)
            written += length;
        EXPECT_EQ(lengths.size(), c.m_arrays);
        EXPECT_LE(written, c.m_bytes);
        const std::size_t brace = result.m_err.find('{');
        ASSERT_NE(brace, std::string::npos) << result.m_err;
        const auto report = json::parse(result.m_err.substr(brace));
        EXPECT_EQ(report["total_bytes"], written);
        EXPECT_EQ(report["fit"]["fits"], true);
        // Nothing more than the bytes asked, but not much less either: one
        // more entry for every array would not fit.
        EXPECT_GT(written + lengths.size(), c.m_bytes / 2) << written;
    }
}

TEST(ConvertTiming, PreviewFollowsTheGrid)
{
    CTempDir dir;
    // Key 69 for eight beats (division 96) under a tempo map.
    const auto file = [&](const char* name, std::vector<CTimedEvent> tempi) {
        return Fixture(dir, name, MidiFile(1, 96, {tempi, Note(69, 0, 768)}));
    };
    const std::string at120 = file("120.mid", {{0, TempoEvent(500000)}});
    const std::string slower = file("slower.mid", {{0, TempoEvent(500000)}, {384, TempoEvent(1000000)}});
    const std::string faster = file("faster.mid", {{0, TempoEvent(1000000)}, {384, TempoEvent(500000)}});
    const std::string many =
        file("many.mid", {{0, TempoEvent(400000)}, {96, TempoEvent(800000)}, {300, TempoEvent(250000)}});
    struct CCase
    {
        const char* m_name;
        std::string m_input;
        std::vector<std::string> m_options;
        double m_seconds; // the MIDI file's length
        double m_within;  // one entry
    };
    const CCase cases[] = {
        {"120 beats per minute", at120, {"--grid-ms", "100"}, 4.0, 0.1},
        {"120, then 60", slower, {"--grid-ms", "100"}, 6.0, 0.1},
        {"60, then 120", faster, {"--grid-ms", "100"}, 6.0, 0.1},
        {"three tempi, steps that divide nothing",
         many,
         {"--grid-ms", "70"},
         (96 * 0.4 + 204 * 0.8 + 468 * 0.25) / 96,
         0.07},
        {"half beats at the first tempo", at120, {"--step", "0.5"}, 4.0, 0},
        {"eighth beats at the first tempo", slower, {"--step", "0.125"}, 4.0, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        const std::string wav = dir / "out.wav";
        std::vector<std::string> args = {"--wav", wav};
        args.insert(args.end(), c.m_options.begin(), c.m_options.end());
        args.push_back(c.m_input);
        const CRunResult result = RunConvert(args);
        ASSERT_EQ(result.m_status, 0) << result.m_err;
        EXPECT_NEAR(SecondsOf(wav), c.m_seconds, c.m_within + 1e-4);
    }
    // At 120 then 60 beats per minute, four beats of key 69 last two
    // seconds, the four of key 81 after them four seconds.
    const std::string twoKeys = Fixture(dir, "two.mid",
                                        MidiFile(1, 96,
                                                 {{{0, TempoEvent(500000)}, {384, TempoEvent(1000000)}},
                                                  Join({Note(69, 0, 384), Note(81, 384, 768)})}));
    const std::string wav = dir / "two.wav";
    ASSERT_EQ(RunConvert({"--wav", wav, "--grid-ms", "50", twoKeys}).m_status, 0);
    const std::vector<short> samples = SamplesOf(wav);
    ASSERT_EQ(samples.size(), 6u * 44100);
    EXPECT_NEAR(Frequency(samples, 0, 2 * 44100 - 2205), 440.0, 1.0);
    EXPECT_NEAR(Frequency(samples, 2 * 44100 + 2205, 6 * 44100), 880.0, 1.0);
}

TEST(ConvertTiming, LoopsInTheTextTheReportThePreviewAndTheCheck)
{
    CTempDir dir;
    // Key 69 for four beats, a loop from beat 1 to beat 3: entries 4 to 12.
    const std::string looped = Fixture(
        dir, "loop.mid",
        MidiFile(1, 96, {{{96, MetaText(0x06, "loopStart")}, {288, MetaText(0x06, "loopEnd")}}, Note(69, 0, 384)}));
    const std::string out = dir / "loop.c";
    const CRunResult result = RunConvert({"--loop", "--report=json", "-o", out, looped});
    ASSERT_EQ(result.m_status, 0) << result.m_err;
    const auto report = json::parse(result.m_err);
    EXPECT_EQ(report["arrays"][0]["loop"], (json{{"start", 4}, {"end", 12}, {"song", true}}));
    EXPECT_NE(RunConvert({"--loop", "--report", looped})
                  .m_err.find("  loop: entries 4 to 12 repeat, the song's loop (the same entries in every array that "
                              "reaches them)\n"),
              std::string::npos);
    EXPECT_EQ(RunConvert({"--check", out}).m_status, 0);
    EXPECT_NE(RunConvert({"--loop", "--prefix", "Song", looped}).m_out.find("const int SongTrackLoop0[]={4,12};"),
              std::string::npos);

    // The preview plays the intro, then the loop K times: 4 + K * 8 entries
    // of a quarter second at 60 beats per minute.
    const std::string wav = dir / "out.wav";
    struct CCase
    {
        std::vector<std::string> m_options;
        double m_seconds;
    };
    const CCase cases[] = {
        {{"--loop"}, 4.0},
        {{"--loop", "--wav-loops", "1"}, 3.0},
        {{"--loop", "--wav-loops", "3"}, 7.0},
    };
    for (const CCase& c : cases) {
        std::vector<std::string> args = {"--wav", wav, "--bpm", "60"};
        args.insert(args.end(), c.m_options.begin(), c.m_options.end());
        args.push_back(looped);
        ASSERT_EQ(RunConvert(args).m_status, 0);
        EXPECT_DOUBLE_EQ(SecondsOf(wav), c.m_seconds);
    }
}

TEST(ConvertTiming, EveryArrayOfTheSongLoopsTheSameEntries)
{
    CTempDir dir;
    // Arrays of 64, 48 and 16 entries and a loop start at beat 4 without an
    // end: the loop runs to the song's end in both arrays that reach it,
    // the shorter held silent to it; the third ends at the loop's start.
    const std::string song = Fixture(
        dir, "song.mid",
        MidiFile(1, 96,
                 {{{384, MetaText(0x06, "loopStart")}}, Note(69, 0, 1536), Note(57, 0, 1152), Note(45, 0, 384)}));
    const std::string out = dir / "song.c";
    const CRunResult result = RunConvert({"--loop", "--report=json", "-o", out, song});
    ASSERT_EQ(result.m_status, 0) << result.m_err;
    const std::string text = ReadFileBytes(out);
    for (const char* line : {"const int TrackLength0[]={64};\r\nconst int TrackLoop0[]={16,64};",
                             "const int TrackLength1[]={64};\r\nconst int TrackLoop1[]={16,64};",
                             "const int TrackLength2[]={16};\r\n\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("TrackLoop2"), std::string::npos) << text;
    const auto report = json::parse(result.m_err);
    ASSERT_EQ(report["arrays"].size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(report["arrays"][i]["entries"], 64);
        EXPECT_EQ(report["arrays"][i]["loop"], (json{{"start", 16}, {"end", 64}, {"song", true}}));
    }
    const CRunResult check = RunConvert({"--check", out});
    EXPECT_EQ(check.m_status, 0) << check.m_out << check.m_err;
}

TEST(ConvertTiming, ALoopCutShortIsToldOf)
{
    CTempDir dir;
    // Arrays of 10000 and 400 entries, a loop start at beat 4 without an
    // end: holding the shorter silent to the song's end might not fit under
    // the text limit, so its loop ends with it, and every way of reporting
    // says so.
    const std::string song =
        Fixture(dir, "song.mid",
                MidiFile(1, 96, {{{384, MetaText(0x06, "loopStart")}}, Note(69, 0, 240000), Note(57, 0, 9600)}));
    const std::string out = dir / "song.c";
    const CRunResult plain = RunConvert({"--loop", "-o", out, song});
    ASSERT_EQ(plain.m_status, 0) << plain.m_err;
    EXPECT_NE(plain.m_err.find("warning: the loop of Track1 ends with the array, short of the song's loop (entries 16 "
                               "to 10000)"),
              std::string::npos)
        << plain.m_err;
    const std::string text = ReadFileBytes(out);
    EXPECT_NE(text.find("const int TrackLoop0[]={16,10000};"), std::string::npos) << text;
    EXPECT_NE(text.find("const int TrackLength1[]={400};\r\nconst int TrackLoop1[]={16,400};"), std::string::npos);
    const CRunResult report = RunConvert({"--loop", "--report", "-o", out, song});
    EXPECT_NE(report.m_err.find("  loop: entries 16 to 400 repeat, cut short at the array's end: the song's loop ends "
                                "at entry 10000, so this voice falls out of step on every repeat\n"),
              std::string::npos)
        << report.m_err;
    const CRunResult jsonRun = RunConvert({"--loop", "--report=json", "-o", out, song});
    ASSERT_EQ(jsonRun.m_status, 0) << jsonRun.m_err;
    const auto arrays = json::parse(jsonRun.m_err)["arrays"];
    EXPECT_EQ(arrays[0]["loop"], (json{{"start", 16}, {"end", 10000}, {"song", true}}));
    EXPECT_EQ(arrays[1]["loop"], (json{{"start", 16}, {"end", 400}, {"song", false}, {"songEnd", 10000}}));
}

TEST(ConvertTiming, UsPerEntryOfOtherGrids)
{
    CTempDir dir;
    const std::string input = Fixture(dir, "in.mid", MidiFile(0, 96, {Note(69, 0, 96)}));
    // A grid in milliseconds has no tempo to change.
    const CRunResult bpm = RunConvert({"--us-per-entry", "--grid-ms", "40", "--bpm", "90", input});
    // Options that contradict each other end with status 2, unlike the 3 of a fit that cannot be
    // met.
    EXPECT_EQ(bpm.m_status, 2);
    EXPECT_NE(bpm.m_err.find("--bpm does not apply with --grid-ms"), std::string::npos) << bpm.m_err;
    // Without a tempo event a beat is 500000 microseconds, so half a beat is 250000.
    EXPECT_EQ(RunConvert({"--us-per-entry", "--step", "0.5", input}).m_out, "250000\n");
    EXPECT_EQ(RunConvert({"--us-per-entry", "--step", "1", "--bpm", "60", input}).m_out, "1000000\n");
    EXPECT_EQ(RunConvert({"--us-per-entry", "--grid-ms", "40", input}).m_out, "40000\n");
}

TEST(ConvertTiming, CheckReadsLoopLines)
{
    CTempDir dir;
    struct CCase
    {
        const char* m_name;
        std::string m_text;
        int m_status;
        std::string m_problems;
    };
    const std::string array = "const char Track0[]={1,2,3};\nconst int TrackLength0[]={3};\n";
    const CCase cases[] = {
        {"a loop within its array", array + "const int TrackLoop0[]={1,3};\n", 0, ""},
        {"a prefixed one",
         "const char sTrack0[]={1,2,3};\nconst int sTrackLength0[]={3};\nconst int sTrackLoop0[]={0,3};\n", 0, ""},
        {"past the array's end after a hand edit", array + "const int TrackLoop0[]={1,4};\n", 1,
         "t.c:3: TrackLoop0 says 1 to 4, but Track0 (line 1) has 3 entries\n"},
        {"an empty loop", array + "const int TrackLoop0[]={2,2};\n", 1,
         "t.c:3: TrackLoop0 says 2 to 2, but Track0 (line 1) has 3 entries\n"},
        {"one number", array + "const int TrackLoop0[]={2};\n", 1,
         "t.c:3: TrackLoop0 does not hold two numbers, start and end\n"},
        {"without its array", array + "const int TrackLoop1[]={0,1};\n", 1, "t.c:3: TrackLoop1 has no array Track1\n"},
        {"defined again", array + "const int TrackLoop0[]={0,1};\nconst int TrackLoop0[]={0,2};\n", 1,
         "t.c:4: TrackLoop0 is defined again (first on line 3)\n"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        const std::string path = Fixture(dir, "t.c", c.m_text);
        const CRunResult result = RunConvert({"--check", path});
        EXPECT_EQ(result.m_status, c.m_status);
        const std::string problems = c.m_problems.empty() ? "" : path + c.m_problems.substr(3);
        EXPECT_EQ(result.m_out.substr(0, problems.size()), problems) << result.m_out;
    }
}
