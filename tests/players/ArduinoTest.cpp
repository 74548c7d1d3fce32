// The Arduino library (players/arduino/TalliskPlayer), built with
// arduino-builder for an Uno and run in simavr: its examples, whose
// TalliskVoices plays every array together on its own timer, and the simple
// TalliskPlayer, whose tone() drives pin 9 (PB1) from Timer2's interrupt, so
// that its precision is tone()'s own: the frequency is rounded to whole hertz
// and Timer2 divides the clock in 8 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/players/AvrCheck.h"
#include "tests/players/PlayerTestSupport.h"
#include "tests/players/TestSongs.h"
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

// A sketch that plays the arrays of its song.h one after another with
// TalliskPlayer, on pin 9.
const char* const kOneAfterAnother = R"(#include <TalliskPlayer.h>
#include "song.h"
const TalliskTrack kTracks[] = {SONG_TRACKS};
TalliskPlayer player(9);
void setup() { player.play(kTracks, sizeof kTracks / sizeof kTracks[0], SONG_US_PER_ENTRY); }
void loop() {}
)";

const std::string kLibrary = std::string(TALLISK_SOURCE_DIR) + "/players/arduino";

// Builds dir/SKETCH/SKETCH.ino for an Uno into dir/build, with these extra
// compiler flags; returns the build's output on failure.
std::string BuildSketch(const CTempDir& dir, const std::string& sketch, const std::string& flags = {})
{
    std::filesystem::create_directory(dir.Path() / "build");
    const std::string build =
        "arduino-builder -hardware /usr/share/arduino/hardware -hardware /usr/share/arduino-builder"
        " -tools /usr/bin -fqbn arduino:avr:uno " +
        Quoted("-prefs=compiler.cpp.extra_flags=-DDECIMAL_DIG=9" + flags) + " -libraries " + Quoted(kLibrary) +
        " -build-path " + Quoted(dir / "build") + " " + Quoted(dir / (sketch + "/" + sketch + ".ino"));
    const CCommandResult built = RunCommand(build);
    return built.m_status == 0 ? std::string() : build + "\n" + built.m_output;
}

#define TALLISK_NEED_ARDUINO()                                                                                         \
    do {                                                                                                               \
        TALLISK_NEED_PROGRAM("arduino-builder", "arduino-builder");                                                    \
        TALLISK_NEED_PROGRAM("arduino-ctags", "arduino-ctags");                                                        \
        TALLISK_NEED_PROGRAM("avr-gcc", "gcc-avr");                                                                    \
        if (!std::filesystem::exists("/usr/share/arduino/hardware/arduino/avr/cores/arduino/Tone.cpp"))                \
            GTEST_SKIP() << "needs the Arduino core from the Debian package arduino-core-avr";                         \
        if (std::string(TALLISK_AVR_TRACE_PATH).empty())                                                               \
            GTEST_SKIP() << "needs libsimavr from the Debian package libsimavr-dev";                                   \
    } while (false)

class ArduinoSketchTest : public ::testing::TestWithParam<CSketchCase>
{};

