// tallisk-convert --header: the header declares what the text defines, as
// the C compiler, a C++ includer and avr-gcc (arrays in flash) see them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

#include "convert/report/SongHeader.h"
#include "tests/cli/CliTestSupport.h"

using nlohmann::json;

namespace
{
// Builds the bytes of a meta event: FF, the type, the length and the text. With type 6 and
// "loopStart" that is FF 06 09 and nine letters. The length takes one byte, and MIDI reads its top
// bit as "more follows", so the text has to stay under 128 bytes. The tick is given by the timed
// event that holds the result.
std::string MetaText(int type, const std::string& text)
{
    return std::string{'\xFF', static_cast<char>(type), static_cast<char>(text.size())} + text;
}

// A shell command's output (standard error included) and exit status.
struct CShellResult
{
    // The command's exit status, or -1 when the output has no "exit" line to read it from.
    int m_status;
    std::string m_output;
};
CShellResult Shell(const std::string& command)
{
    // The parentheses make a subshell, so the redirection covers every command in the chain, and
    // an exit inside it still lets the echo run.
    const std::string out = CommandOutput("(" + command + ") 2>&1; echo \"exit $?\"");
    // Searched from the end, because the command's own output may hold "exit " too; the echoed
    // line is the last one.
    const std::size_t last = out.rfind("exit ");
    if (last == std::string::npos)
        return {-1, out};
    return {std::atoi(out.c_str() + last + 5), out.substr(0, last)};
}

// The shell's "command -v" fails for a program that is not on the path, so tests can skip instead
// of failing.
bool Have(const std::string& program)
{
    return Shell("command -v " + program).m_status == 0;
}

// The arrays of a conversion as its JSON report tells them: name number,
// entries and loop.
struct CArrayFacts
{
    int m_number;
    int m_entries;
    // Both loop bounds stay -1 for an array without a loop; Checker tests for that before it
    // writes its loop checks.
    int m_loopStart = -1;
    int m_loopEnd = -1;
};

std::vector<CArrayFacts> ArraysOf(const json& report)
{
    std::vector<CArrayFacts> arrays;
    for (const auto& a : report["arrays"]) {
        const std::string name = a["name"];
        // The number is what follows the last "Track", so "Song_Track1" gives 1 whatever the
        // prefix holds.
        CArrayFacts facts{std::stoi(name.substr(name.rfind("Track") + 5)), a["entries"].get<int>()};
        if (a.contains("loop")) {
            facts.m_loopStart = a["loop"]["start"];
            facts.m_loopEnd = a["loop"]["end"];
        }
        arrays.push_back(facts);
    }
    return arrays;
}

// C that checks the header against the facts: the sizes of the arrays that
// the text defines (when it is included too) and the constants, at compile
// time; the length and loop lines that the program reads, at run time. It
// prints the microseconds per entry.
std::string Checker(const std::vector<CArrayFacts>& arrays, const std::string& p, bool withText)
{
    // Including the header twice proves that its guard works: a second copy of its declarations
    // must do no harm.
    std::string c = "#include <stdio.h>\n#include \"song.h\"\n#include \"song.h\"\n";
    if (withText)
        c += "#include \"song.c\"\n";
    // TrackList applies its argument to each array, so ONE turns it into a sum: two arrays give 0
    // +1 +1, which is 2. The leading 0 keeps the enum valid when the list is empty.
    c += "#define ONE(n) +1\nenum { kListed = 0 " + p + "TrackList(ONE) };\n";
    c += "_Static_assert(kListed == " + p + "TrackCount, \"TrackList\");\n";
    c += "_Static_assert(" + p + "TrackCount == " + std::to_string(arrays.size()) + ", \"TrackCount\");\n";
    std::string run;
    for (const auto& a : arrays) {
        const std::string n = std::to_string(a.m_number);
        const std::string entries = p + "TrackEntries" + n;
        // The numbers from the JSON report are written into the C source as literals, so a header
        // that disagrees with the report stops the compilation.
        c += "_Static_assert(" + entries + " == " + std::to_string(a.m_entries) + ", \"entries\");\n";
        if (withText)
            c += "_Static_assert(sizeof " + p + "Track" + n + " == " + entries + ", \"array size\");\n";
        // An element of a const array is no constant expression in C, so this check has to wait
        // until the program runs. The return values 1, 2 and 3 tell which kind of check failed.
        run += "    if (" + p + "TrackLength" + n + "[0] != " + entries + ") return 1;\n";
        if (a.m_loopStart >= 0) {
            c += "_Static_assert(" + p + "TrackLoopStart" + n + " == " + std::to_string(a.m_loopStart) + " && " + p +
                 "TrackLoopEnd" + n + " == " + std::to_string(a.m_loopEnd) + ", \"loop\");\n";
            run += "    if (" + p + "TrackLoop" + n + "[0] != " + p + "TrackLoopStart" + n + " || " + p + "TrackLoop" +
                   n + "[1] != " + p + "TrackLoopEnd" + n + ") return 2;\n";
        }
        // Reads the last entry through the header's own count. The fixtures play only keys 57, 60
        // and 69, so 0x7F is not expected there.
        run += "    if (" + p + "Track" + n + "[" + entries + " - 1] == 0x7F) return 3;\n";
    }
    // Seventeen significant digits bring a double back unchanged, which lets the caller compare
    // the exact figure for equality. The space after it marks where the rounded figure starts.
    return c + "int main(void)\n{\n" + run + "    printf(\"%.17g %lu\\n\", " + p + "UsPerEntryExact, " + p +
           "UsPerEntry);\n    return 0;\n}\n";
}

struct CHeaderCase
{
    const char* m_name;
    const char* m_file; // of the fixtures below
    std::vector<std::string> m_options;
    // Has to repeat the value of --prefix in m_options, because Checker builds the names it looks
    // for from it.
    const char* m_prefix;
};

class SongHeader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two voices with a tempo change, and a looped melody.
        m_files["two"] =
            Fixture(m_dir, "two.mid",
                    MidiFile(1, 96,
                             {Join({{{0, TempoEvent(400000)}}, Note(69, 0, 384), {{384, TempoEvent(600000)}}}),
                              Note(57, 0, 192)}));
        // The markers stand in a track of their own without notes, at ticks 96 and 288. With 96
        // ticks to the beat, the loop runs from the end of the first beat to the end of the third.
        m_files["loop"] = Fixture(m_dir, "loop.mid",
                                  MidiFile(1, 96,
                                           {{{96, MetaText(0x06, "loopStart")}, {288, MetaText(0x06, "loopEnd")}},
                                            Note(69, 0, 384),
                                            Note(60, 0, 340)}));
    }
    // Converts with the options into song.c and song.h; returns the JSON
    // report's arrays.
    std::vector<CArrayFacts> Convert(const CHeaderCase& row)
    {
        // Runs the conversion twice, with and without --header, so that a header option that
        // altered the arrays' text would show up here.
        std::vector<std::string> args = row.m_options;
        args.insert(args.end(),
                    {"--header", m_dir / "song.h", "-o", m_dir / "song.c", "--report=json", m_files.at(row.m_file)});
        const CRunResult result = RunConvert(args);
        EXPECT_EQ(result.m_status, 0) << result.m_err;
        // The text is the one written without the header.
        std::vector<std::string> plain = row.m_options;
        plain.push_back(m_files.at(row.m_file));
        EXPECT_EQ(ReadFileBytes(m_dir / "song.c"), RunConvert(plain).m_out);
        // Standard error has to be JSON and nothing else; a stray warning line would make the
        // parse throw.
        return ArraysOf(json::parse(result.m_err));
    }
    // What --us-per-entry prints for the same conversion.
    std::string UsPerEntry(const CHeaderCase& row)
    {
        // This needs a run of its own, because --us-per-entry is refused together with --header.
        // The result keeps its newline, at which strtod stops.
        std::vector<std::string> args = row.m_options;
        args.insert(args.end(), {"--us-per-entry", m_files.at(row.m_file)});
        const CRunResult result = RunConvert(args);
        EXPECT_EQ(result.m_status, 0) << result.m_err;
        return result.m_out;
    }
    // "The C compiler runs the checker": its output.
    std::string RunC(const std::vector<CArrayFacts>& arrays, const std::string& prefix)
    {
        // check.c includes song.c itself, so it is compiled alone; adding song.c to the command
        // would define the arrays twice.
        WriteFileBytes(m_dir / "check.c", Checker(arrays, prefix, true));
        // With -Werror a mere warning about the header fails the test. The status is also nonzero
        // when a compile-time assertion fails or the checker returns 1, 2 or 3.
        const CShellResult built = Shell("cd " + m_dir.Path().string() +
                                         " && cc -std=c11 -Wall -Wextra -Werror -pedantic -o check check.c && ./check");
        EXPECT_EQ(built.m_status, 0) << built.m_output;
        return built.m_output;
    }

    CTempDir m_dir;
    // Maps the short names used in CHeaderCase::m_file to the paths of the songs, which SetUp
    // fills in before each test.
    std::map<std::string, std::string> m_files;
};

