// The ATmega328P player (players/avr), built with its Makefile and run in
// simavr. The firmware is built with MARK=1, so PB0 toggles at every entry
// start and the trace shows where each entry begins and ends; voice i is
// PB(1 + i).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <regex>

#include "tests/players/AvrCheck.h"
#include "tests/players/PlayerTestSupport.h"
#include "tests/players/TestSongs.h"
#include "tests/support/TestFiles.h"

namespace
{
// One row drives both sides of the test: it gives the options of the converter and of make, and
// the timeline that the trace is held against. Rows are filled by position, so a new field belongs
// at the end with a default.
struct CAvrCase
{
    const char* m_name;
    std::string m_midi;             // a file of examples/ or of a Debian package
    MidiBuilder::Bytes (*m_make)(); // generates the file when m_midi is empty
    std::vector<int> m_tracks;      // empty: TRACK=0 (the one-voice form)
    std::uint32_t m_usPerEntry;     // 0: the song's own tempo
    std::optional<int> m_entries;
    std::optional<int> m_loops;
    std::vector<std::string> m_options; // tallisk-convert's for the song: {"--progmem"}
    bool m_anotherSong = false;         // melody.mid's arrays, as other_TrackN, before the song's
    bool m_header = false;              // HEADER= tallisk-convert --header's, and its entry time
};

std::string Example(const char* name)
{
    return std::string(TALLISK_SOURCE_DIR) + "/examples/" + name;
}

MidiBuilder::Bytes EveryKey20ms()
{
    return TestSongs::EveryKey(20000);
}

// 493827 us per quarter: an entry lasts 123456.75 us, which tallisk-convert
// --us-per-entry prints as it is and the Makefile rounds to 123457.
MidiBuilder::Bytes FractionalEntry()
{
    return TestSongs::OneTrack({{0, 3, 60}, {4, 2, 72}, {6, 1, 67}}, 493827);
}

const char* const kRealSong = "/usr/share/games/openttd/baseset/openmsx/city_blues_redfarn.mid";

// An empty optional column leaves ENTRIES or LOOPS off the make command, while a 0 for LOOPS is
// passed on and means for ever. A row with an empty m_midi needs a generator in m_make.
std::vector<CAvrCase> Cases()
{
    return {
        {"melody_at_its_tempo_by_track", Example("melody.mid"), nullptr, {}, 0, {}, {}, {}},
        {"fraction_of_a_microsecond_per_entry", {}, FractionalEntry, {0}, 0, {}, {}, {}},
        {"duet_two_voices_ram", Example("duet.mid"), nullptr, {0, 1}, 20000, {}, {}, {}},
        {"duet_two_voices_reversed_progmem_uint8_t",
         Example("duet.mid"),
         nullptr,
         {1, 0},
         20000,
         {},
         {},
         {"--progmem", "--type", "uint8_t"}},
        {"every_key_1_to_127", {}, EveryKey20ms, {0}, 20000, {}, {}, {}},
        {"rests_and_repeats_odd_entry", {}, TestSongs::RestsAndRepeats, {0}, 12345, {}, {}, {"--progmem"}},
        // ENTRIES beyond the song's end plays the whole song.
        {"rests_and_repeats_entries_past_the_end", {}, TestSongs::RestsAndRepeats, {0}, 20000, 1000, {}, {}},
        // 12,000 entries, too many for the RAM: in flash, and played in part.
        {"text_limit_progmem_first_300", {}, TestSongs::PastTheTextLimit, {0}, 20000, 300, {}, {"--progmem"}},
        {"empty_array_division_0", {}, TestSongs::DivisionZero, {0}, 20000, {}, {}, {}},
        {"real_song_four_voices_progmem_first_160", kRealSong, nullptr, {0, 1, 2, 3}, 20000, 160, {}, {"--progmem"}},
        {"three_voices_looped_twice", {}, TestSongs::ThreeLooped, {0, 1, 2}, 0, {}, 2, {"--loop"}},
        {"three_voices_looped_for_ever_first_40",
         {},
         TestSongs::ThreeLooped,
         {2, 0, 1},
         20000,
         40,
         0,
         {"--loop", "--progmem"}},
        {"three_voices_ram_without_loops", {}, TestSongs::ThreeLooped, {0, 1, 2}, 20000, {}, {}, {"--loop"}},
        {"four_voices_of_two_songs_prefix_ram",
         {},
         TestSongs::FourApart,
         {3, 1, 0, 2},
         20000,
         {},
         {},
         {"--prefix", "song_"},
         true},
        {"four_voices_of_two_songs_prefix_progmem",
         {},
         TestSongs::FourApart,
         {0, 1, 2, 3},
         0,
         {},
         {},
         {"--prefix", "song_", "--progmem"},
         true},
        {"three_voices_with_the_converters_header",
         {},
         TestSongs::ThreeLooped,
         {1, 2, 0},
         0,
         {},
         2,
         {"--loop", "--progmem"},
         false,
         true},
    };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CAvrCase. Failures then show the row's name instead of its bytes.
void PrintTo(const CAvrCase& c, std::ostream* os)
{
    *os << c.m_name;
}

class AvrPlayerTest : public ::testing::TestWithParam<CAvrCase>
{};

// Gives {3, 1, 0, 2} as 3,1,0,2. There are no spaces, since the result goes unquoted into a shell
// command, where a space would end the TRACKS= argument.
std::string Join(const std::vector<int>& numbers)
{
    std::string out;
    for (const int n : numbers)
        out += (out.empty() ? "" : ",") + std::to_string(n);
    return out;
}

// The converted text is used twice: make builds the firmware from it, and Timeline works out from
// it what must sound. The pin trace is then compared with that timeline, so a row needs no
// expected notes of its own.
TEST_P(AvrPlayerTest, PlaysEveryVoiceAtItsPitchOnOneClock)
{
    TALLISK_NEED_PROGRAM("avr-gcc", "gcc-avr");
    TALLISK_NEED_PROGRAM("make", "make");
    if (std::string(TALLISK_AVR_TRACE_PATH).empty())
        GTEST_SKIP() << "needs libsimavr from the Debian package libsimavr-dev";
    const CAvrCase& c = GetParam();
    CTempDir dir;
    std::string midi = c.m_midi;
    if (midi.empty()) {
        midi = dir / "song.mid";
        TestSongs::Write(midi, c.m_make());
    }
    if (!std::filesystem::exists(midi))
        GTEST_SKIP() << "needs " << midi << " from the Debian package openttd-openmsx";

    // The player must be told the same prefix, so it is read from the row's own options:
    // {"--prefix", "song_", "--progmem"} gives song_. A row that lists --prefix must put a value
    // after it, as the next element is dereferenced.
    const auto named = std::find(c.m_options.begin(), c.m_options.end(), "--prefix");
    const std::string prefix = named == c.m_options.end() ? "" : *std::next(named);
    std::vector<std::string> options = c.m_options;
    if (c.m_header)
        options.insert(options.end(), {"--header", dir / "song.h"});
    std::string song = ConvertText(midi, options);
    // The other song's arrays come first, so a player that took the first Track0 it met, whatever
    // its prefix, would play the wrong notes. Both songs use --progmem or neither does.
    if (c.m_anotherSong) {
        std::vector<std::string> other{"--prefix", "other_"};
        if (std::find(c.m_options.begin(), c.m_options.end(), "--progmem") != c.m_options.end())
            other.push_back("--progmem");
        song = ConvertText(Example("melody.mid"), other) + song;
    }
    WriteFileBytes(dir / "song.c", song);
    const std::vector<int> tracks = c.m_tracks.empty() ? std::vector<int>{0} : c.m_tracks;
    const CSongTimeline timeline = Timeline(song, prefix, tracks, c.m_loops, c.m_entries);
    ASSERT_TRUE(timeline.m_error.empty()) << timeline.m_error;

    // At the song's own tempo the Makefile gets what --us-per-entry prints,
    // fraction and all, as a Makefile of the user's would pass it on.
    std::string usArgument = std::to_string(c.m_usPerEntry);
    if (!c.m_usPerEntry) {
        const CCommandResult printed =
            RunCommand(Quoted(TALLISK_CONVERT_PATH) + " --us-per-entry " + Quoted(midi) + " 2>/dev/null");
        ASSERT_EQ(printed.m_status, 0) << printed.m_output;
        // The value goes unquoted into the make command, where a line break would end the command
        // early.
        usArgument = printed.m_output.substr(0, printed.m_output.find('\n'));
    }
    // Follows the Makefile's rounding: 123456.75 becomes 123457. Left unrounded, the expected end
    // would come 0.25 us too early for each entry of the song.
    const double usPerEntry = std::round(std::stod(usArgument));
    std::string make = "make -s -C " + Quoted(std::string(TALLISK_SOURCE_DIR) + "/players/avr") +
                       " MARK=1 SONG=" + Quoted(dir / "song.c") + " OUT=" + Quoted(dir / "out");
    // HEADER= takes the place of US_PER_ENTRY=, but the expected time still comes from usArgument.
    // A row with m_header must therefore leave m_usPerEntry at 0, so that both follow the song's
    // own tempo.
    make += c.m_header ? " HEADER=" + Quoted(dir / "song.h") : " US_PER_ENTRY=" + usArgument;
    make += c.m_tracks.empty() ? " TRACK=0" : " TRACKS=" + Join(c.m_tracks);
    if (!prefix.empty())
        make += " PREFIX=" + prefix;
    if (c.m_entries)
        make += " ENTRIES=" + std::to_string(*c.m_entries);
    // Tests whether a value is given, not whether it is nonzero: LOOPS=0 has to reach make.
    if (c.m_loops)
        make += " LOOPS=" + std::to_string(*c.m_loops);
    const CCommandResult built = RunCommand(make);
    ASSERT_EQ(built.m_status, 0) << make << "\n" << built.m_output;

    // Simulated time: 160 entries of 20000 us give 3.2 s, plus half a second in which the firmware
    // can finish and stop by itself. Without the margin the trace could end in a timeout.
    const double seconds = static_cast<double>(timeline.m_entries) * usPerEntry / 1e6 + 0.5;
    const CAvrTrace trace = TraceFirmware(dir / "out/tallisk-player.elf", seconds);
    ASSERT_TRUE(trace.m_error.empty()) << trace.m_error;
    CheckVoices(trace, timeline, usPerEntry, kAvrPlayerTiming);
}

// GoogleTest accepts only letters, digits and underscores in these names, and each must be unique,
// so every m_name is bound by that too.
INSTANTIATE_TEST_SUITE_P(Songs, AvrPlayerTest, ::testing::ValuesIn(Cases()),
                         [](const auto& row) { return std::string(row.param.m_name); });

// The generated files are what their cases claim.
TEST(AvrPlayerSongs, FixturesHoldWhatTheyClaim)
{
    CTempDir dir;
    TestSongs::Write(dir / "keys.mid", TestSongs::EveryKey(20000));
    std::vector<int> keys = ParseArrays(ConvertText(dir / "keys.mid"))[0];
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    ASSERT_EQ(keys.size(), 128u) << "every key from 1 to 127, and silence";
    // 128 different integers with 0 as the smallest and 127 as the largest can only be 0 to 127
    // without a gap.
    EXPECT_EQ(keys.front(), 0);
    EXPECT_EQ(keys.back(), 127);

    TestSongs::Write(dir / "limit.mid", TestSongs::PastTheTextLimit());
    const CCommandResult report =
        RunCommand(Quoted(TALLISK_CONVERT_PATH) + " --report=json -o /dev/null " + Quoted(dir / "limit.mid"));
    ASSERT_EQ(report.m_status, 0) << report.m_output;
    EXPECT_NE(report.m_output.find(R"("text_limit": {"reached": true)"), std::string::npos) << report.m_output;
    const std::map<int, std::vector<int>> arrays = ParseArrays(ConvertText(dir / "limit.mid"));
    ASSERT_EQ(arrays.size(), 1u) << "the second track is left out";
    // Even at one byte an entry this exceeds 2048 bytes, so the row that plays this song has to
    // use --progmem.
    EXPECT_GT(arrays.begin()->second.size(), 2048u) << "more entries than the RAM holds";

    // Loop lines on the first two arrays only, and arrays of three lengths.
    TestSongs::Write(dir / "looped.mid", TestSongs::ThreeLooped());
    const std::string looped = ConvertText(dir / "looped.mid", {"--loop"});
    EXPECT_NE(looped.find("const int TrackLoop0[]={4,12};"), std::string::npos) << looped;
    EXPECT_NE(looped.find("const int TrackLoop1[]={4,12};"), std::string::npos) << looped;
    EXPECT_EQ(looped.find("TrackLoop2"), std::string::npos) << looped;
    const std::map<int, std::vector<int>> three = ParseArrays(looped);
    ASSERT_EQ(three.size(), 3u);
    // Strictly falling lengths make the voices end at different entries when played without loops,
    // so the shorter ones must fall silent while another still plays.
    EXPECT_GT(three.at(0).size(), three.at(1).size());
    EXPECT_GT(three.at(1).size(), three.at(2).size());
}

// The player's own refusals, beyond those of song.mk; nothing is left behind.
TEST(AvrPlayerMakefile, RefusesWhatItCannotBuild)
{
    TALLISK_NEED_PROGRAM("avr-gcc", "gcc-avr");
    TALLISK_NEED_PROGRAM("make", "make");
    CTempDir dir;
    WriteFileBytes(dir / "song.c", ConvertText(Example("duet.mid")));
    // One array in RAM of more than the chip's 2 KB.
    std::string large = "const char Track0[]={\r\n 0x3C";
    // One value is already in the text, so starting at 1 gives 2100 in all, the number in
    // TrackLength0. At one byte each they exceed the chip's 2048 bytes.
    for (int i = 1; i < 2100; ++i)
        large += ",0x3C";
    WriteFileBytes(dir / "large.c", large + " };\r\nconst int TrackLength0[]={2100};\r\n\r\n");
    const std::string base =
        "make -s -C " + Quoted(std::string(TALLISK_SOURCE_DIR) + "/players/avr") + " OUT=" + Quoted(dir / "out");
    const std::string song = " SONG=" + Quoted(dir / "song.c");
    // The tempo rows sit near the limits. 99.4 rounds to 99, one short of 100. 2097151 us is the
    // last whole microsecond before 65536 ticks of 32 us (512 cycles at 16 MHz), and 2200000 us
    // would be 68750 ticks.
    const struct
    {
        const char* name;
        std::string args;
        const char* message;
    } rows[] = {
        {"five voices", song + " TRACKS=0,1,0,1,0", "at most 4"},
        {"no such track", song + " TRACK=5", "Track5"},
        {"loops without loop lines", song + " TRACKS=0,1 LOOPS=2", "no loop line"},
        {"a tempo below 100 us once rounded", song + " US_PER_ENTRY=99.4", "at least 100"},
        {"a tempo beyond the tick counter", song + " US_PER_ENTRY=2200000", "at most 2097151"},
        {"MARK neither 0 nor 1", song + " MARK=2", "MARK must be 0 or 1"},
        {"arrays in RAM past its 2 KB", " SONG=" + Quoted(dir / "large.c"),
         "do not fit in the ATmega328P's 2 KB of RAM: convert with tallisk-convert --progmem"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CCommandResult r = RunCommand(base + row.args);
        EXPECT_NE(r.m_status, 0);
        // A nonzero status alone could come from any failure, such as a missing file; the message
        // shows that make refused for the row's reason.
        EXPECT_NE(r.m_output.find(row.message), std::string::npos) << r.m_output;
        EXPECT_FALSE(std::filesystem::exists(dir / "out/tallisk-player.elf"));
    }
}
} // namespace

namespace
{
// Spaces and quotes in SONG and OUT, and a build from an installed tree (the
// players' folder alone), which writes beside the user and never into it.
TEST(AvrPlayerMakefile, BuildsFromAwkwardPathsAndAnInstalledTree)
{
    TALLISK_NEED_PROGRAM("avr-gcc", "gcc-avr");
    TALLISK_NEED_PROGRAM("make", "make");
    if (std::string(TALLISK_AVR_TRACE_PATH).empty())
        GTEST_SKIP() << "needs libsimavr from the Debian package libsimavr-dev";
    CTempDir dir;
    const std::filesystem::path home = dir.Path() / "it's a \"home\" #2";
    std::filesystem::create_directories(home);
    const std::string song = (home / "my song's.c").string();
    WriteFileBytes(song, ConvertText(Example("duet.mid")));

    const std::string players = std::string(TALLISK_SOURCE_DIR) + "/players";
    // Four entries keep the song short enough to end within the 2 s allowed below. Only the
    // verdict is checked, since without MARK=1 no toggles on PB0 show where the entries begin.
    CCommandResult r = RunCommand("make -s -C " + Quoted(players + "/avr") + " SONG=" + Quoted(song) +
                                  " TRACKS=0,1 ENTRIES=4 OUT=" + Quoted((home / "out dir").string()));
    ASSERT_EQ(r.m_status, 0) << r.m_output;
    EXPECT_EQ(TraceFirmware((home / "out dir/tallisk-player.elf").string(), 2).m_verdict, "done");

    const std::filesystem::path tree = dir.Path() / "usr/share/tallisk/players";
    std::filesystem::create_directories(tree);
    for (const char* name : {"song.mk", "song.awk", "notegen.c"})
        std::filesystem::copy_file(players + "/" + name, tree / name);
    // Without the recursive option this copies the files directly in avr and no subfolders. The
    // parent folder must exist already, hence create_directories above.
    std::filesystem::copy(players + "/avr", tree / "avr");
    // Sorted because find lists names in whatever order the directory gives them, and the two
    // listings are compared as text.
    const std::string listing = "find " + Quoted(dir.Path().string() + "/usr") + " | sort";
    const std::string before = RunCommand(listing).m_output;
    // No OUT= is given: the build has to land in tallisk-player under the folder that make was
    // called from, although -C moves make into the tree.
    r = RunCommand("cd " + Quoted(home.string()) + " && make -s -C " + Quoted((tree / "avr").string()) +
                   " SONG=" + Quoted(song) + " TRACK=1");
    ASSERT_EQ(r.m_status, 0) << r.m_output;
    const CAvrTrace trace = TraceFirmware((home / "tallisk-player/tallisk-player.elf").string(), 6);
    EXPECT_EQ(trace.m_verdict, "done") << trace.m_error;
    EXPECT_EQ(RunCommand(listing).m_output, before) << "written into the installed tree";
}
} // namespace
