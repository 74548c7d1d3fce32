// The Arduino library (players/arduino/TalliskPlayer): its example sketch,
// built with arduino-builder for an Uno and run in simavr. tone() drives pin 9
// (PB1) from Timer2's interrupt, so its precision is tone()'s own: the
// frequency is rounded to whole hertz and Timer2 divides the clock in 8 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/players/PlayerTestSupport.h"
#include "tests/support/TestFiles.h"

namespace
{
// Cycles between two toggles for tone(pin, hz) on Timer2, computed as the
// Arduino core's Tone.cpp computes its prescaler and compare value.
double ToneHalfPeriod(unsigned hz)
{
    const unsigned long fcpu = 16000000UL;
    static const unsigned prescalers[] = {1, 8, 32, 64, 128, 256, 1024};
    unsigned long ocr = 0;
    unsigned prescaler = 1;
    for (const unsigned p : prescalers) {
        prescaler = p;
        ocr = fcpu / hz / 2 / p - 1;
        if (ocr <= 255)
            break;
    }
    return static_cast<double>((ocr + 1) * prescaler);
}

// The library's frequency for a key, as its table gives it: rounded to whole
// hertz, keys below 31 Hz an octave or two up.
unsigned ToneHz(int key)
{
    if (key <= 0 || key > 127)
        return 0;
    while (KeyHz(key) + 0.5 < 31)
        key += 12;
    return static_cast<unsigned>(KeyHz(key) + 0.5);
}

struct CSketchCase
{
    const char* m_name;
    const char* m_midi;
    std::vector<int> m_tracks; // played one after another
    bool m_progmem;
};

void PrintTo(const CSketchCase& c, std::ostream* os)
{
    *os << c.m_name;
}

class ArduinoSketchTest : public ::testing::TestWithParam<CSketchCase>
{};

TEST_P(ArduinoSketchTest, PlaysTheSongWithTone)
{
    TALLISK_NEED_PROGRAM("arduino-builder", "arduino-builder");
    TALLISK_NEED_PROGRAM("arduino-ctags", "arduino-ctags");
    TALLISK_NEED_PROGRAM("avr-gcc", "gcc-avr");
    if (!std::filesystem::exists("/usr/share/arduino/hardware/arduino/avr/cores/arduino/Tone.cpp"))
        GTEST_SKIP() << "needs the Arduino core from the Debian package arduino-core-avr";
    if (std::string(TALLISK_AVR_TRACE_PATH).empty())
        GTEST_SKIP() << "needs libsimavr from the Debian package libsimavr-dev";
    const CSketchCase& c = GetParam();
    const std::string midi = std::string(TALLISK_SOURCE_DIR) + "/examples/" + c.m_midi;
    CTempDir dir;

    // The example sketch with this song in its song.h, at the song's tempo.
    const std::string library = std::string(TALLISK_SOURCE_DIR) + "/players/arduino";
    std::filesystem::copy(library + "/TalliskPlayer/examples/PlaySong", dir.Path() / "PlaySong");
    const std::string text = ConvertText(midi);
    const std::uint32_t usPerEntry = UsPerEntry(midi);
    std::string song = c.m_progmem ? ConvertText(midi, {"--progmem"}) : text;
    song += "#define SONG_US_PER_ENTRY " + std::to_string(usPerEntry) + "UL\r\n#define SONG_TRACKS ";
    for (const int t : c.m_tracks)
        song += std::string(c.m_progmem ? "TALLISK_TRACK_P" : "TALLISK_TRACK") + "(Track" + std::to_string(t) + "), ";
    WriteFileBytes(dir / "PlaySong/song.h", song + "\r\n");

    std::filesystem::create_directory(dir.Path() / "build");
    const std::string build =
        "arduino-builder -hardware /usr/share/arduino/hardware -hardware /usr/share/arduino-builder"
        " -tools /usr/bin -fqbn arduino:avr:uno '-prefs=compiler.cpp.extra_flags=-DDECIMAL_DIG=9'"
        " -libraries " +
        Quoted(library) + " -build-path " + Quoted(dir / "build") + " " + Quoted(dir / "PlaySong/PlaySong.ino");
    const CCommandResult built = RunCommand(build);
    ASSERT_EQ(built.m_status, 0) << build << "\n" << built.m_output;

    // The entries one after another, and where each array starts.
    const std::map<int, std::vector<int>> arrays = ParseArrays(text);
    struct CRun
    {
        std::size_t m_first, m_end; // entries
        unsigned m_hz;
    };
    std::vector<CRun> runs;
    std::size_t entries = 0;
    for (const int t : c.m_tracks) {
        const std::vector<int>& keys = arrays.at(t);
        for (std::size_t i = 0; i < keys.size();) {
            std::size_t j = i;
            while (j < keys.size() && ToneHz(keys[j]) == ToneHz(keys[i]))
                ++j;
            runs.push_back({entries + i, entries + j, ToneHz(keys[i])});
            i = j;
        }
        entries += keys.size();
    }
    const double entryCycles = usPerEntry * kCyclesPerUs;
    const CAvrTrace trace =
        TraceFirmware(dir / "build/PlaySong.ino.elf", static_cast<double>(entries) * usPerEntry / 1e6 + 0.5);
    ASSERT_TRUE(trace.m_error.empty()) << trace.m_error;

    std::vector<std::uint64_t> toggles;
    for (std::size_t i = 1; i < trace.m_pins[1].size(); ++i)
        toggles.push_back(trace.m_pins[1][i].m_cycle);
    auto togglesIn = [&](double from, double to) {
        std::vector<std::uint64_t> in;
        for (const std::uint64_t t : toggles)
            if (static_cast<double>(t) >= from && static_cast<double>(t) < to)
                in.push_back(t);
        return in;
    };
    // The song's start: the first toggle of the first tone, one half period in.
    const auto sounding = std::find_if(runs.begin(), runs.end(), [](const CRun& r) { return r.m_hz != 0; });
    ASSERT_NE(sounding, runs.end());
    ASSERT_FALSE(toggles.empty()) << "no sound at all";
    const double start = static_cast<double>(toggles.front()) - ToneHalfPeriod(sounding->m_hz) -
                         static_cast<double>(sounding->m_first) * entryCycles;
    // Entries are timed with micros() in a loop: 1 % of an entry.
    const double slack = 0.01 * entryCycles;
    for (const CRun& run : runs) {
        SCOPED_TRACE("entries " + std::to_string(run.m_first) + " to " + std::to_string(run.m_end - 1) + ", " +
                     std::to_string(run.m_hz) + " Hz");
        const double from = start + static_cast<double>(run.m_first) * entryCycles;
        const double to = start + static_cast<double>(run.m_end) * entryCycles;
        if (run.m_hz == 0) {
            EXPECT_TRUE(togglesIn(from + slack, to - slack).empty()) << "sound in silence";
            EXPECT_EQ(LevelAt(trace.m_pins[1], static_cast<std::uint64_t>((from + to) / 2)), 0);
            continue;
        }
        const double half = ToneHalfPeriod(run.m_hz);
        const std::vector<std::uint64_t> in = togglesIn(from + slack, to + slack);
        ASSERT_GE(in.size(), 3u);
        // The tone starts with its entry, and keeps tone()'s pitch throughout:
        // single half periods wobble by the other interrupts (millis()).
        EXPECT_NEAR(static_cast<double>(in.front()), from + half, slack + half) << "the tone starts late or early";
        const double measured = static_cast<double>(in.back() - in.front()) / static_cast<double>(in.size() - 1);
        EXPECT_NEAR(measured / half, 1.0, 0.002) << "half period in cycles: " << measured;
        EXPECT_NEAR(static_cast<double>(in.size()), (to - from) / half, 2 + 2 * slack / half) << "toggles";
        // tone()'s own error against the key's frequency.
        EXPECT_NEAR(8e6 / half / run.m_hz, 1.0, 0.01);
    }
    const double end = start + static_cast<double>(entries) * entryCycles;
    EXPECT_TRUE(togglesIn(end + slack, 1e18).empty()) << "sound after the song";
    EXPECT_EQ(LevelAt(trace.m_pins[1], trace.m_endCycle), 0);
}

INSTANTIATE_TEST_SUITE_P(Songs, ArduinoSketchTest,
                         ::testing::Values(CSketchCase{"melody", "melody.mid", {0}, false},
                                           CSketchCase{"duet_both_arrays_progmem", "duet.mid", {0, 1}, true}),
                         [](const auto& row) { return std::string(row.param.m_name); });
} // namespace