const std::vector<CHeaderCase>& Cases()
{
    static const std::vector<CHeaderCase> cases = {
        {"plain", "two", {}, ""},
        {"prefix and uint8_t", "two", {"--prefix", "Song_", "--type", "uint8_t"}, "Song_"},
        {"signed char, half beats", "two", {"--type", "signed char", "--step", "0.5"}, ""},
        {"a grid in milliseconds", "two", {"--grid-ms", "33.3"}, ""},
        {"a loop", "loop", {"--loop", "--prefix", "L"}, "L"},
        {"a loop on whole beats", "loop", {"--loop", "--step", "1"}, ""},
    };
    return cases;
}

TEST_F(SongHeader, MatchesTheTextForTheCCompiler)
{
    for (const auto& row : Cases()) {
        SCOPED_TRACE(row.m_name);
        const std::vector<CArrayFacts> arrays = Convert(row);
        ASSERT_FALSE(arrays.empty());
        const std::string printed = RunC(arrays, row.m_prefix);
        // The exact figure is the one --us-per-entry prints, and the whole
        // number is it rounded.
        const double us = std::strtod(UsPerEntry(row).c_str(), nullptr);
        EXPECT_EQ(std::strtod(printed.c_str(), nullptr), us) << printed;
        // Parses from the space onwards, as strtoul skips leading blanks. For the plain row, a
        // quarter of a 400000 us beat, the output is "100000 100000".
        EXPECT_EQ(std::strtoul(printed.c_str() + printed.find(' '), nullptr, 10),
                  static_cast<unsigned long>(std::llround(us)));
    }
}

