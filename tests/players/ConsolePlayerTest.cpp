// The console players built with their Makefiles and run in an emulator,
// which records the sound chip every frame; every frame is checked against
// the arrays on the player's frame clock, voice by voice. players/nes runs
// in fceux, headless under an X server of the test's own, with a Lua script
// recording; players/gb runs in libmgba through tallisk_gb_trace.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>
#include <regex>

#include "tests/players/ConsoleFrames.h"
#include "tests/players/PlayerTestSupport.h"
#include "tests/players/TestSongs.h"
#include "tests/support/TestFiles.h"

namespace
{
const char* const kFceux = "/usr/games/fceux";

// The frequency nearest a key's pitch for a channel playing clock / d Hz
// with d from dmin to dmax.
double NearestHz(int key, double clock, int dmin, int dmax)
{
    double best = 0;
    for (int d = dmin; d <= dmax; ++d) {
        const double hz = clock / d;
        if (best == 0 || std::fabs(std::log(hz / KeyHz(key))) < std::fabs(std::log(best / KeyHz(key))))
            best = hz;
    }
    return best;
}
// NES: period t plays 1789773 / (16 (t + 1)) Hz on a pulse (t from 8), half that on the triangle.
double PulseHz(int key)
{
    return NearestHz(key, 1789773.0 / 16, 9, 2048);
}
double TriangleHz(int key)
{
    return NearestHz(key, 1789773.0 / 32, 1, 2048);
}
// Game Boy: value x plays 131072 / (2048 - x) Hz on a square, half that on the wave channel.
double SquareHz(int key)
{
    return NearestHz(key, 131072.0, 1, 2048);
}
double WaveHz(int key)
{
    return NearestHz(key, 65536.0, 1, 2048);
}

// A console player: its Makefile's folder, its program, its sound chip's
// channels and frame, and how its run is recorded.
struct CConsolePlayer
{
    const char* m_folder;
    const char* m_program; // in OUT
    std::vector<CConsoleChannel> m_channels;
    double m_usPerFrame;
    // The compiler, as a program and its Debian package.
    const char* m_compiler;
    const char* m_compilerPackage;
    // The file beside the program that gives the state byte's address, and the pattern that finds it.
    const char* m_symbols;
    const char* m_stateAddress;
};

const CConsolePlayer kNes = {
    "nes",
    "tallisk-player.nes",
    {{"pulse 1", 33, 89, PulseHz}, {"pulse 2", 33, 89, PulseHz}, {"triangle", 21, 77, TriangleHz}},
    1e6 / 60.0988,
    "cl65",
    "cc65",
    "tallisk-player.labels",
    R"(al ([0-9A-F]+) \._tallisk_demo_state)"};
const CConsolePlayer kGameBoy = {
    "gb",
    "tallisk-player.gb",
    {{"square 1", 36, 88, SquareHz}, {"square 2", 36, 88, SquareHz}, {"wave", 24, 76, WaveHz}},
    1e6 * 70224 / 4194304,
    "sdcc",
    "sdcc",
    "tallisk-player.noi",
    R"(DEF _tallisk_demo_state 0x([0-9A-Fa-f]+))"};

std::string Make(const std::string& player, const std::vector<std::string>& assignments)
{
    std::string command = "make -s -C " + Quoted(std::string(TALLISK_SOURCE_DIR) + "/players/" + player);
    for (const std::string& a : assignments)
        command += " " + Quoted(a);
    return command;
}

double ExactUsPerEntry(const std::string& midi, const std::vector<std::string>& options)
{
    // Only the timing options change the entry's length, and the songs here use none.
    std::string command = Quoted(TALLISK_CONVERT_PATH) + " --us-per-entry";
    for (const std::string& o : options)
        if (o == "--bpm" || o == "--grid-ms" || o == "--step" || o == "--fit")
            throw std::logic_error("the NES cases use no timing options");
    const CCommandResult r = RunCommand(command + " " + Quoted(midi) + " 2>/dev/null"); // without its warnings
    if (r.m_status != 0)
        throw std::runtime_error("--us-per-entry failed: " + r.m_output);
    return std::stod(r.m_output);
}

// The program's bytes as its map lists them: ROM (code and constants) and
// RAM (variables; the C stack left out). cc65 lists segments, sdcc areas.
std::pair<unsigned long, unsigned long> Sizes(const CConsolePlayer& player, const std::string& map)
{
    unsigned long rom = 0, ram = 0;
    if (std::string(player.m_folder) == "gb") {
        static const std::regex area(R"(\n_\w+\s+([0-9A-F]{8})\s+[0-9A-F]{8} =\s+(\d+)\. bytes)");
        for (auto it = std::sregex_iterator(map.begin(), map.end(), area); it != std::sregex_iterator(); ++it)
            (std::stoul((*it)[1], nullptr, 16) >= 0xC000 ? ram : rom) += std::stoul((*it)[2]);
        return {rom, ram};
    }
    static const std::regex row(R"((\w+)\s+[0-9A-F]{6}\s+[0-9A-F]{6}\s+([0-9A-F]{6})\s+[0-9A-F]{5})");
    const std::string list = map.substr(map.find("Segment list"), map.find("Exports list") - map.find("Segment list"));
    for (auto it = std::sregex_iterator(list.begin(), list.end(), row); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        const unsigned long size = std::stoul((*it)[2], nullptr, 16);
        if (name == "BSS" || name == "ZEROPAGE")
            ram += size;
        else if (name == "DATA")
            ram += size, rom += size;
        else if (name != "HEADER" && name != "CHARS")
            rom += size;
    }
    return {rom, ram};
}

// Why the player's tools are missing, or empty when all are there.
std::string MissingTools(const CConsolePlayer& player)
{
    if (!HaveProgram(player.m_compiler))
        return std::string("needs ") + player.m_compiler + " from the Debian package " + player.m_compilerPackage;
    if (std::string(player.m_folder) == "gb") {
        if (!HaveProgram("makebin"))
            return "needs makebin from the Debian package sdcc";
        if (std::string(TALLISK_GB_TRACE_PATH).empty())
            return "needs libmgba from the Debian package libmgba-dev (the build found none)";
        return {};
    }
    if (!HaveProgram("Xvfb"))
        return "needs Xvfb from the Debian package xvfb";
    if (!std::filesystem::exists(kFceux))
        return std::string("needs ") + kFceux + " from the Debian package fceux";
    return {};
}

// Runs the program for at most `frames` frames and returns its record, one
// line a frame (see ReadConsoleFrames).
CCommandResult Record(const CConsolePlayer& player, const std::string& program, const std::string& address, long frames,
                      const CTempDir& dir)
{
    if (std::string(player.m_folder) == "gb")
        return RunCommand("timeout 300 " + Quoted(TALLISK_GB_TRACE_PATH) + " " + Quoted(program) + " " + address + " " +
                          std::to_string(frames));
    const std::string record = dir / "frames.txt";
    const std::string run = Quoted(std::string(TALLISK_SOURCE_DIR) + "/tests/players/in-xvfb.sh") +
                            " env TALLISK_FRAMES=" + Quoted(record) + " TALLISK_STATE_ADDRESS=" + address +
                            " TALLISK_MAX_FRAMES=" + std::to_string(frames) + " timeout 300 " + kFceux +
                            " --sound 1 --loadlua " +
                            Quoted(std::string(TALLISK_SOURCE_DIR) + "/tests/players/fceux-record.lua") + " " +
                            Quoted(program) + " >/dev/null";
    CCommandResult ran = RunCommand(run);
    if (ran.m_status == 0 && !std::filesystem::exists(record))
        ran = {1, "fceux wrote no record: " + ran.m_output};
    if (ran.m_status == 0)
        ran.m_output = ReadFileBytes(record);
    return ran;
}

struct CConsoleSong
{
    const char* m_name;
    std::string m_midi; // empty: m_make writes it
    MidiBuilder::Bytes (*m_make)();
    std::vector<std::string> m_convert; // tallisk-convert's options
    std::string m_tracks;
    std::string m_prefix;
    std::optional<unsigned> m_loops;
    std::optional<unsigned> m_entries;
    bool m_printSizes = false;
    bool m_header = false; // HEADER= the header tallisk-convert --header wrote
};
struct CConsoleCase
{
    const CConsolePlayer* m_player;
    CConsoleSong m_song;
};

void PrintTo(const CConsoleCase& c, std::ostream* os)
{
    *os << c.m_player->m_folder << "_" << c.m_song.m_name;
}

// The voices as the player must play them.
std::vector<CConsoleVoice> Voices(const CConsoleSong& c, const std::string& text)
{
    const std::map<int, std::vector<int>> arrays = ParseArrays(text, c.m_prefix);
    const std::map<int, std::pair<int, int>> loops = ParseLoops(text, c.m_prefix);
    std::vector<CConsoleVoice> voices;
    for (std::size_t at = 0; at <= c.m_tracks.size();) {
        const std::size_t comma = std::min(c.m_tracks.find(',', at), c.m_tracks.size());
        const int n = std::stoi(c.m_tracks.substr(at, comma - at));
        CConsoleVoice v{arrays.at(n), {}};
        if (c.m_entries && v.m_keys.size() > *c.m_entries)
            v.m_keys.resize(*c.m_entries);
        if (loops.count(n))
            v.m_loop = loops.at(n);
        voices.push_back(v);
        at = comma + 1;
    }
    return voices;
}

class ConsolePlayerTest : public ::testing::TestWithParam<CConsoleCase>
{};

TEST_P(ConsolePlayerTest, EveryFrameOfTheSoundChipPlaysTheArrays)
{
    const CConsolePlayer& player = *GetParam().m_player;
    const CConsoleSong& c = GetParam().m_song;
    const std::string missing = MissingTools(player);
    if (!missing.empty())
        GTEST_SKIP() << missing;
    CTempDir dir;
    std::string midi = c.m_midi;
    if (midi.empty()) {
        midi = dir / "song.mid";
        TestSongs::Write(midi, c.m_make());
    }
    if (!std::filesystem::exists(midi))
        GTEST_SKIP() << "needs " << midi << " from the Debian package openttd-openmsx";
    std::vector<std::string> options = c.m_convert;
    if (c.m_header)
        options.insert(options.end(), {"--header", dir / "song.h"});
    const std::string text = ConvertText(midi, options);
    WriteFileBytes(dir / "song.c", text);
    const double usPerEntry = ExactUsPerEntry(midi, c.m_convert);
    std::ostringstream us;
    us.precision(17);
    us << usPerEntry;

    std::vector<std::string> request = {"SONG=" + dir / "song.c", "TRACKS=" + c.m_tracks, "US_PER_ENTRY=" + us.str(),
                                        "OUT=" + dir / "out"};
    if (!c.m_prefix.empty())
        request.push_back("PREFIX=" + c.m_prefix);
    if (c.m_loops)
        request.push_back("LOOPS=" + std::to_string(*c.m_loops));
    if (c.m_entries)
        request.push_back("ENTRIES=" + std::to_string(*c.m_entries));
    if (c.m_header)
        request.push_back("HEADER=" + dir / "song.h");
    const CCommandResult built = RunCommand(Make(player.m_folder, request));
    ASSERT_EQ(built.m_status, 0) << Make(player.m_folder, request) << "\n" << built.m_output;
    const std::string program = (dir.Path() / "out" / player.m_program).string();
    const std::string rom = ReadFileBytes(program);
    if (std::string(player.m_folder) == "nes") {
        ASSERT_GT(rom.size(), 16u);
        EXPECT_EQ(rom.substr(0, 4), std::string("NES\x1a", 4)) << "not an iNES program";
        EXPECT_EQ(rom[9] & 1, 0) << "not NTSC";
    } else {
        ASSERT_GE(rom.size(), 0x150u);
        EXPECT_EQ(rom.substr(0x134, 7), "TALLISK") << "no Game Boy header";
    }
    if (c.m_printSizes) {
        const auto [romBytes, ramBytes] = Sizes(player, ReadFileBytes(dir / "out/tallisk-player.map"));
        std::cout << player.m_folder << " player, " << midi << " TRACKS=" << c.m_tracks << ": " << romBytes
                  << " bytes of ROM, " << ramBytes << " of RAM\n";
    }

    // The state byte's address, from the program's symbols.
    std::smatch m;
    const std::string symbols = ReadFileBytes((dir.Path() / "out" / player.m_symbols).string());
    ASSERT_TRUE(std::regex_search(symbols, m, std::regex(player.m_stateAddress))) << symbols;
    const std::string address = "0x" + m[1].str();

    const std::vector<CConsoleVoice> voices = Voices(c, text);
    std::size_t longest = 0;
    for (const CConsoleVoice& v : voices)
        longest = std::max(longest, PlayedKeys(v, c.m_loops, 1 << 20).size());
    const long frames = static_cast<long>(longest * usPerEntry / player.m_usPerFrame) + 200;
    const CCommandResult recorded = Record(player, program, address, frames, dir);
    ASSERT_EQ(recorded.m_status, 0) << recorded.m_output;
    const std::vector<std::string> failures = CheckConsoleFrames(
        ReadConsoleFrames(recorded.m_output, 3), player.m_channels, voices, c.m_loops, usPerEntry, player.m_usPerFrame);
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

MidiBuilder::Bytes ThreeVoicesLooped()
{
    // Voices in both consoles' ranges, the low one for the triangle or the
    // wave channel; rests between notes; a loop from entry 4 to entry 12.
    return TestSongs::WithLoop({{{0, 3, 60}, {4, 2, 64}, {6, 2, 67}, {9, 3, 88}, {12, 2, 36}},
                                {{0, 6, 48}, {6, 6, 55}, {12, 4, 72}},
                                {{1, 4, 24}, {5, 3, 36}, {8, 4, 76}, {12, 2, 45}}},
                               4, 12, 400000);
}

const std::string kRealSong = "/usr/share/games/openttd/baseset/openmsx/chemistry_lab.mid";

const std::vector<CConsoleSong> kSongs = {
    // A real file, 126050.25 us an entry, three voices, the first 400 entries.
    {"real_song_three_voices", kRealSong, nullptr, {}, "0,1,2", {}, {}, 400, true},
    {"loop_twice", {}, ThreeVoicesLooped, {"--loop"}, "0,1,2", {}, 2u, {}},
    // Played once (no LOOPS): to the arrays' end; the text written for an AVR's flash.
    {"loop_line_played_once_progmem_text", {}, ThreeVoicesLooped, {"--loop", "--progmem"}, "2,0", {}, {}, {}},
    // Two voices of a prefixed text, in the other order.
    {"prefix_two_voices",
     std::string(TALLISK_SOURCE_DIR) + "/examples/duet.mid",
     nullptr,
     {"--prefix", "Duet"},
     "1,0",
     "Duet",
     {},
     {}},
    // The same written for an AVR's flash, with HEADER=, the header that tallisk-convert --header wrote.
    {"prefix_two_voices_progmem_header",
     std::string(TALLISK_SOURCE_DIR) + "/examples/duet.mid",
     nullptr,
     {"--prefix", "Duet", "--progmem"},
     "1,0",
     "Duet",
     {},
     {},
     false,
     true},
};

std::vector<CConsoleCase> Cases()
{
    std::vector<CConsoleCase> cases;
    for (const CConsolePlayer* player : {&kNes, &kGameBoy})
        for (const CConsoleSong& song : kSongs)
            cases.push_back({player, song});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Songs, ConsolePlayerTest, ::testing::ValuesIn(Cases()), [](const auto& row) {
    return std::string(row.param.m_player->m_folder) + "_" + row.param.m_song.m_name;
});

// Requests the players refuse: make stops with a message naming the
// problem, and no program is left.
TEST(ConsolePlayers, BadRequestsStopMakeAndLeaveNoProgram)
{
    CTempDir dir;
    WriteFileBytes(dir / "song.c", ConvertText(std::string(TALLISK_SOURCE_DIR) + "/examples/duet.mid"));
    const struct
    {
        std::vector<std::string> m_request;
        const char* m_says;
    } cases[] = {
        {{"TRACKS=0,1,0"}, "given twice"},
        {{"TRACKS=0,1,0,1"}, "at most 3"},
        {{"TRACKS=0,7"}, "no array Track7"},
        {{"TRACKS=0", "LOOPS=2"}, "no loop line"},
        {{"TRACKS=0", "PREFIX=Nope"}, "PREFIX=Nope"},
        {{"TRACKS=0", "US_PER_ENTRY=fast"}, "US_PER_ENTRY"},
    };
    for (const CConsolePlayer* player : {&kNes, &kGameBoy})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(player->m_folder) + ": " + c.m_says);
            std::vector<std::string> request = c.m_request;
            request.push_back("SONG=" + dir / "song.c");
            request.push_back("OUT=" + dir / "out");
            const CCommandResult r = RunCommand(Make(player->m_folder, request));
            EXPECT_NE(r.m_status, 0) << r.m_output;
            EXPECT_NE(r.m_output.find(c.m_says), std::string::npos) << r.m_output;
            EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out" / player->m_program));
        }
}
// A game with two songs, each converted with a prefix and its header and
// compiled on its own, links into one program with the engine; the calls
// are those of the README.
TEST(ConsolePlayers, TwoPrefixedSongsLinkIntoOneGame)
{
    const std::string real = "/usr/share/games/openttd/baseset/openmsx/city_blues_redfarn.mid";
    if (!std::filesystem::exists(real))
        GTEST_SKIP() << "needs " << real << " from the Debian package openttd-openmsx";
    const struct
    {
        const CConsolePlayer* m_player;
        const char* m_frame;   // the game's wait for the next frame
        const char* m_compile; // {src} {obj}
        const char* m_link;    // {objs}
    } games[] = {
        {&kNes, "waitvsync()",
         "cc65 -t nes -O -I. -I{inc}/nes -I{inc}/c -o {obj}.s {src} && ca65 -t nes -o {obj} {obj}.s",
         "cl65 -t nes -Ln game.labels -o game.nes {objs}"},
        {&kGameBoy, "while (*(volatile unsigned char*)0xFF44 != 144) {}",
         "sdcc -msm83 --data-loc 0xC000 -I. -I{inc}/gb -I{inc}/c -c -o {obj} {src}",
         "sdcc -msm83 --data-loc 0xC000 -o game.ihx {objs} && makebin -Z -yo A -yn GAME game.ihx game.gb && cp "
         "game.noi game.labels"},
    };
    std::string missing;
    for (const auto& g : games) {
        const std::string engine = g.m_player->m_folder == std::string("nes") ? "nes" : "gb";
        SCOPED_TRACE(engine);
        if (!HaveProgram(g.m_player->m_compiler)) {
            missing +=
                std::string(" ") + g.m_player->m_compiler + " (Debian package " + g.m_player->m_compilerPackage + ")";
            continue;
        }
        CTempDir dir;
        ConvertText(std::string(TALLISK_SOURCE_DIR) + "/examples/duet.mid",
                    {"--prefix", "Duet", "-o", dir / "duet.c", "--header", dir / "duet.h"});
        ConvertText(real, {"--prefix", "Blues", "--loop", "-o", dir / "blues.c", "--header", dir / "blues.h"});
        std::string game = std::string(engine == "nes" ? "#include <nes.h>\n" : "") + "#include \"tallisk_" + engine +
                           ".h\"\n#include \"duet.h\"\n#include \"blues.h\"\n"
                           "static const struct tallisk_track duet[2] = {\n"
                           "    TALLISK_TRACK_ONCE(DuetTrack0, DuetTrackEntries0),\n"
                           "    TALLISK_TRACK_ONCE(DuetTrack1, DuetTrackEntries1)};\n"
                           "static const struct tallisk_track blues[3] = {\n"
                           "    TALLISK_TRACK_ONCE(BluesTrack0, BluesTrackEntries0),\n"
                           "    TALLISK_TRACK_ONCE(BluesTrack1, BluesTrackEntries1),\n"
                           "    TALLISK_TRACK_ONCE(BluesTrack2, BluesTrackEntries2)};\n"
                           "static void Play(const struct tallisk_track* tracks, unsigned char voices)\n{\n"
                           "    tallisk_@_start(tracks, voices, BluesUsPerEntry, 0, 1);\n"
                           "    while (tallisk_@_playing()) {\n        " +
                           g.m_frame +
                           ";\n        tallisk_@_update();\n    }\n}\n"
                           "int main(void)\n{\n    tallisk_@_init();\n    Play(duet, 2);\n    Play(blues, 3);\n"
                           "    tallisk_@_stop();\n    for (;;) {}\n}\n";
        for (std::size_t at; (at = game.find('@')) != std::string::npos;)
            game.replace(at, 1, engine);
        WriteFileBytes(dir / "game.c", game);
        const std::string inc = Quoted(std::string(TALLISK_SOURCE_DIR) + "/players");
        std::string objs;
        for (const std::string& src :
             {dir / "game.c", dir / "duet.c", dir / "blues.c",
              std::string(TALLISK_SOURCE_DIR) + "/players/" + engine + "/tallisk_" + engine + ".c"}) {
            std::string command = g.m_compile;
            const std::string obj = dir / ("obj" + std::to_string(objs.size()) + (engine == "nes" ? ".o" : ".rel"));
            for (const auto& [from, to] :
                 {std::pair<std::string, std::string>{"{inc}", inc}, {"{src}", Quoted(src)}, {"{obj}", Quoted(obj)}})
                for (std::size_t at; (at = command.find(from)) != std::string::npos;)
                    command.replace(at, from.size(), to);
            const CCommandResult r = RunCommand("cd " + Quoted(dir.Path().string()) + " && " + command);
            ASSERT_EQ(r.m_status, 0) << command << "\n" << r.m_output;
            objs += " " + Quoted(obj);
        }
        std::string link = g.m_link;
        link.replace(link.find("{objs}"), 6, objs);
        const CCommandResult linked = RunCommand("cd " + Quoted(dir.Path().string()) + " && " + link);
        ASSERT_EQ(linked.m_status, 0) << link << "\n" << linked.m_output;
        const std::string labels = ReadFileBytes(dir / "game.labels");
        EXPECT_NE(labels.find("_DuetTrack0"), std::string::npos);
        EXPECT_NE(labels.find("_BluesTrack0"), std::string::npos);
    }
    if (!missing.empty())
        GTEST_SKIP() << "needs" << missing;
}
} // namespace
