// The ATmega328P player (players/avr), built with its Makefile and run in
// simavr. The firmware is built with MARK=1, so PB0 toggles at every entry
// start and the trace shows where each entry begins and ends; PB1 is the tone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "tests/players/PlayerTestSupport.h"
#include "tests/players/TestSongs.h"
#include "tests/support/TestFiles.h"

namespace
{
struct CAvrCase
{
    const char* m_name;
    std::string m_midi;             // a file of examples/ or a generated one
    MidiBuilder::Bytes (*m_make)(); // generates the file when m_midi is empty
    int m_track;
    std::uint32_t m_usPerEntry; // 0: the song's own tempo
    std::optional<int> m_entries;
    std::vector<std::string> m_options; // tallisk-convert's for the song: {"--progmem"}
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

std::vector<CAvrCase> Cases()
{
    return {
        {"melody_at_its_tempo", Example("melody.mid"), nullptr, 0, 0, {}, {}},
        {"fraction_of_a_microsecond_per_entry", {}, FractionalEntry, 0, 0, {}, {}},
        {"duet_track0_progmem", Example("duet.mid"), nullptr, 0, 20000, {}, {"--progmem"}},
        {"duet_track1_prefix", Example("duet.mid"), nullptr, 1, 20000, {}, {"--prefix", "song_"}},
        {"duet_track1_progmem_prefix", Example("duet.mid"), nullptr, 1, 20000, {}, {"--progmem", "--prefix", "song_"}},
        {"duet_track0_progmem_uint8_t", Example("duet.mid"), nullptr, 0, 20000, {}, {"--progmem", "--type", "uint8_t"}},
        {"every_key_1_to_127", {}, EveryKey20ms, 0, 20000, {}, {}},
        {"rests_and_repeats", {}, TestSongs::RestsAndRepeats, 0, 20000, {}, {}},
        {"rests_and_repeats_odd_entry", {}, TestSongs::RestsAndRepeats, 0, 12345, {}, {"--progmem"}},
        // ENTRIES beyond the array's end plays the whole array.
        {"rests_and_repeats_entries_past_the_end", {}, TestSongs::RestsAndRepeats, 0, 20000, 1000, {}},
        // 12,000 entries, too many for the RAM: in flash, and played in part.
        {"text_limit_progmem_first_300", {}, TestSongs::PastTheTextLimit, 0, 20000, 300, {"--progmem"}},
        {"empty_array_division_0", {}, TestSongs::DivisionZero, 0, 20000, {}, {}},
        {"real_song_progmem_first_200", kRealSong, nullptr, 2, 20000, 200, {"--progmem"}},
    };
}

void PrintTo(const CAvrCase& c, std::ostream* os)
{
    *os << c.m_name;
}

class AvrPlayerTest : public ::testing::TestWithParam<CAvrCase>
{};

// Checks the trace entry by entry against the keys.
void CheckTrace(const CAvrTrace& trace, const std::vector<int>& keys, std::uint32_t usPerEntry)
{
    ASSERT_EQ(trace.m_verdict, "done") << "the firmware did not stop by itself at cycle " << trace.m_endCycle;
    // The first PB0 event is its level when set to an output; every later one
    // is a toggle: the start of an entry, and the last one the end of the last.
    ASSERT_FALSE(trace.m_b0.empty());
    std::vector<std::uint64_t> starts;
    for (std::size_t i = 1; i < trace.m_b0.size(); ++i)
        starts.push_back(trace.m_b0[i].m_cycle);
    ASSERT_EQ(starts.size(), keys.size() + 1) << "entries played";

    const double entryCycles = usPerEntry * kCyclesPerUs;
    // Time the player takes from an entry's start (the marker) to the new
    // tone, in the timer interrupt; the tone's changes in it are the switch.
    const std::uint64_t settle = 400;
    std::vector<std::uint64_t> toggles; // PB1's changes after it became an output
    for (std::size_t i = 1; i < trace.m_b1.size(); ++i)
        toggles.push_back(trace.m_b1[i].m_cycle);
    auto togglesIn = [&](std::uint64_t from, std::uint64_t to) {
        std::vector<std::uint64_t> in;
        for (auto it = std::lower_bound(toggles.begin(), toggles.end(), from); it != toggles.end() && *it < to; ++it)
            in.push_back(*it);
        return in;
    };

    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i) + ", key " + std::to_string(keys[i]));
        const double cycles = static_cast<double>(starts[i + 1] - starts[i]);
        EXPECT_NEAR(cycles / entryCycles, 1.0, 0.01) << "entry length in cycles: " << cycles;
    }
    for (std::size_t first = 0; first < keys.size();) {
        std::size_t end = first;
        while (end < keys.size() && keys[end] == keys[first])
            ++end;
        const int key = keys[first] > 127 ? 0 : keys[first];
        SCOPED_TRACE("entries " + std::to_string(first) + " to " + std::to_string(end - 1) + ", key " +
                     std::to_string(key));
        const std::uint64_t from = starts[first], to = starts[end];
        if (key == 0) {
            EXPECT_TRUE(togglesIn(from + settle, to).empty()) << "sound in a silent entry";
            EXPECT_EQ(LevelAt(trace.m_b1, from + settle), 0) << "the pin is not low in silence";
        } else {
            const double half = 8e6 / KeyHz(key); // cycles between two toggles
            // The toggles from the new tone's start to the run's end. Every
            // half period between them is measured, across entry boundaries
            // too: a timer started over at an entry would show here.
            const std::vector<std::uint64_t> run = togglesIn(from + settle, to);
            if (static_cast<double>(to - from) > 3 * half) {
                ASSERT_GE(run.size(), 2u) << "too few toggles to measure";
            }
            for (std::size_t t = 1; t < run.size(); ++t)
                ASSERT_NEAR(static_cast<double>(run[t] - run[t - 1]) / half, 1.0, 0.005)
                    << "half period at cycle " << run[t];
            // And the tone lasts the whole of every entry.
            for (std::size_t e = first; e < end; ++e) {
                const double expected = static_cast<double>(starts[e + 1] - starts[e]) / half;
                const double got = static_cast<double>(togglesIn(starts[e], starts[e + 1]).size());
                EXPECT_NEAR(got, expected, 1.5) << "toggles in entry " << e;
            }
        }
        first = end;
    }
    // After the last entry: silent, low and stopped.
    EXPECT_TRUE(togglesIn(starts.back() + settle, UINT64_MAX).empty()) << "sound after the last entry";
    EXPECT_EQ(LevelAt(trace.m_b1, trace.m_endCycle), 0);
    EXPECT_LT(trace.m_endCycle - starts.back(), 100 * kCyclesPerUs) << "the firmware ran on after the last entry";
}

