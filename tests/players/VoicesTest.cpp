// The multi-voice engine (players/c/tallisk_voices.h) on the host against a
// model of the song's timeline, its two examples, and the engine compiled for
// the small targets with a song's header.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <sstream>

#include "players/c/tallisk_voices.h"
#include "tests/players/ConsoleFrames.h"
#include "tests/players/PlayerTestSupport.h"
#include "tests/players/TestSongs.h"
#include "tests/support/TestFiles.h"

namespace
{
struct CTone
{
    std::uint64_t m_tick; // the tick (or step) during which the call came
    int m_voice;
    int m_key;
    bool operator==(const CTone& o) const { return m_tick == o.m_tick && m_voice == o.m_voice && m_key == o.m_key; }
};
std::vector<CTone>* g_tones = nullptr;
std::uint64_t g_tick = 0;

void RecordTone(unsigned char voice, unsigned char key)
{
    g_tones->push_back({g_tick, voice, key});
}

struct CTrack
{
    std::vector<unsigned char> m_keys;
    unsigned long m_loopStart = 0, m_loopEnd = 0;
};

// What a voice plays, entry by entry: the entries before the loop, then the
// loop `loops` times; without a loop (or one outside the array) all of it
// once. With loops 0 the loop repeats until `limit` entries.
std::vector<int> Timeline(const CTrack& t, unsigned loops, std::size_t limit)
{
    std::vector<int> keys;
    auto key = [&](std::size_t i) { return t.m_keys[i] > 127 ? 0 : t.m_keys[i]; };
    const bool looped = t.m_loopStart < t.m_loopEnd && t.m_loopEnd <= t.m_keys.size();
    for (std::size_t i = 0; i < (looped ? t.m_loopStart : t.m_keys.size()); ++i)
        keys.push_back(key(i));
    for (unsigned pass = 0; looped && (loops == 0 ? keys.size() < limit : pass < loops); ++pass)
        for (std::size_t i = t.m_loopStart; i < t.m_loopEnd; ++i)
            keys.push_back(key(i));
    return keys;
}

struct CEngineCase
{
    const char* m_name;
    std::vector<CTrack> m_tracks;
    unsigned m_loops;
    unsigned long m_entryUs;
    unsigned m_entryFrac;
    unsigned long m_tickUs; // each tick: m_tickUs + m_tickFrac / 65536 us
    unsigned m_tickFrac;
    std::uint64_t m_ticks; // how many ticks to run (past the end)
};

void PrintTo(const CEngineCase& c, std::ostream* os)
{
    *os << c.m_name;
}

// The calls the engine must make: at tick n the entry in effect is the last
// whose exact start time is at or before n ticks' time; a voice's key is
// handed on when it differs from the one it last had.
std::vector<CTone> Expected(const CEngineCase& c, std::vector<bool>* playing)
{
    const std::size_t voices = std::min<std::size_t>(c.m_tracks.size(), TALLISK_MAX_VOICES);
    const std::uint64_t entry = static_cast<std::uint64_t>(c.m_entryUs) * 65536 + c.m_entryFrac;
    const std::uint64_t tick = static_cast<std::uint64_t>(c.m_tickUs) * 65536 + c.m_tickFrac;
    const std::size_t limit = static_cast<std::size_t>(tick * c.m_ticks / entry) + 2;
    std::vector<std::vector<int>> lines;
    std::size_t songEntries = 0;
    for (std::size_t v = 0; v < voices; ++v) {
        lines.push_back(Timeline(c.m_tracks[v], c.m_loops, limit));
        songEntries = std::max(songEntries, lines.back().size());
    }
    std::vector<CTone> tones;
    std::vector<int> sounding(voices, 0);
    for (std::uint64_t n = 0; n <= c.m_ticks; ++n) {
        const std::size_t e = static_cast<std::size_t>(tick * n / entry);
        for (std::size_t v = 0; v < voices; ++v) {
            const int key = e < lines[v].size() ? lines[v][e] : 0;
            if (key != sounding[v])
                tones.push_back({n, static_cast<int>(v), sounding[v] = key});
        }
        playing->push_back(e < songEntries);
        if (e >= songEntries)
            break;
    }
    return tones;
}

std::vector<tallisk_track> Tracks(const std::vector<CTrack>& tracks)
{
    std::vector<tallisk_track> out;
    for (const CTrack& t : tracks)
        out.push_back({t.m_keys.data(), t.m_keys.size(), t.m_loopStart, t.m_loopEnd});
    return out;
}

class VoicesEngineTest : public ::testing::TestWithParam<CEngineCase>
{};

TEST_P(VoicesEngineTest, TonesComeAtTheEntriesExactTimes)
{
    const CEngineCase& c = GetParam();
    const std::vector<tallisk_track> tracks = Tracks(c.m_tracks);
    std::vector<bool> playing;
    const std::vector<CTone> expected = Expected(c, &playing);
    std::vector<CTone> tones;
    g_tones = &tones;
    g_tick = 0;
    tallisk_voices v;
    tallisk_voices_init(&v, tracks.data(), static_cast<unsigned char>(tracks.size()), c.m_entryUs, c.m_entryFrac,
                        c.m_loops, RecordTone);
    EXPECT_EQ(tallisk_voices_playing(&v), 0) << "playing before the start";
    tallisk_voices_start(&v);
    for (g_tick = 1; g_tick < playing.size(); ++g_tick) {
        ASSERT_TRUE(tallisk_voices_playing(&v)) << "ended before tick " << g_tick;
        ASSERT_EQ(tallisk_voices_tick_fine(&v, c.m_tickUs, c.m_tickFrac), playing[g_tick] ? 1 : 0) << "tick " << g_tick;
    }
    // Once ended, a tick calls nothing and the song stays ended.
    if (!playing.back()) {
        EXPECT_EQ(tallisk_voices_tick(&v, 10 * c.m_entryUs), 0);
    }
    g_tones = nullptr;
    ASSERT_EQ(tones.size(), expected.size());
    for (std::size_t i = 0; i < tones.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i));
        EXPECT_EQ(tones[i].m_tick, expected[i].m_tick);
        EXPECT_EQ(tones[i].m_voice, expected[i].m_voice);
        EXPECT_EQ(tones[i].m_key, expected[i].m_key);
    }
}