// Compiles song.c as C and main.cpp as C++, so the program links only if the header's declarations
// name the same symbols in both languages. The static_assert and the constexpr need the counts and
// loop bounds to be compile-time constants in C++ as well.
TEST_F(SongHeader, LinksFromCPlusPlus)
{
    if (!Have("c++"))
        GTEST_SKIP() << "needs c++ from the Debian package g++";
    const CHeaderCase row{"prefix", "loop", {"--loop", "--prefix", "Song_", "--type", "unsigned char"}, "Song_"};
    const std::vector<CArrayFacts> arrays = Convert(row);
    // Fatal, because the expected output below indexes both arrays.
    ASSERT_EQ(arrays.size(), 2u);
    WriteFileBytes(m_dir / "main.cpp", "#include \"song.h\"\n#include <cstdio>\n"
                                       "static_assert(Song_TrackEntries1 > 0 && Song_TrackCount == 2, \"constants\");\n"
                                       "constexpr int kLoopLength = Song_TrackLoopEnd0 - Song_TrackLoopStart0;\n"
                                       "int main()\n{\n    unsigned sum = 0;\n"
                                       "    for (int i = 0; i < Song_TrackLength1[0]; ++i)\n"
                                       "        sum += Song_Track1[i];\n"
                                       "    std::printf(\"%u %d %d\\n\", sum, kLoopLength, Song_TrackLoop0[1]);\n}\n");
    const CShellResult built = Shell("cd " + m_dir.Path().string() +
                                     " && cc -c song.c -o song.o && c++ -std=c++17 -Wall -Wextra -Werror -o main "
                                     "main.cpp song.o && ./main");
    ASSERT_EQ(built.m_status, 0) << built.m_output;
    // Track1 holds key 60 in every entry it has.
    const std::string expected = std::to_string(60 * arrays[1].m_entries) + " " +
                                 std::to_string(arrays[0].m_loopEnd - arrays[0].m_loopStart) + " " +
                                 std::to_string(arrays[0].m_loopEnd) + "\n";
    EXPECT_EQ(built.m_output, expected);
}