TEST_P(AvrPlayerTest, PlaysEveryEntryAtItsPitchAndLength)
{
    TALLISK_NEED_PROGRAM("avr-gcc", "gcc-avr");
    if (!HaveProgram("make"))
        GTEST_SKIP() << "needs make from the Debian package make";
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
    const std::string text = ConvertText(midi);
    std::map<int, std::vector<int>> arrays = ParseArrays(text);
    ASSERT_TRUE(arrays.count(c.m_track)) << text.substr(0, 300);
    std::vector<int> keys = arrays[c.m_track];
    if (c.m_entries && static_cast<std::size_t>(*c.m_entries) < keys.size())
        keys.resize(static_cast<std::size_t>(*c.m_entries));

    // The firmware plays the song in the form the options write; it must
    // play the plain text's keys all the same.
    const auto named = std::find(c.m_options.begin(), c.m_options.end(), "--prefix");
    const std::string prefix = named == c.m_options.end() ? "" : *std::next(named);
    const std::string song = c.m_options.empty() ? text : ConvertText(midi, c.m_options);
    WriteFileBytes(dir / "song.c", song);

    // At the song's own tempo the Makefile gets what --us-per-entry prints,
    // fraction and all, as a Makefile of the user's would pass it on.
    std::string usArgument = std::to_string(c.m_usPerEntry);
    if (!c.m_usPerEntry) {
        const CCommandResult printed =
            RunCommand(Quoted(TALLISK_CONVERT_PATH) + " --us-per-entry " + Quoted(midi) + " 2>/dev/null");
        ASSERT_EQ(printed.m_status, 0) << printed.m_output;
        usArgument = printed.m_output.substr(0, printed.m_output.find('\n'));
    }
    const auto usPerEntry = static_cast<std::uint32_t>(std::lround(std::stod(usArgument)));
    std::string make = "make -s -C " + Quoted(std::string(TALLISK_SOURCE_DIR) + "/players/avr") +
                       " MARK=1 SONG=" + Quoted(dir / "song.c") + " OUT=" + Quoted(dir / "out") +
                       " TRACK=" + std::to_string(c.m_track) + " US_PER_ENTRY=" + usArgument;
    if (!prefix.empty())
        make += " PREFIX=" + prefix;
    if (c.m_entries)
        make += " ENTRIES=" + std::to_string(*c.m_entries);
    const CCommandResult built = RunCommand(make);
    ASSERT_EQ(built.m_status, 0) << make << "\n" << built.m_output;

    const double seconds = static_cast<double>(keys.size()) * usPerEntry / 1e6 + 0.5;
    const CAvrTrace trace = TraceFirmware(dir / "out/tallisk-player.elf", seconds);
    ASSERT_TRUE(trace.m_error.empty()) << trace.m_error;
    CheckTrace(trace, keys, usPerEntry);
}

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
    EXPECT_EQ(keys.front(), 0);
    EXPECT_EQ(keys.back(), 127);

    TestSongs::Write(dir / "limit.mid", TestSongs::PastTheTextLimit());
    const CCommandResult report =
        RunCommand(Quoted(TALLISK_CONVERT_PATH) + " --report=json -o /dev/null " + Quoted(dir / "limit.mid"));
    ASSERT_EQ(report.m_status, 0) << report.m_output;
    EXPECT_NE(report.m_output.find(R"("text_limit": {"reached": true)"), std::string::npos) << report.m_output;
    const std::map<int, std::vector<int>> arrays = ParseArrays(ConvertText(dir / "limit.mid"));
    ASSERT_EQ(arrays.size(), 1u) << "the second track is left out";
    EXPECT_GT(arrays.begin()->second.size(), 2048u) << "more entries than the RAM holds";
}