const CTrack kMelody{{60, 60, 0, 62, 62, 64, 64, 64}, 2, 6};
const CTrack kBass{{40, 40, 40, 0}};

INSTANTIATE_TEST_SUITE_P(
    Timelines, VoicesEngineTest,
    ::testing::Values(
        // Three ticks an entry; the loop twice, the bass ends early.
        CEngineCase{"loop_twice_thirds", {kMelody, kBass}, 2, 30000, 0, 10000, 0, 100},
        // A tick of three and a half entries: only the key in effect at its end sounds.
        CEngineCase{"ticks_longer_than_entries", {kMelody, kBass}, 2, 1000, 0, 3500, 0, 20},
        // The looped voice never ends; the other falls silent.
        CEngineCase{"loop_for_ever", {kMelody, kBass}, 0, 1000, 0, 700, 0, 2000},
        // A loop from the first entry to the last, once: the array as it is.
        CEngineCase{"loop_is_the_array_once", {{{50, 51, 52}, 0, 3}}, 1, 1000, 0, 1000, 0, 10},
        CEngineCase{"loop_is_the_array_thrice", {{{50, 51, 52}, 0, 3}}, 3, 1000, 0, 1000, 0, 20},
        // A loop past the array's end (ENTRIES cut it) is no loop.
        CEngineCase{"loop_outside_the_array", {{{50, 51, 52}, 1, 9}}, 2, 1000, 0, 1000, 0, 10},
        // Bytes above 127 are silence; equal keys are one call; a held key is never sent again.
        CEngineCase{"silence_bytes_and_held_keys", {{{0, 144, 70, 70, 255, 71, 71, 0, 0}}}, 1, 1000, 0, 1000, 0, 12},
        // An entry of 141509.25 us met by the NES frame (16639.2673 us) for
        // a long song: entries start at the first frame at or after their time.
        CEngineCase{"fractional_entry_and_frame",
                    {{std::vector<unsigned char>(3000, 0), 0, 0}, {{60, 61}, 0, 2}},
                    0,
                    141509,
                    16384,
                    16639,
                    17520,
                    30000},
        // The Game Boy frame against an entry of 125 ms: 7.47 frames an entry.
        CEngineCase{
            "game_boy_frame", {kMelody, kBass, {{30, 31, 32, 33, 34, 35}, 1, 5}}, 3, 125000, 0, 16742, 46288, 400},
        // An empty array, and more arrays than voices (the fifth is left out).
        CEngineCase{
            "empty_and_too_many", {{}, kBass, kBass, kBass, {{90, 90, 90, 90, 90, 90, 90}}}, 1, 1000, 0, 1000, 0, 12}),
    [](const auto& row) { return std::string(row.param.m_name); });

