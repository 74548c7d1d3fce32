// The NES player (players/nes) built with its Makefile and run in fceux,
// headless under an X server of the test's own: a Lua script records the
// sound chip every frame, and every frame is checked against the arrays on
// the player's frame clock, voice by voice.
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
constexpr double kNesUsPerFrame = 1e6 / 60.0988;

// The frequency of the period nearest a key's pitch, for a channel playing
// clock / (t + 1) Hz with t from tmin to 2047.
double NearestHz(int key, double clock, int tmin)
{
    double best = 0;
    for (int t = tmin; t <= 2047; ++t) {
        const double hz = clock / (t + 1);
        if (best == 0 || std::fabs(std::log(hz / KeyHz(key))) < std::fabs(std::log(best / KeyHz(key))))
            best = hz;
    }
    return best;
}
double PulseHz(int key)
{
    return NearestHz(key, 1789773.0 / 16, 8);
}
double TriangleHz(int key)
{
    return NearestHz(key, 1789773.0 / 32, 0);
}
const std::vector<CConsoleChannel> kNesChannels = {
    {"pulse 1", 33, 89, PulseHz}, {"pulse 2", 33, 89, PulseHz}, {"triangle", 21, 77, TriangleHz}};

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

// The program's bytes as the map lists them: PRG ROM (code and constants)
// and RAM (variables, the C stack left out).
std::pair<unsigned long, unsigned long> NesSizes(const std::string& map)
{
    static const std::regex row(R"((\w+)\s+[0-9A-F]{6}\s+[0-9A-F]{6}\s+([0-9A-F]{6})\s+[0-9A-F]{5})");
    unsigned long rom = 0, ram = 0;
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

struct CNesCase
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
};

void PrintTo(const CNesCase& c, std::ostream* os)
{
    *os << c.m_name;
}

class NesPlayerTest : public ::testing::TestWithParam<CNesCase>
{};