// The Makefile's interface: what a wrong call says.
TEST(AvrPlayerMakefile, RefusesWhatItCannotBuild)
{
    TALLISK_NEED_PROGRAM("avr-gcc", "gcc-avr");
    CTempDir dir;
    WriteFileBytes(dir / "song.c", ConvertText(std::string(TALLISK_SOURCE_DIR) + "/examples/melody.mid"));
    const std::string base =
        "make -s -C " + Quoted(std::string(TALLISK_SOURCE_DIR) + "/players/avr") + " OUT=" + Quoted(dir / "out");
    const struct
    {
        const char* name;
        std::string args;
        const char* message;
    } rows[] = {
        {"no song", "", "SONG=FILE.c is missing"},
        {"missing song", " SONG=" + Quoted(dir / "none.c"), "No such file"},
        {"tempo not a number", " SONG=" + Quoted(dir / "song.c") + " US_PER_ENTRY=fast", "number of microseconds"},
        {"tempo with an exponent", " SONG=" + Quoted(dir / "song.c") + " US_PER_ENTRY=1e5", "number of microseconds"},
        {"tempo below the tick once rounded", " SONG=" + Quoted(dir / "song.c") + " US_PER_ENTRY=99.4", "at least 100"},
        {"entries not a number", " SONG=" + Quoted(dir / "song.c") + " ENTRIES=-3", "whole number"},
        {"entries below the tick", " SONG=" + Quoted(dir / "song.c") + " US_PER_ENTRY=99", "at least 100"},
        {"no such track", " SONG=" + Quoted(dir / "song.c") + " TRACK=5", "Track5"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CCommandResult r = RunCommand(base + row.args);
        EXPECT_NE(r.m_status, 0);
        EXPECT_NE(r.m_output.find(row.message), std::string::npos) << r.m_output;
        EXPECT_FALSE(std::filesystem::exists(dir / "out/tallisk-player.elf"));
    }
}
} // namespace