TEST(VoicesEngine, StepStopAndStartAgain)
{
    const std::vector<CTrack> song = {kMelody, kBass};
    const std::vector<tallisk_track> tracks = Tracks(song); // points into song
    std::vector<CTone> tones;
    g_tones = &tones;
    g_tick = 0;
    tallisk_voices v;
    tallisk_voices_init(&v, tracks.data(), 2, 1000, 0, 1, RecordTone);
    tallisk_voices_start(&v);
    g_tick = 1;
    EXPECT_EQ(tallisk_voices_step(&v), 1);
    // Half an entry, then a step: the step starts the entry after it at once
    // and the clock counts from there.
    EXPECT_EQ(tallisk_voices_tick(&v, 500), 1);
    g_tick = 2;
    EXPECT_EQ(tallisk_voices_step(&v), 1); // entry 2: melody rests
    g_tick = 3;
    EXPECT_EQ(tallisk_voices_tick(&v, 999), 1);
    EXPECT_EQ(tallisk_voices_tick(&v, 1), 1); // entry 3
    g_tick = 4;
    tallisk_voices_stop(&v);
    EXPECT_EQ(tallisk_voices_playing(&v), 0);
    EXPECT_EQ(tallisk_voices_tick(&v, 5000), 0);
    EXPECT_EQ(tallisk_voices_step(&v), 0);
    g_tick = 5;
    tallisk_voices_start(&v);
    g_tones = nullptr;
    const std::vector<CTone> expected = {{0, 0, 60}, {0, 1, 40}, {2, 0, 0},  {3, 0, 62},
                                         {3, 1, 0},  {4, 0, 0},  {5, 0, 60}, {5, 1, 40}};
    ASSERT_EQ(tones.size(), expected.size());
    for (std::size_t i = 0; i < tones.size(); ++i)
        EXPECT_TRUE(tones[i] == expected[i]) << "call " << i << ": tick " << tones[i].m_tick << " voice "
                                             << tones[i].m_voice << " key " << tones[i].m_key;
}

std::vector<unsigned long>* g_waits = nullptr;
void RecordWait(unsigned long us)
{
    g_waits->push_back(us);
    ++g_tick;
}

TEST(VoicesEngine, BlockingPlayWaitsEveryEntryWithoutDrift)
{
    // 1000.25 us an entry: every fourth wait carries the microsecond.
    const std::vector<CTrack> song = {kMelody, kBass};
    const std::vector<tallisk_track> tracks = Tracks(song); // points into song
    std::vector<CTone> tones;
    std::vector<unsigned long> waits;
    g_tones = &tones;
    g_waits = &waits;
    g_tick = 0;
    tallisk_voices v;
    tallisk_voices_init(&v, tracks.data(), 2, 1000, 16384, 2, RecordTone);
    tallisk_voices_play(&v, RecordWait);
    g_tones = nullptr;
    g_waits = nullptr;
    // 2 entries before the loop, the loop of 4 twice.
    ASSERT_EQ(waits.size(), 10u);
    for (std::size_t i = 0; i < waits.size(); ++i)
        EXPECT_EQ(waits[i], i % 4 == 3 ? 1001u : 1000u) << "wait " << i;
    ASSERT_FALSE(tones.empty());
    EXPECT_TRUE(tones.back() == (CTone{10, 0, 0}));
    EXPECT_EQ(tallisk_voices_playing(&v), 0);
}
} // namespace

namespace
{
// A program that plays every voice of the song's header with the engine,
// on a frame clock and then entry by entry, for the compile proofs.
const char* const kTargetMain = R"(#include "song.h"
#include "song.c"
#include "tallisk_voices.h"
#include "tallisk_song.h"
volatile unsigned char tallisk_sink;
static void Tone(unsigned char voice, unsigned char key) TALLISK_TONE_REENTRANT
{
    tallisk_sink = (unsigned char)(voice + key);
}
static struct tallisk_voices song;
int main(void)
{
    tallisk_voices_init(&song, tallisk_song_tracks, TALLISK_SONG_VOICES, TALLISK_SONG_US, TALLISK_SONG_US_FRACTION, 2,
                        Tone);
    tallisk_voices_start(&song);
    while (tallisk_voices_tick_fine(&song, 16639UL, 17520u))
        ;
    tallisk_voices_start(&song);
    while (tallisk_voices_step(&song))
        ;
    tallisk_voices_stop(&song);
    return 0;
}
)";