TEST_F(SongHeader, DeclaresFlashArraysForAvrGcc)
{
    if (!Have("avr-gcc"))
        GTEST_SKIP() << "needs avr-gcc from the Debian package gcc-avr";
    for (const auto& row :
         std::vector<CHeaderCase>{{"progmem", "loop", {"--progmem", "--loop"}, ""},
                                  {"progmem uint8_t", "two", {"--progmem", "--type", "uint8_t"}, ""}}) {
        SCOPED_TRACE(row.m_name);
        const std::vector<CArrayFacts> arrays = Convert(row);
        ASSERT_FALSE(arrays.empty());
        // The text and the header in one unit: any declaration that
        // disagrees with its definition fails to compile.
        std::string check = Checker(arrays, row.m_prefix, true);
        // The 19 characters are the whole include line with its newline. Printing is replaced by
        // nothing, since check.elf is only built, not run: on this target the compile-time
        // assertions do the checking.
        check.replace(check.find("#include <stdio.h>\n"), 19, "#define printf(...) ((void)0)\n");
        WriteFileBytes(m_dir / "check.c", check);
        // A program that reads the flash through the header alone, linked
        // with the text.
        WriteFileBytes(m_dir / "main.c", "#include \"song.h\"\nvolatile unsigned char sink;\nint main(void)\n{\n"
                                         "    for (int i = 0; i < TrackEntries0; ++i)\n"
                                         "        sink = pgm_read_byte(&Track0[i]);\n    return 0;\n}\n");
        const std::string flags = "avr-gcc -mmcu=atmega328p -Os -std=gnu11 -Wall -Wextra -Werror ";
        const CShellResult built = Shell("cd " + m_dir.Path().string() + " && " + flags + "-o check.elf check.c && " +
                                         flags + "-o main.elf main.c song.c");
        EXPECT_EQ(built.m_status, 0) << built.m_output;
    }
}

// Converts both songs in one batch, then each by itself, and expects equal headers. The single
// runs write to single.c, so the names match only if --prefix-from-name does not take the prefix
// from the output file.
TEST_F(SongHeader, BesideEveryOutputOfABatch)
{
    const std::string out = m_dir / "out";
    std::filesystem::create_directory(out);
    const CRunResult result =
        RunConvert({"-d", out, "--header", ".h", "--prefix-from-name", m_files["two"], m_files["loop"]});
    ASSERT_EQ(result.m_status, 0) << result.m_err;
    EXPECT_EQ(FolderNames(out), (std::vector<std::string>{"loop.c", "loop.h", "two.c", "two.h"}));
    for (const char* name : {"two", "loop"}) {
        SCOPED_TRACE(name);
        const CRunResult single =
            RunConvert({"--prefix-from-name", "--header", m_dir / "single.h", "-o", m_dir / "single.c", m_files[name]});
        ASSERT_EQ(single.m_status, 0) << single.m_err;
        // The same header but for its guard, which is named after the file.
        std::string header = ReadFileBytes(m_dir / "single.h");
        const std::string guard = CSongHeader::Guard("single.h");
        // Replaces every occurrence of the guard. The loop ends because the new guard, such as the
        // one for two.h, does not contain the old one.
        for (std::size_t at; (at = header.find(guard)) != std::string::npos;)
            header.replace(at, guard.size(), CSongHeader::Guard(std::string(name) + ".h"));
        EXPECT_EQ(ReadFileBytes(out + "/" + name + ".h"), header);
    }
}