TEST_P(ArduinoSketchTest, PlaysTheSongWithTone)
{
    TALLISK_NEED_ARDUINO();
    const CSketchCase& c = GetParam();
    const std::string midi = std::string(TALLISK_SOURCE_DIR) + "/examples/" + c.m_midi;
    CTempDir dir;

    // The sketch with this song in its song.h, at the song's tempo.
    std::filesystem::create_directory(dir.Path() / "PlaySong");
    WriteFileBytes(dir / "PlaySong/PlaySong.ino", kOneAfterAnother);
    const std::string text = ConvertText(midi);
    const std::uint32_t usPerEntry = UsPerEntry(midi);
    std::string song = c.m_progmem ? ConvertText(midi, {"--progmem"}) : text;
    song += "#define SONG_US_PER_ENTRY " + std::to_string(usPerEntry) + "UL\r\n#define SONG_TRACKS ";
    for (const int t : c.m_tracks)
        song += std::string(c.m_progmem ? "TALLISK_TRACK_P" : "TALLISK_TRACK") + "(Track" + std::to_string(t) + "), ";
    WriteFileBytes(dir / "PlaySong/song.h", song + "\r\n");

    const std::string failed = BuildSketch(dir, "PlaySong");
    ASSERT_TRUE(failed.empty()) << failed;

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

// The examples, built with TALLISK_MARK (pin 8 toggles at every entry start)
// and checked voice by voice and entry by entry as players/avr is.
struct CExampleCase
{
    const char* m_name;
    const char* m_sketch;           // PlaySong or PlayHeaderSong
    MidiBuilder::Bytes (*m_make)(); // the song; none: the example's own
    const char* m_midi;             // or a file of a Debian package
    std::vector<std::string> m_options;
    std::vector<int> m_tracks; // PlaySong's SONG_TRACKS
    std::optional<int> m_loops;
    std::optional<int> m_entries;
};

void PrintTo(const CExampleCase& c, std::ostream* os)
{
    *os << c.m_name;
}

const char* const kRealSong = "/usr/share/games/openttd/baseset/openmsx/city_blues_redfarn.mid";

std::vector<CExampleCase> ExampleCases()
{
    return {
        {"play_song_as_shipped", "PlaySong", nullptr, nullptr, {}, {0, 1}, {}, {}},
        {"play_song_real_four_voices_progmem_first_160",
         "PlaySong",
         nullptr,
         kRealSong,
         {"--progmem"},
         {0, 1, 2, 3},
         {},
         160},
        {"play_song_three_looped_twice_progmem",
         "PlaySong",
         TestSongs::ThreeLooped,
         nullptr,
         {"--loop", "--progmem"},
         {0, 1, 2},
         2,
         {}},
        {"play_song_four_voices_ram_prefix",
         "PlaySong",
         TestSongs::FourApart,
         nullptr,
         {"--prefix", "tune_"},
         {2, 0, 3, 1},
         {},
         {}},
        {"play_header_song_as_shipped", "PlayHeaderSong", nullptr, nullptr, {}, {}, {}, {}},
        {"play_header_song_of_the_users",
         "PlayHeaderSong",
         TestSongs::ThreeLooped,
         nullptr,
         {"--loop", "--progmem"},
         {},
         {},
         {}},
    };
}

class ArduinoExampleTest : public ::testing::TestWithParam<CExampleCase>
{};

// The text, the tracks and the entry time of a PlaySong case, in its song.h.
void WritePlaySong(const CTempDir& dir, const CExampleCase& c, const std::string& text, const std::string& prefix,
                   std::uint32_t usPerEntry)
{
    const bool flash = std::find(c.m_options.begin(), c.m_options.end(), "--progmem") != c.m_options.end();
    std::string song = text + "#define SONG_US_PER_ENTRY " + std::to_string(usPerEntry) + "UL\n#define SONG_TRACKS";
    for (const int t : c.m_tracks) {
        const std::string n = std::to_string(t);
        const bool loops = c.m_loops && text.find(prefix + "TrackLoop" + n + "[]") != std::string::npos;
        song += std::string(" TALLISK_TRACK") + (flash ? "_P" : "") + (loops ? "_LOOP(" : "(") + prefix + "Track" + n +
                (loops ? ", " + prefix + "TrackLoop" + n : "") + "),";
    }
    song += "\n";
    if (c.m_loops)
        song += "#define SONG_LOOPS " + std::to_string(*c.m_loops) + "\n";
    if (c.m_entries)
        song += "#define SONG_ENTRIES " + std::to_string(*c.m_entries) + "UL\n";
    WriteFileBytes(dir / "PlaySong/song.h", song);
}

TEST_P(ArduinoExampleTest, PlaysEveryVoiceAtItsPitchOnOneClock)
{
    TALLISK_NEED_ARDUINO();
    const CExampleCase& c = GetParam();
    CTempDir dir;
    const std::string sketch = c.m_sketch;
    std::filesystem::copy(kLibrary + "/TalliskPlayer/examples/" + sketch, dir.Path() / sketch);

    std::string midi = c.m_midi ? c.m_midi : std::string(TALLISK_SOURCE_DIR) + "/examples/duet.mid";
    if (c.m_make) {
        midi = dir / "song.mid";
        TestSongs::Write(midi, c.m_make());
    }
    if (!std::filesystem::exists(midi))
        GTEST_SKIP() << "needs " << midi << " from the Debian package openttd-openmsx";
    const auto named = std::find(c.m_options.begin(), c.m_options.end(), "--prefix");
    const std::string prefix = named == c.m_options.end() ? "" : *std::next(named);
    const std::uint32_t usPerEntry = UsPerEntry(midi);
    std::vector<int> tracks = c.m_tracks;
    std::optional<int> loops = c.m_loops;
    std::string text;
    if (sketch == "PlaySong") {
        text = ConvertText(midi, c.m_options);
        if (c.m_make || c.m_midi)
            WritePlaySong(dir, c, text, prefix, usPerEntry);
        else
            text = ReadFileBytes(dir / "PlaySong/song.h");
    } else {
        // The header example: the user's song replaces song.h and song.c,
        // and one include line changes.
        if (c.m_make) {
            std::filesystem::remove(dir.Path() / sketch / "song.h");
            std::filesystem::remove(dir.Path() / sketch / "song.c");
            std::vector<std::string> options = c.m_options;
            options.insert(options.end(), {"--header", dir / (sketch + "/mysong.h")});
            WriteFileBytes(dir / (sketch + "/mysong.c"), ConvertText(midi, options));
            std::string ino = ReadFileBytes(dir / (sketch + "/" + sketch + ".ino"));
            const std::size_t at = ino.find("#include \"song.h\"");
            ASSERT_NE(at, std::string::npos);
            ino.replace(at, 18, "#include \"mysong.h\"");
            WriteFileBytes(dir / (sketch + "/" + sketch + ".ino"), ino);
        }
        text = ReadFileBytes(dir / (sketch + (c.m_make ? "/mysong.c" : "/song.c")));
        for (const auto& [n, keys] : ParseArrays(text, prefix))
            tracks.push_back(n);
        loops = 2; // the example's
    }
    const CSongTimeline timeline = Timeline(text, prefix, tracks, loops, c.m_entries);
    ASSERT_TRUE(timeline.m_error.empty()) << timeline.m_error;

    const std::string failed = BuildSketch(dir, sketch, " -DTALLISK_MARK");
    ASSERT_TRUE(failed.empty()) << failed;
    const CAvrTrace trace = TraceFirmware(dir / ("build/" + sketch + ".ino.elf"),
                                          static_cast<double>(timeline.m_entries) * usPerEntry / 1e6 + 0.5);
    ASSERT_TRUE(trace.m_error.empty()) << trace.m_error;
    CheckVoices(trace, timeline, usPerEntry, kArduinoTiming);
}

INSTANTIATE_TEST_SUITE_P(Examples, ArduinoExampleTest, ::testing::ValuesIn(ExampleCases()),
                         [](const auto& row) { return std::string(row.param.m_name); });
} // namespace