struct CVoicesTarget
{
    const char* m_name;
    const char* m_program;
    const char* m_package;
    std::string m_command; // {inc}: players/c, {def}: the prefix's -D, {src}: the program; run in the folder of song.c
    bool m_progmem = false;
};

const std::string kArm = "arm-none-eabi-gcc -mcpu=cortex-m0 -mthumb -Os -Wall -Wextra -Werror -ffunction-sections "
                         "-fdata-sections -Wl,--gc-sections -specs=nano.specs -specs=nosys.specs -I. -I{inc} ";

const std::vector<CVoicesTarget>& VoicesTargets()
{
    static const std::vector<CVoicesTarget> targets = {
        // The engine's state and parameters outgrow the 8051's internal RAM in the small model.
        {"sdcc -mmcs51", "sdcc", "sdcc",
         "sdcc -mmcs51 --model-medium --disable-warning 93 -I. -I{inc} {def} {src} -o main.ihx"},
        {"sdcc -mz80", "sdcc", "sdcc", "sdcc -mz80 --disable-warning 93 -I. -I{inc} {def} {src} -o main.ihx"},
        {"cl65 -t nes", "cl65", "cc65", "cl65 -t nes -O -I. -I{inc} -o main.nes {def} {src}"},
        {"cl65 -t c64", "cl65", "cc65", "cl65 -t c64 -O -I. -I{inc} -o main.prg {def} {src}"},
        {"arm-none-eabi-gcc -mcpu=cortex-m0", "arm-none-eabi-gcc", "gcc-arm-none-eabi and libnewlib-arm-none-eabi",
         kArm + "-o main.elf {def} {src}"},
        {"the Cortex-M0 timer example", "arm-none-eabi-gcc", "gcc-arm-none-eabi and libnewlib-arm-none-eabi",
         kArm + "-o timer.elf {def} {inc}/examples/cortex-m0/timer_voices.c"},
        {"avr-gcc -mmcu=atmega328p, PROGMEM", "avr-gcc", "gcc-avr",
         "avr-gcc -mmcu=atmega328p -Os -Wall -Wextra -Werror -ffunction-sections -fdata-sections -Wl,--gc-sections "
         "'-DTALLISK_READ_KEY(t,i)=pgm_read_byte((const unsigned char*)(t)+(i))' -I. -I{inc} -o main.elf {def} {src}",
         true},
    };
    return targets;
}

struct CVoicesSong
{
    const char* m_name;
    std::string m_midi;
    std::vector<std::string> m_options;
    std::string m_prefix;
};

void PrintTo(const CVoicesSong& c, std::ostream* os)
{
    *os << c.m_name;
}

class VoicesTargetsTest : public ::testing::TestWithParam<CVoicesSong>
{};