TEST(SongHeaderOptions, RefusesWhatWouldGoWrong)
{
    CTempDir dir;
    const std::string song = Fixture(dir, "song.mid", MidiFile(0, 96, {Note(69, 0, 96)}));
    struct CRow
    {
        std::vector<std::string> m_args;
        // A part of the expected message, searched for anywhere in standard error.
        std::string m_error;
    } rows[] = {
        {{"--header", "-", song}, "option --header needs a file name"},
        {{"--header", dir / "a.c", "-o", dir / "a.c", song},
         "(--header) and '" + dir / "a.c" + "' (-o) are the same file"},
        {{"--header", song, song}, "(--header) and '" + song + "' (input) are the same file"},
        {{"--wav", dir / "a.wav", "--header", dir / "a.wav", song},
         "(--header) and '" + dir / "a.wav" + "' (--wav) are the same file"},
        {{"-d", dir.Path().string(), "--header", "h", song}, "option --header with -d needs an extension such as .h"},
        {{"-d", dir.Path().string(), "--header", ".c", song},
         "(--header) and '" + dir / "song.c" + "' (-d) are the same file"},
        {{"-d", dir.Path().string(), "--header", ".mid", song},
         "(--header) and '" + song + "' (input) are the same file"},
        {{"--us-per-entry", "--header", dir / "a.h", song}, "option --us-per-entry takes no other options"},
        {{"--check", song, "--header", dir / "a.h"}, "option --check takes no other options"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.m_error);
        const CRunResult result = RunConvert(row.m_args);
        EXPECT_EQ(result.m_status, 2);
        EXPECT_NE(result.m_err.find(row.m_error), std::string::npos) << result.m_err;
        // The rows that name a.h must be refused before anything is written; for the others this
        // holds anyway.
        EXPECT_FALSE(std::filesystem::exists(dir / "a.h"));
    }
}

// Checks the guard and the text without running the converter. The guard drops the folder, turns
// letters to capitals and other signs to underscores, and ends in _H even for a name without an
// extension. Its fixed start keeps "9.h" from giving a macro name that begins with a digit.
TEST(SongHeaderText, GuardsAndComments)
{
    struct CRow
    {
        const char* m_header;
        const char* m_guard;
    } rows[] = {
        {"song.h", "TALLISK_SONG_SONG_H"},
        {"dir.d/my-song.v2.h", "TALLISK_SONG_MY_SONG_V2_H"},
        {"Bill Bailey", "TALLISK_SONG_BILL_BAILEY_H"},
        {"9.h", "TALLISK_SONG_9_H"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CSongHeader::Guard(row.m_header), row.m_guard) << row.m_header;
    // The song's name without its folder, its bytes printable.
    CConversionReport report;
    CSongHeader::CInput input;
    input.m_song = "/tmp/a*/b\n\xC3\xA9.mid";
    input.m_headerName = "a.h";
    const std::string text = CSongHeader::Text(report, CConversionOptions{}, input);
    EXPECT_EQ(text.substr(0, text.find('\n')), "/* Arrays of b???.mid, written by tallisk-convert --header */");
    // A report without arrays still defines both macros, with TrackList expanding to nothing, so
    // code that uses them compiles.
    EXPECT_NE(text.find("#define TrackCount 0\n#define TrackList(X)\n"), std::string::npos);
}
} // namespace