TEST_P(NesPlayerTest, EveryFrameOfTheSoundChipPlaysTheArrays)
{
    const CNesCase& c = GetParam();
    TALLISK_NEED_PROGRAM("cl65", "cc65");
    TALLISK_NEED_PROGRAM("Xvfb", "xvfb");
    if (!std::filesystem::exists(kFceux))
        GTEST_SKIP() << "needs " << kFceux << " from the Debian package fceux";
    CTempDir dir;
    std::string midi = c.m_midi;
    if (midi.empty()) {
        midi = dir / "song.mid";
        TestSongs::Write(midi, c.m_make());
    }
    if (!std::filesystem::exists(midi))
        GTEST_SKIP() << "needs " << midi << " from the Debian package openttd-openmsx";
    std::string text = ConvertText(midi, c.m_convert);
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
    const CCommandResult built = RunCommand(Make("nes", request));
    ASSERT_EQ(built.m_status, 0) << Make("nes", request) << "\n" << built.m_output;
    const std::string rom = ReadFileBytes(dir / "out/tallisk-player.nes");
    ASSERT_GT(rom.size(), 16u);
    EXPECT_EQ(rom.substr(0, 4), std::string("NES\x1a", 4)) << "not an iNES program";
    EXPECT_EQ(rom[9] & 1, 0) << "not NTSC";
    const std::string map = ReadFileBytes(dir / "out/tallisk-player.map");
    if (c.m_printSizes) {
        const auto [romBytes, ramBytes] = NesSizes(map);
        std::cout << "NES player, " << midi << " TRACKS=" << c.m_tracks << ": " << romBytes << " bytes of PRG ROM, "
                  << ramBytes << " of RAM\n";
    }

    // The state byte's address, from the program's labels.
    std::smatch m;
    const std::string labels = ReadFileBytes(dir / "out/tallisk-player.labels");
    ASSERT_TRUE(std::regex_search(labels, m, std::regex(R"(al ([0-9A-F]+) \._tallisk_demo_state)"))) << labels;
    const std::string address = "0x" + m[1].str();

    // The voices as the player must play them.
    const std::map<int, std::vector<int>> arrays = ParseArrays(text, c.m_prefix);
    const std::map<int, std::pair<int, int>> loops = ParseLoops(text, c.m_prefix);
    std::vector<CConsoleVoice> voices;
    std::size_t longest = 0;
    for (std::size_t at = 0; at <= c.m_tracks.size();) {
        const std::size_t comma = std::min(c.m_tracks.find(',', at), c.m_tracks.size());
        const int n = std::stoi(c.m_tracks.substr(at, comma - at));
        CConsoleVoice v{arrays.at(n), {}};
        if (c.m_entries && v.m_keys.size() > *c.m_entries)
            v.m_keys.resize(*c.m_entries);
        if (loops.count(n))
            v.m_loop = loops.at(n);
        longest = std::max(longest, PlayedKeys(v, c.m_loops, 1 << 20).size());
        voices.push_back(v);
        at = comma + 1;
    }
    const long frames = static_cast<long>(longest * usPerEntry / kNesUsPerFrame) + 200;
    const std::string record = dir / "frames.txt";
    const std::string run = Quoted(std::string(TALLISK_SOURCE_DIR) + "/tests/players/in-xvfb.sh") +
                            " env TALLISK_FRAMES=" + Quoted(record) + " TALLISK_STATE_ADDRESS=" + address +
                            " TALLISK_MAX_FRAMES=" + std::to_string(frames) + " timeout 300 " + kFceux +
                            " --sound 1 --loadlua " +
                            Quoted(std::string(TALLISK_SOURCE_DIR) + "/tests/players/fceux-record.lua") + " " +
                            Quoted(dir / "out/tallisk-player.nes");
    const CCommandResult ran = RunCommand(run);
    ASSERT_EQ(ran.m_status, 0) << run << "\n" << ran.m_output;
    ASSERT_TRUE(std::filesystem::exists(record)) << ran.m_output;
    const std::vector<CConsoleFrame> recorded = ReadConsoleFrames(ReadFileBytes(record), 3);
    const std::vector<std::string> failures =
        CheckConsoleFrames(recorded, kNesChannels, voices, c.m_loops, usPerEntry, kNesUsPerFrame);
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

MidiBuilder::Bytes ThreeVoicesLooped()
{
    // Voices in the channels' ranges, the low one for the triangle; rests
    // between notes; a loop from entry 4 to entry 12.
    return TestSongs::WithLoop({{{0, 3, 60}, {4, 2, 64}, {6, 2, 67}, {9, 3, 89}, {12, 2, 33}},
                                {{0, 6, 48}, {6, 6, 55}, {12, 4, 72}},
                                {{1, 4, 21}, {5, 3, 36}, {8, 4, 77}, {12, 2, 45}}},
                               4, 12, 400000);
}

const std::string kRealSong = "/usr/share/games/openttd/baseset/openmsx/chemistry_lab.mid";

INSTANTIATE_TEST_SUITE_P(
    Songs, NesPlayerTest,
    ::testing::Values(
        // A real file, 126050.25 us an entry, three voices, the first 400 entries.
        CNesCase{"real_song_three_voices", kRealSong, nullptr, {}, "0,1,2", {}, {}, 400, true},
        CNesCase{"loop_twice", {}, ThreeVoicesLooped, {"--loop"}, "0,1,2", {}, 2u, {}},
        // Played once (no LOOPS): to the arrays' end; the text written for an AVR's flash.
        CNesCase{
            "loop_line_played_once_progmem_text", {}, ThreeVoicesLooped, {"--loop", "--progmem"}, "2,0", {}, {}, {}},
        // Two voices of a prefixed text, in the other order.
        CNesCase{"prefix_two_voices",
                 std::string(TALLISK_SOURCE_DIR) + "/examples/duet.mid",
                 nullptr,
                 {"--prefix", "Duet"},
                 "1,0",
                 "Duet",
                 {},
                 {}}),
    [](const auto& row) { return std::string(row.param.m_name); });

// Requests the player refuses: make stops with a message naming the
// problem, and no program is left.
TEST(NesPlayer, BadRequestsStopMakeAndLeaveNoProgram)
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_says);
        std::vector<std::string> request = c.m_request;
        request.push_back("SONG=" + dir / "song.c");
        request.push_back("OUT=" + dir / "out");
        const CCommandResult r = RunCommand(Make("nes", request));
        EXPECT_NE(r.m_status, 0) << r.m_output;
        EXPECT_NE(r.m_output.find(c.m_says), std::string::npos) << r.m_output;
        EXPECT_FALSE(std::filesystem::exists(dir / "out/tallisk-player.nes"));
    }
}
} // namespace