TEST_P(VoicesTargetsTest, EngineAndHeaderCompileForEveryTarget)
{
    const CVoicesSong& c = GetParam();
    if (!std::filesystem::exists(c.m_midi))
        GTEST_SKIP() << "needs " << c.m_midi << " from the Debian package openttd-openmsx";
    CTempDir dir;
    std::set<std::string> missing;
    for (const CVoicesTarget& target : VoicesTargets()) {
        SCOPED_TRACE(target.m_name);
        if (!HaveProgram(target.m_program)) {
            missing.insert(std::string(target.m_program) + " (Debian package " + target.m_package + ")");
            continue;
        }
        const std::filesystem::path folder = dir.Path() / std::to_string(&target - VoicesTargets().data());
        std::filesystem::create_directory(folder);
        std::vector<std::string> options = c.m_options;
        if (target.m_progmem)
            options.push_back("--progmem");
        options.push_back("--header");
        options.push_back((folder / "song.h").string());
        WriteFileBytes((folder / "song.c").string(), ConvertText(c.m_midi, options));
        WriteFileBytes((folder / "main.c").string(), kTargetMain);
        std::string command = target.m_command;
        for (std::size_t at; (at = command.find("{inc}")) != std::string::npos;)
            command.replace(at, 5, Quoted(std::string(TALLISK_SOURCE_DIR) + "/players/c"));
        if (command.find("{src}") != std::string::npos)
            command.replace(command.find("{src}"), 5, "main.c");
        command.replace(command.find("{def}"), 5, c.m_prefix.empty() ? "" : "-DTALLISK_PREFIX=" + c.m_prefix);
        const CCommandResult r = RunCommand("cd " + Quoted(folder.string()) + " && " + command);
        EXPECT_EQ(r.m_status, 0) << command << "\n" << r.m_output;
    }
    if (!missing.empty()) {
        std::string list;
        for (const auto& m : missing)
            list += " " + m;
        GTEST_SKIP() << "needs" << list;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Songs, VoicesTargetsTest,
    ::testing::Values(CVoicesSong{"duet", std::string(TALLISK_SOURCE_DIR) + "/examples/duet.mid", {}, {}},
                      // Four arrays of 608 entries with a prefix.
                      CVoicesSong{"real_song_prefixed",
                                  "/usr/share/games/openttd/baseset/openmsx/city_blues_redfarn.mid",
                                  {"--prefix", "Blues"},
                                  "Blues"}),
    [](const auto& row) { return std::string(row.param.m_name); });

// The host example plays a two-voice song with a loop in real time; its
// printed tone changes are the song's, none early and none far late.
TEST(VoicesHostExample, PlaysTheSongsVoicesOnTime)
{
    TALLISK_NEED_PROGRAM("cc", "gcc");
    CTempDir dir;
    // 20 ms an entry; a loop from entry 2 to entry 6, played twice.
    TestSongs::Write(
        dir / "song.mid",
        TestSongs::WithLoop({{{0, 2, 60}, {3, 2, 62}, {5, 3, 64}}, {{0, 3, 40}, {4, 4, 43}}}, 2, 6, 80000));
    const std::string text = ConvertText(dir / "song.mid", {"--loop", "--header", dir / "song.h"});
    WriteFileBytes(dir / "song.c", text);
    const std::string build = "cd " + Quoted(dir.Path().string()) + " && cc -std=c99 -Wall -Wextra -Werror -I. -I" +
                              Quoted(std::string(TALLISK_SOURCE_DIR) + "/players/c") + " -o play " +
                              Quoted(std::string(TALLISK_SOURCE_DIR) + "/players/c/examples/host/play_voices.c");
    const CCommandResult built = RunCommand(build);
    ASSERT_EQ(built.m_status, 0) << build << "\n" << built.m_output;
    const CCommandResult run = RunCommand(Quoted(dir / "play") + " 2");
    ASSERT_EQ(run.m_status, 0) << run.m_output;

    // The changes the model expects: {entry, voice, key}, in time order,
    // voice 0 first within an entry; and the end, every voice silent.
    const std::map<int, std::vector<int>> arrays = ParseArrays(text);
    const std::map<int, std::pair<int, int>> loops = ParseLoops(text);
    ASSERT_EQ(arrays.size(), 2u);
    ASSERT_TRUE(loops.count(0)) << text;
    std::vector<std::vector<int>> played;
    std::size_t end = 0;
    for (const auto& [n, keys] : arrays) {
        played.push_back(PlayedKeys({keys, loops.count(n) ? std::optional(loops.at(n)) : std::nullopt}, 2u, 0));
        end = std::max(end, played.back().size());
    }
    std::vector<std::array<int, 3>> expected;
    std::vector<int> sounding(played.size(), 0);
    for (std::size_t e = 0; e <= end; ++e)
        for (std::size_t v = 0; v < played.size(); ++v) {
            const int key = e < played[v].size() ? played[v][e] : 0;
            if (key != sounding[v])
                expected.push_back({static_cast<int>(e), static_cast<int>(v), sounding[v] = key});
        }

    std::istringstream lines(run.m_output);
    std::size_t i = 0;
    unsigned long long us = 0;
    int voice = 0, key = 0;
    double hz = 0;
    while (lines >> us >> voice >> key >> hz) {
        ASSERT_LT(i, expected.size()) << run.m_output;
        SCOPED_TRACE("line " + std::to_string(i));
        EXPECT_EQ(voice, expected[i][1]);
        EXPECT_EQ(key, expected[i][2]);
        EXPECT_NEAR(hz, key ? KeyHz(key) : 0.0, 0.001);
        EXPECT_GE(us, expected[i][0] * 20000ull) << "early";
        EXPECT_LT(us, expected[i][0] * 20000ull + 100000) << "late";
        ++i;
    }
    EXPECT_EQ(i, expected.size()) << run.m_output;
}
} // namespace