namespace
{
// stop() silences every voice at once, pins low, and isPlaying() turns
// false; the sketch then sleeps, which ends the run.
const char* const kStopsHalfWay = R"(#include <TalliskPlayer.h>
#include <avr/sleep.h>
#include "song.h"
const TalliskTrack kTracks[] = {TALLISK_TRACK(Track0), TALLISK_TRACK(Track1)};
const uint8_t kPins[] = {9, 10};
TalliskVoices voices;
void setup() { voices.begin(kTracks, 2, kPins, 125000UL); }
void loop()
{
    voices.update();
    if (voices.isPlaying() && millis() >= 2000)
        voices.stop();
    if (!voices.isPlaying()) {
        noInterrupts();
        sleep_enable();
        sleep_cpu();
    }
}
)";

TEST(ArduinoVoices, StopSilencesEveryVoice)
{
    TALLISK_NEED_ARDUINO();
    CTempDir dir;
    std::filesystem::create_directory(dir.Path() / "Stop");
    WriteFileBytes(dir / "Stop/Stop.ino", kStopsHalfWay);
    WriteFileBytes(dir / "Stop/song.h", ConvertText(std::string(TALLISK_SOURCE_DIR) + "/examples/duet.mid"));
    const std::string failed = BuildSketch(dir, "Stop");
    ASSERT_TRUE(failed.empty()) << failed;
    const CAvrTrace trace = TraceFirmware(dir / "build/Stop.ino.elf", 10);
    ASSERT_EQ(trace.m_verdict, "done") << trace.m_error;
    // The song lasts 4.5 s; it stops at 2 s (millis() counts a little slow).
    const double stopped = static_cast<double>(trace.m_endCycle) / 16e6;
    EXPECT_GT(stopped, 2.0);
    EXPECT_LT(stopped, 2.2);
    for (int pin = 1; pin <= 2; ++pin) {
        SCOPED_TRACE("PB" + std::to_string(pin));
        ASSERT_GT(trace.m_pins[pin].size(), 100u) << "it played before the stop";
        EXPECT_LT(static_cast<double>(trace.m_pins[pin].back().m_cycle) / 16e6, stopped);
        EXPECT_EQ(trace.m_pins[pin].back().m_level, 0) << "not low after the stop";
    }
}
} // namespace
