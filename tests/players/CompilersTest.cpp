// The converted texts compiled for small targets, each together with the
// portable player: sdcc for the 8051 and the Z80, cc65 for the C64 and the
// NES, arm-none-eabi-gcc for a Cortex-M0 and avr-gcc for the ATmega328P, the
// last with the arrays in RAM and in flash (PROGMEM). The real song's flash
// and RAM bytes are printed for the README's table.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>

#include "tests/players/PlayerTestSupport.h"
#include "tests/players/TestSongs.h"
#include "tests/support/TestFiles.h"

namespace
{
// Which toolchain's report Sizes() has to parse: the avr-size style table for kGnu, main.map for
// kCc65, and main.ihx plus a memory listing for the two sdcc targets.
enum class ESizes { kGnu, kSdcc51, kSdccZ80, kCc65 };

struct CTarget
{
    const char* m_name;
    const char* m_program;
    const char* m_package;
    // Must contain {inc}: the test replaces it without checking that it was found, and
    // std::string::replace throws on a position of npos. Only the first one is replaced.
    std::string m_command; // {inc}: players/c; run in the folder of main.c
    ESizes m_sizes;
    // Switches two things that have to agree: the song is converted with --progmem, and MainFor()
    // defines a key reader that fetches from flash.
    bool m_progmem = false;
};

const std::vector<CTarget>& Targets()
{
    // One static vector, so the references handed out stay valid and the test can take a target's
    // index from its address.
    static const std::vector<CTarget> targets = {
        {"sdcc -mmcs51", "sdcc", "sdcc", "sdcc -mmcs51 --disable-warning 93 -I{inc} main.c -o main.ihx",
         ESizes::kSdcc51},
        {"sdcc -mz80", "sdcc", "sdcc", "sdcc -mz80 --disable-warning 93 -I{inc} main.c -o main.ihx", ESizes::kSdccZ80},
        {"cl65 -t c64", "cl65", "cc65", "cl65 -t c64 -O -DTALLISK_WHOLE_HZ -I{inc} -m main.map -o main.prg main.c",
         ESizes::kCc65},
        {"cl65 -t nes", "cl65", "cc65", "cl65 -t nes -O -DTALLISK_WHOLE_HZ -I{inc} -m main.map -o main.nes main.c",
         ESizes::kCc65},
        {"arm-none-eabi-gcc -mcpu=cortex-m0", "arm-none-eabi-gcc", "gcc-arm-none-eabi and libnewlib-arm-none-eabi",
         "arm-none-eabi-gcc -mcpu=cortex-m0 -mthumb -Os -ffunction-sections -fdata-sections -Wl,--gc-sections "
         "-specs=nano.specs -specs=nosys.specs -I{inc} -o main.elf main.c && arm-none-eabi-size -B main.elf",
         ESizes::kGnu},
        {"avr-gcc -mmcu=atmega328p", "avr-gcc", "gcc-avr",
         "avr-gcc -mmcu=atmega328p -Os -ffunction-sections -fdata-sections -Wl,--gc-sections -I{inc} -o main.elf "
         "main.c && avr-size -B main.elf",
         ESizes::kGnu},
        {"avr-gcc -mmcu=atmega328p, PROGMEM", "avr-gcc", "gcc-avr",
         "avr-gcc -mmcu=atmega328p -Os -ffunction-sections -fdata-sections -Wl,--gc-sections -I{inc} -o main.elf "
         "main.c && avr-size -B main.elf",
         ESizes::kGnu, true},
    };
    return targets;
}

// A program that plays every array of the text with the portable player.
std::string MainFor(const std::map<int, std::vector<int>>& arrays, bool progmem)
{
    std::string main;
    // Defined ahead of the includes so that it is in force when tallisk_play.h is read. On the AVR
    // an ordinary load from a flash address would read RAM instead.
    if (progmem)
        main += "#define TALLISK_READ_KEY(track, i) pgm_read_byte((const unsigned char *)(track) + (i))\n";
    // The sink is volatile, so the compiler has to keep the stores in Tone and Wait and cannot
    // drop the playing as having no effect, which would falsify the sizes.
    main += "#include \"song.c\"\n#include \"tallisk_play.h\"\n"
            "volatile unsigned long tallisk_sink;\n"
            "static void Tone(tallisk_hz_t hz) { tallisk_sink = (unsigned long)hz; }\n"
            "static void Wait(unsigned long us) { tallisk_sink += us; }\n"
            "int main(void)\n{\n";
    // Key 1 of the map becomes "tallisk_play(Track1, TrackLength1[0], 125000UL, Tone, Wait);".
    // Calling for every array keeps them all referenced, so --gc-sections cannot discard one.
    for (const auto& [number, keys] : arrays) {
        const std::string n = std::to_string(number);
        main += "    tallisk_play(Track" + n + ", TrackLength" + n + "[0], 125000UL, Tone, Wait);\n";
    }
    return main + "    return 0;\n}\n";
}

std::uint64_t Number(const std::string& text, int base)
{
    return std::stoull(text, nullptr, base);
}

// Flash (code and constants) and RAM (variables) bytes of the program built in dir.
std::pair<std::uint64_t, std::uint64_t> Sizes(const CTarget& target, const std::filesystem::path& dir,
                                              const std::string& output)
{
    // Both stay 0 when a report doesn't match its pattern; the caller's check that flash is above
    // 0 then fails.
    std::uint64_t flash = 0, ram = 0;
    std::smatch m;
    if (target.m_sizes == ESizes::kGnu) {
        // text data bss dec hex filename
        static const std::regex row(R"(\n\s*(\d+)\s+(\d+)\s+(\d+)\s+\d+)");
        // The pattern wants digits right after the line break, so it passes over the heading row.
        // Initialized data counts twice, as flash holds its starting values and RAM the live copy:
        // text 1000, data 20, bss 5 give 1020 flash and 25 RAM.
        if (std::regex_search(output, m, row)) {
            flash = Number(m[1], 10) + Number(m[2], 10);
            ram = Number(m[2], 10) + Number(m[3], 10);
        }
    } else if (target.m_sizes == ESizes::kCc65) {
        // Segment list: Name Start End Size Align. File headers and the
        // NES cartridge's character ROM (CHARS, the library's font) are left out.
        static const std::regex row(R"((\w+)\s+[0-9A-F]{6}\s+[0-9A-F]{6}\s+([0-9A-F]{6})\s+[0-9A-F]{5})");
        const std::string map = ReadFileBytes((dir / "main.map").string());
        // Cut down to the segment table, so rows of the map's other tables can't be added in. The
        // second argument of substr is a length, hence the difference of the two positions.
        const std::string list =
            map.substr(map.find("Segment list"), map.find("Exports list") - map.find("Segment list"));
        // Sizes here are hexadecimal: a DATA row with size 000020 adds 32 bytes to both totals.
        for (auto it = std::sregex_iterator(list.begin(), list.end(), row); it != std::sregex_iterator(); ++it) {
            const std::string name = (*it)[1];
            const std::uint64_t size = Number((*it)[2], 16);
            if (name == "BSS" || name == "ZEROPAGE" || name == "INIT")
                ram += size;
            else if (name == "DATA")
                ram += size, flash += size; // initial values are in the image
            else if (name != "LOADADDR" && name != "EXEHDR" && name != "HEADER" && name != "CHARS")
                flash += size;
        }
    } else {
        // Intel HEX: the bytes of the image.
        std::istringstream hex(ReadFileBytes((dir / "main.ihx").string()));
        std::string line;
        // In a record, characters 1 and 2 hold the byte count and 7 and 8 the type, where 00 is
        // data. ":10000000..." adds 16; end and address records add nothing.
        while (std::getline(hex, line))
            if (line.size() > 9 && line[0] == ':' && line.substr(7, 2) == "00")
                flash += Number(line.substr(1, 2), 16);
        if (target.m_sizes == ESizes::kSdccZ80) {
            static const std::regex row(
                R"(\n(_DATA|_INITIALIZED|_BSEG|_BSS|_HEAP)\s+[0-9A-F]+\s+[0-9A-F]+ =\s+(\d+)\. bytes)");
            // Held in a named string because the regex iterators point into it and need it alive
            // for the whole loop.
            const std::string map = ReadFileBytes((dir / "main.map").string());
            for (auto it = std::sregex_iterator(map.begin(), map.end(), row); it != std::sregex_iterator(); ++it)
                ram += Number((*it)[2], 10);
        } else {
            // The internal RAM map: a cell per byte; letters are variables
            // ('a' to 'z' data, Q overlay, I indirect), 0 to 3 register banks.
            std::istringstream mem(ReadFileBytes((dir / "main.mem").string()));
            // Counting starts at ":|", since the hexadecimal row address before it may contain
            // letters from a to f that would pass for variables. A row "0x20:|a|a|b|Q|" adds 4.
            while (std::getline(mem, line))
                if (line.rfind("0x", 0) == 0 && line.find(":|") != std::string::npos)
                    for (const char c : line.substr(line.find(":|")))
                        ram += (c >= 'a' && c <= 'z') || c == 'Q' || c == 'I';
            // The start and end addresses are optional, so the captured number is the size whether
            // or not the row lists them.
            static const std::regex external(R"(EXTERNAL RAM\s+(?:0x[0-9a-f]+\s+0x[0-9a-f]+\s+)?(\d+))");
            const std::string text = ReadFileBytes((dir / "main.mem").string());
            if (std::regex_search(text, m, external))
                ram += Number(m[1], 10);
        }
    }
    return {flash, ram};
}

// A song is either a file named by m_midi or, when that is empty, one generated by m_make. A case
// with an empty m_midi therefore needs a non-null m_make.
struct CSongCase
{
    const char* m_name;
    std::string m_midi;
    MidiBuilder::Bytes (*m_make)();
    bool m_printSizes;
    // Targets that must refuse the text, and a piece of what they say.
    std::map<std::string, std::string> m_refused;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in place of a dump
// of its bytes.
void PrintTo(const CSongCase& c, std::ostream* os)
{
    *os << c.m_name;
}

class CompilersTest : public ::testing::TestWithParam<CSongCase>
{};

TEST_P(CompilersTest, CompileTheTextWithThePortablePlayer)
{
    const CSongCase& c = GetParam();
    CTempDir dir;
    std::string midi = c.m_midi;
    if (midi.empty()) {
        midi = dir / "song.mid";
        TestSongs::Write(midi, c.m_make());
    }
    if (!std::filesystem::exists(midi))
        GTEST_SKIP() << "needs " << midi << " from the Debian package openttd-openmsx";
    const std::string text = ConvertText(midi);
    // Parsed from the plain text for the PROGMEM target too: MainFor() uses only the array
    // numbers.
    const std::map<int, std::vector<int>> arrays = ParseArrays(text);
    // Absent compilers are collected instead of ending the test at once, so the installed ones are
    // still tried.
    std::set<std::string> missing;
    std::string table;
    for (const CTarget& target : Targets()) {
        SCOPED_TRACE(target.m_name);
        if (!HaveProgram(target.m_program)) {
            missing.insert(std::string(target.m_program) + " (Debian package " + target.m_package + ")");
            continue;
        }
        // The index comes from the element's address, which works only while target is a reference
        // into the vector. Each target needs its own folder because several write the same names,
        // such as main.map.
        const std::filesystem::path folder = dir.Path() / std::to_string(&target - Targets().data());
        std::filesystem::create_directory(folder);
        WriteFileBytes((folder / "song.c").string(), target.m_progmem ? ConvertText(midi, {"--progmem"}) : text);
        WriteFileBytes((folder / "main.c").string(), MainFor(arrays, target.m_progmem));
        std::string command = target.m_command;
        command.replace(command.find("{inc}"), 5, Quoted(std::string(TALLISK_SOURCE_DIR) + "/players/c"));
        // The compilers write their output and map files to the current folder, which is where
        // Sizes() looks for them.
        const CCommandResult r = RunCommand("cd " + Quoted(folder.string()) + " && " + command);
        // Looked up by the exact m_name, so a refusal listed for the plain AVR target doesn't
        // cover its PROGMEM variant, which must still build.
        const auto refused = c.m_refused.find(target.m_name);
        if (refused != c.m_refused.end()) {
            EXPECT_NE(r.m_status, 0) << command << " accepted it";
            EXPECT_NE(r.m_output.find(refused->second), std::string::npos) << r.m_output;
            table += std::string("| ") + target.m_name + " | refused: " + refused->second + " | |\n";
            continue;
        }
        // A failure here leaves the test body, so later targets aren't tried and no table is
        // printed.
        ASSERT_EQ(r.m_status, 0) << command << "\n" << r.m_output;
        const auto [flash, ram] = Sizes(target, folder, r.m_output);
        EXPECT_GT(flash, 0u);
        table +=
            std::string("| ") + target.m_name + " | " + std::to_string(flash) + " | " + std::to_string(ram) + " |\n";
    }
    if (c.m_printSizes)
        std::cout << "flash and RAM bytes for " << midi << ":\n" << table;
    // Skipping comes last, after the table is printed. GoogleTest still reports a test as failed
    // if an earlier expectation failed, whatever is skipped here.
    if (!missing.empty()) {
        std::string list;
        for (const auto& m : missing)
            list += " " + m;
        GTEST_SKIP() << "needs" << list;
    }
}

const char* const kRealSong = "/usr/share/games/openttd/baseset/openmsx/city_blues_redfarn.mid";
// Has to equal the m_name in Targets() letter for letter; otherwise the refusal isn't found and
// the expected link error fails the test.
const std::string kAvrRam = "avr-gcc -mmcu=atmega328p";

// The names become part of the test names, so they keep to letters, digits and underscores, and
// must differ from one another.
INSTANTIATE_TEST_SUITE_P(
    Songs, CompilersTest,
    ::testing::Values(CSongCase{"melody", std::string(TALLISK_SOURCE_DIR) + "/examples/melody.mid", nullptr, false, {}},
                      CSongCase{"duet", std::string(TALLISK_SOURCE_DIR) + "/examples/duet.mid", nullptr, false, {}},
                      // Four arrays of 608 entries: more than the ATmega328P's 2 KB of RAM.
                      CSongCase{"real_song", kRealSong, nullptr, true, {{kAvrRam, "is not within region"}}},
                      CSongCase{
                          "text_limit", {}, TestSongs::PastTheTextLimit, false, {{kAvrRam, "is not within region"}}},
                      // An empty array, { }: sdcc stops at it.
                      CSongCase{"empty_array_division_0",
                                {},
                                TestSongs::DivisionZero,
                                false,
                                {{"sdcc -mmcs51", "syntax error"}, {"sdcc -mz80", "syntax error"}}}),
    [](const auto& row) { return std::string(row.param.m_name); });
} // namespace
