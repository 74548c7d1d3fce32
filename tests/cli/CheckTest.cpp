/*
 * Tests the check of converted text both in process, through CConvertedText, and through the built
 * program run with --check. Small texts are checked whole and again in short reads, and both
 * results must agree before they are compared with the expected list. Texts written to a temporary
 * folder go to the program, whose exit status and messages are compared. Further tests cover the
 * limits: declarations without end, a full listing, and the memory that the largest text may take.
 */
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

#include "convert/check/ConvertedText.h"
#include "tests/cli/CliTestSupport.h"

namespace
{
const std::string kExamples = std::string(TALLISK_SOURCE_DIR) + "/examples/";

// Replaces the first occurrence of from. If there is none, a failure is recorded, but the test
// goes on with the text unchanged.
std::string ReplaceOnce(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

std::vector<std::string> ProblemsOf(const CConvertedText& checked)
{
    std::vector<std::string> out;
    for (const auto& p : checked.Problems())
        out.push_back(std::to_string(p.m_line) + ": " + p.m_message);
    return out;
}

// The problems of a text in memory; read three bytes at a time, the same.
std::vector<std::string> Problems(const std::string& text)
{
    CConvertedText checked;
    // Problems do not make Check return false: the faulty texts of the cases come through here
    // too, and what is wrong with them is found in Problems().
    EXPECT_TRUE(checked.Check(text));
    CConvertedText inPieces;
    std::size_t at = 0;
    EXPECT_TRUE(inPieces.Check([&](char* buffer, std::size_t size) {
        // At most three bytes go out per call, so names, numbers and comments get split across
        // reads. A text of 7 bytes comes as 3, 3, 1 and then 0 for its end. The values in the
        // braces must share one type, hence std::size_t{3}.
        const std::size_t n = std::min({size, text.size() - at, std::size_t{3}});
        text.copy(buffer, n, at);
        at += n;
        return n;
    }));
    EXPECT_EQ(ProblemsOf(inPieces), ProblemsOf(checked));
    return ProblemsOf(checked);
}
} // namespace

// The duet's text, as converted and after hand edits, checked by the program.
TEST(ConvertCheck, ConvertedTextAndHandEdits)
{
    CTempDir dir;
    const std::string text = RunConvert({kExamples + "duet.mid"}).m_out;
    // Line 1 is the header comment, lines 2 to 6 Track0, line 7 TrackLength0,
    // line 8 empty, lines 9 to 13 Track1, line 14 TrackLength1.
    // -1 for a text that is not there, which fails the assertions below.
    auto lineOf = [&](const char* what) -> std::ptrdiff_t {
        const std::size_t at = text.find(what);
        EXPECT_NE(at, std::string::npos) << what;
        if (at == std::string::npos)
            return -1;
        // A line number is one more than the newlines before the match. Only '\n' is counted, so a
        // CR LF line end counts once.
        return 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    };
    // The reports below name these lines as fixed numbers. If the converter lays the text out
    // differently, the test stops here instead of failing case by case.
    ASSERT_EQ(lineOf("const int TrackLength0"), 7);
    ASSERT_EQ(lineOf("const char Track1"), 9);
    ASSERT_EQ(lineOf("const int TrackLength1"), 14);
    struct Case
    {
        const char* m_name;
        std::string m_text;
        int m_status;
        std::string m_report; // the path stands for "F"
    };
    const Case cases[] = {
        {"as converted", text, 0, "F: 2 arrays checked, all agree with their length lines\n"},
        {"one entry deleted", ReplaceOnce(text, " ,0x43,0x00", " ,0x00"), 1,
         "F:7: TrackLength0 says 36, but Track0 (line 2) has 35 entries\nF: 2 arrays checked, 1 problem\n"},
        {"length line removed", ReplaceOnce(text, "const int TrackLength1[]={36};\r\n", ""), 1,
         "F:9: Track1 has no length line TrackLength1\nF: 2 arrays checked, 1 problem\n"},
        {"array removed",
         text.substr(0, text.find("const char Track1")) + "\r\n" + text.substr(text.find("const int TrackLength1")), 1,
         "F:10: TrackLength1 has no array Track1\nF: 1 array checked, 1 problem\n"},
        {"entry out of range", ReplaceOnce(text, "0x2B,0x2B", "0x2B,0xFFFFFFAB"), 1,
         "F:11: entry 18 of Track1 is 4294967211, which char does not hold (0 to 127 on every compiler)\n"
         "F: 2 arrays checked, 1 problem\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        const std::string path = Fixture(dir, "song.c", c.m_text);
        const CRunResult result = RunConvert({"--check", path});
        EXPECT_EQ(result.m_status, c.m_status);
        std::string report;
        // Puts the real path where a line of m_report starts with "F:". Only the F is replaced and
        // the colon is copied on the next turn. The test for the line start leaves an "F:" inside
        // a message as it is.
        for (std::size_t i = 0; i < c.m_report.size(); ++i)
            report += c.m_report.compare(i, 2, "F:") == 0 && (i == 0 || c.m_report[i - 1] == '\n')
                          ? path
                          : c.m_report.substr(i, 1);
        EXPECT_EQ(result.m_out, report);
        EXPECT_EQ(result.m_err, "");
    }

    // Standard input, and a file that cannot be read.
    const std::string path = Fixture(dir, "song.c", text);
    const CRunResult fromStdin = RunConvert({"--check", "-"}, path);
    EXPECT_EQ(fromStdin.m_status, 0);
    EXPECT_EQ(fromStdin.m_out, "standard input: 2 arrays checked, all agree with their length lines\n");
    // A file that cannot be read gives the same status 1 as a text with problems; the message on
    // standard error tells them apart.
    const CRunResult missing = RunConvert({"--check", dir / "missing.c"});
    EXPECT_EQ(missing.m_status, 1);
    EXPECT_EQ(missing.m_err, "tallisk-convert: " + (dir / "missing.c") + ": No such file or directory\n");
}

// What the reader of converted text accepts and what it finds, on small texts.
TEST(ConvertCheck, HandWrittenTexts)
{
    struct Case
    {
        const char* m_name;
        std::string m_text;
        // In listing order: by line, but within a line not always by position. In
        // {1,2,0x,0x3C,,0x3C} the missing entry is listed before the bad entry 3, though it comes
        // later in the text.
        std::vector<std::string> m_problems;
    };
    const Case cases[] = {
        {"LF line ends, comments, decimal and a trailing comma",
         "// melody\n#include <stdint.h>\nconst char Track0[] = { 60, 62, /* held */ 0x40,\n 0, };\n"
         "const int TrackLength0[] = { 4 };\n",
         {}},
        {"a length as a plain constant", "const char Track3[]={1,2};\nconst int TrackLength3 = 2;\n", {}},
        {"a flash attribute and unsigned entries",
         "const unsigned char Track0[] PROGMEM = {200, 255};\nconst int TrackLength0[]={2};\n",
         {}},
        {"signed entries", "const signed char Track0[]={-128, -1, 127};\nconst int TrackLength0[]={3};\n", {}},
        {"no arrays at all", "/*Format:1, Tracks:1 TPQ:96*/\r\n", {}},
        {"char holds 0 to 127 on every compiler",
         "const char Track0[]={\n 127,\n 128,\n -1};\nconst int TrackLength0[]={3};\n",
         {"3: entry 2 of Track0 is 128, which char does not hold (0 to 127 on every compiler)",
          "4: entry 3 of Track0 is -1, which char does not hold (0 to 127 on every compiler)"}},
        {"an entry that is not a number",
         "const char Track0[]={1,\nNOTE_C4,'a'};\nconst int TrackLength0[]={3};\n",
         {"2: entry 2 of Track0 is not a number", "2: entry 3 of Track0 is not a number"}},
        {"an entry deleted with its value only",
         "const char Track0[]={1,,3};\nconst int TrackLength0[]={3};\n",
         {"1: an entry of Track0 is missing before a comma",
          "2: TrackLength0 says 3, but Track0 (line 1) has 2 entries"}},
        {"an array defined twice",
         "const char Track0[]={1};\nconst char Track0[]={2};\nconst int TrackLength0[]={1};\n",
         {"2: Track0 is defined again (first on line 1)"}},
        {"a length that is not a number",
         "const char Track0[]={1};\nconst int TrackLength0[]={1+0};\n",
         {"2: TrackLength0 does not hold a single number"}},
        {"an unknown entry type",
         "const note_t Track0[]={1};\nconst int TrackLength0[]={1};\n",
         {"1: Track0 has entries of type 'note_t', whose range is not known"}},
        {"a list that is cut off",
         "const char Track0[]={1,2,\n3\n",
         {"1: Track0 has no closed {...} list of entries", "1: declaration is not closed with ';'",
          "1: Track0 has no length line TrackLength0"}},
        {"a comment that is not closed",
         "const char Track0[]={1};\nconst int TrackLength0[]={1};\n/* end",
         {"3: comment is not closed"}},
        {"a backslash-newline in a string counts its line",
         "const char* name = \"duet\\\n in two parts\";\nconst char Track0[]={1,\n300};\nconst int "
         "TrackLength0[]={2};\n",
         {"4: entry 2 of Track0 is 300, which char does not hold (0 to 127 on every compiler)"}},
        {"a backslash and CR LF in a character literal counts its line",
         "const char c = '\\\r\n';\r\nconst char Track0[]={300};\r\nconst int TrackLength0[]={1};\r\n",
         {"3: entry 1 of Track0 is 300, which char does not hold (0 to 127 on every compiler)"}},
        {"a string left open at the end of its line keeps the line break",
         "const char* name = \"duet\n;\nconst char Track0[]={1,\n300};\nconst int TrackLength0[]={2};\n",
         {"4: entry 2 of Track0 is 300, which char does not hold (0 to 127 on every compiler)"}},
        {"a backslash-newline continues a // comment",
         "// two parts \\\n and a bass\nconst char Track0[]={1,2};\nconst int TrackLength0[]={3};\n",
         {"4: TrackLength0 says 3, but Track0 (line 3) has 2 entries"}},
        {"a backslash-newline in a /* comment */",
         "/* two \\\n parts */ const char Track0[]={1,\n300};\nconst int TrackLength0[]={2};\n",
         {"3: entry 2 of Track0 is 300, which char does not hold (0 to 127 on every compiler)"}},
        {"a '[' after the '=' names the declaration",
         "const int tempo = 1, TrackLength0[] = {2};\nconst char Track0[]={1,2};\n",
         {}},
        {"an entry's comma after a preprocessor line, a comment or empty lines",
         "const char Track0[]={300\n#if 1\n,1/* x */,300\n\n,2 \t\n};\nconst int TrackLength0[]={4};\n",
         {"1: entry 1 of Track0 is 300, which char does not hold (0 to 127 on every compiler)",
          "3: entry 3 of Track0 is 300, which char does not hold (0 to 127 on every compiler)"}},
        {"literals that run into other tokens before their comma",
         "const char Track0[]={1'a',2\"b\",0x1g,3u,4lul,5 6,7};\nconst int TrackLength0[]={6};\n",
         {"1: entry 1 of Track0 is not a number", "1: entry 2 of Track0 is not a number",
          "1: entry 3 of Track0 is not a number", "1: entry 5 of Track0 is not a number",
          "1: entry 6 of Track0 is not a number", "2: TrackLength0 says 6, but Track0 (line 1) has 7 entries"}},
        {"hex entries in either case, of any number of digits, in and out of range",
         "const char Track0[]={1,2,0x3C,0X3c,0x7F,0x80,0x00000040,0x0000000000000041,0x00000000000000042,"
         "0xFFFFFF80,3};\nconst int TrackLength0[]={11};\n",
         {"1: entry 6 of Track0 is 128, which char does not hold (0 to 127 on every compiler)",
          "1: entry 10 of Track0 is 4294967168, which char does not hold (0 to 127 on every compiler)"}},
        {"two-digit hex entries from 0x80 up in signed char",
         "const signed char Track0[]={1,2,0x7F,0x80,0xFF,0x00,};\nconst int TrackLength0[]={6};\n",
         {"1: entry 4 of Track0 is 128, which signed char does not hold (-128 to 127 on every compiler)",
          "1: entry 5 of Track0 is 255, which signed char does not hold (-128 to 127 on every compiler)"}},
        {"hex entries with a suffix, a third digit or a letter that is no digit",
         "const unsigned char Track0[]={1,2,0xFF,0x100,0x3Cu,0x3G,0xff};\nconst int TrackLength0[]={7};\n",
         {"1: entry 4 of Track0 is 256, which unsigned char does not hold (0 to 255 on every compiler)",
          "1: entry 6 of Track0 is not a number"}},
        {"a hex prefix without digits, and an entry missing between hex entries",
         "const uint8_t Track0[]={1,2,0x,0x3C,,0x3C};\nconst int TrackLength0[]={5};\n",
         {"1: an entry of Track0 is missing before a comma", "1: entry 3 of Track0 is not a number"}},
        {"a text that ends after hex entries",
         "const char Track0[]={1,2,0x3C,0x3C,0x3C",
         {"1: Track0 has no closed {...} list of entries", "1: declaration is not closed with ';'",
          "1: Track0 has no length line TrackLength0"}},
        {"backslash-newlines between entries, inside one and inside a name",
         "const char Track0[]={1,2,3\\\n,4,0x3\\\nC,5\\\r\n};\nconst int Track\\\nLength0[]={6};\n",
         {}},
        {"a backslash-newline joins two digits into one entry",
         "const char Track0[]={1,2,1\\\n2,300};\nconst int TrackLength0[]={3};\n",
         {"2: entry 4 of Track0 is 300, which char does not hold (0 to 127 on every compiler)",
          "3: TrackLength0 says 3, but Track0 (line 1) has 4 entries"}},
        {"other declarations are passed over",
         "const int tempo = 120;\nconst char Track0[]={1};\nint Track[]={1,2};\nconst int TrackLength0[]={1};\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        EXPECT_EQ(Problems(c.m_text), c.m_problems);
    }
}

namespace
{
// A reader of text made of a head, then a body repeated without end.
CConvertedText::FRead Endless(std::string head, std::string body, std::uint64_t& bytesRead)
{
    // The lambda owns copies of head and body, but bytesRead is a reference and must outlive the
    // reader. It is mutable because at carries the place in the text from one call to the next.
    return [head, body, &bytesRead, at = std::size_t{0}](char* buffer, std::size_t size) mutable {
        std::size_t n = 0;
        for (; n < size; ++n, ++at) {
            // Going back to head.size() repeats the body alone: with head "ab" and body "xy", at
            // goes 0, 1, 2, 3 and then from 4 back to 2. The body must not be empty, or at would
            // run past its end.
            if (at == head.size() + body.size())
                at = head.size();
            buffer[n] = at < head.size() ? head[at] : body[at - head.size()];
        }
        bytesRead += n;
        // The buffer is filled whole at each call, so the reader never reports an end; only the
        // check itself can stop.
        return n;
    };
}
} // namespace

// The check stops at a declaration that runs on past the limit, wherever
// the rest of the text would end; declarations under it pass however many.
TEST(ConvertCheck, DeclarationLimit)
{
    constexpr std::uint64_t kLimit = 1000;
    struct Case
    {
        const char* m_name;
        std::string m_head;
        std::string m_body;
        // The line on which the declaration or comment that runs on begins, not the line reached
        // when the limit is hit.
        std::uint64_t m_stopLine;
    };
    const Case cases[] = {
        {"nothing but zero bytes", "", std::string(64, '\0'), 1},
        {"an array without end", "\n\nconst char Track0[]={", "1,\n", 3},
        {"a comment without end", "const char Track0[]={1};\nconst int TrackLength0[]={1};\n/*", "*", 3},
        {"a string without end", "const char* s = \"", "\\\n", 1},
        {"short declarations, then a long one",
         "const char Track0[]={1};\nconst int TrackLength0[]={1};\n" + std::string(900, ' ') + "int a=1;\nint b[]={",
         "0,", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        std::uint64_t bytesRead = 0;
        CConvertedText text(kLimit);
        EXPECT_FALSE(text.Check(Endless(c.m_head, c.m_body, bytesRead)));
        EXPECT_EQ(text.StopLine(), c.m_stopLine);
        // The bound is 4 * 1000 + 131072 = 135072 bytes. Reading may go some way past the limit,
        // but it has to stop soon after.
        EXPECT_LT(bytesRead, 4 * kLimit + 2 * 65536);
    }

    // Many declarations under the limit make a text far over it.
    std::string many;
    // Each pair takes 59 to 63 bytes, so the 200 pairs make 12380 bytes, over twelve times the
    // limit, while no single declaration comes near it.
    for (int i = 0; i < 200; ++i)
        many += "const char Track" + std::to_string(i) + "[]={1,2,3};\nconst int TrackLength" + std::to_string(i) +
                "[]={3};\n";
    CConvertedText text(kLimit);
    ASSERT_TRUE(text.Check(many));
    EXPECT_EQ(text.ArrayCount(), 200u);
    EXPECT_EQ(text.ProblemCount(), 0u);
}

// The program on texts without end, unreadable or too faulty to list whole.
TEST(ConvertCheck, EndlessFaultyAndUnreadableTexts)
{
    CTempDir dir;
    const CRunResult zeros = RunConvert({"--check", "/dev/zero"});
    EXPECT_EQ(zeros.m_status, 1);
    EXPECT_EQ(zeros.m_out, "");
    EXPECT_EQ(zeros.m_err, "tallisk-convert: /dev/zero:1: a declaration runs on past 256 MiB, far more than any "
                           "converted text holds; the check stops here\n");

    const CRunResult folder = RunConvert({"--check", dir.Path()});
    EXPECT_EQ(folder.m_status, 1);
    EXPECT_EQ(folder.m_err, "tallisk-convert: " + dir.Path().string() + ": Is a directory\n");

    // The first problems by line are listed, the rest counted.
    const std::size_t kListed = CConvertedText::kMaxListedProblems;
    std::string faulty = "const char Track0[]={\n";
    for (std::size_t i = 0; i < kListed + 5; ++i)
        faulty += "x,\n";
    faulty += "};\nconst int TrackLength0[]={" + std::to_string(kListed + 5) + "};\n";
    const std::string path = Fixture(dir, "faulty.c", faulty);
    const CRunResult result = RunConvert({"--check", path});
    EXPECT_EQ(result.m_status, 1);
    const std::string last = path + ":" + std::to_string(kListed + 1) + ": entry " + std::to_string(kListed) +
                             " of Track0 is not a number\n" + path + ": 5 more problems not listed\n" + path +
                             ": 1 array checked, " + std::to_string(kListed + 5) + " problems\n";
    // Sizes are unsigned: with a shorter output the subtraction below would wrap round and substr
    // would throw, so the test stops here first.
    ASSERT_GE(result.m_out.size(), last.size());
    EXPECT_EQ(result.m_out.substr(result.m_out.size() - last.size()), last);
    EXPECT_EQ(std::count(result.m_out.begin(), result.m_out.end(), '\n'), static_cast<std::ptrdiff_t>(kListed + 2));
}

// Once the listing is full, a problem found later on an earlier line takes
// the place of the last one listed.
TEST(ConvertCheck, EarlierProblemsFoundLastAreListed)
{
    const std::size_t kListed = CConvertedText::kMaxListedProblems;
    std::string cut = "const char Track0[]={\n";
    for (std::size_t i = 0; i < kListed + 5; ++i)
        cut += "300,\n";
    CConvertedText checked;
    ASSERT_TRUE(checked.Check(cut));
    EXPECT_EQ(checked.ProblemCount(), kListed + 8);
    const std::vector<CConvertedText::CProblem>& listed = checked.Problems();
    ASSERT_EQ(listed.size(), kListed);
    EXPECT_EQ(listed[0].m_message, "Track0 has no closed {...} list of entries");
    EXPECT_EQ(listed[1].m_message, "declaration is not closed with ';'");
    EXPECT_EQ(listed[2].m_message, "Track0 has no length line TrackLength0");
    EXPECT_EQ(listed[3].m_line, 2u);
    EXPECT_EQ(listed.back().m_line, kListed - 2);
    EXPECT_EQ(listed.back().m_message, "entry " + std::to_string(kListed - 3) +
                                           " of Track0 is 300, which char does not hold (0 to 127 on every compiler)");
}

// The largest text the converter writes, one array of some 89 MB, is
// checked within 64 MB of address space: the check keeps no entry. A
// sanitizer's shadow memory needs more, so the bound is tested without one.
TEST(ConvertCheck, LargestTextInLittleMemory)
{
#ifdef TALLISK_SANITIZED
    GTEST_SKIP() << "a sanitizer reserves more address space than the bound";
#else
    CTempDir dir;
    // A single note held for 1 << 22 = 4194304 ticks, at one tick per quarter note: two events are
    // enough to make the converter write a huge array.
    const std::string midi = Fixture(dir, "longest.mid", MidiFile(1, 1, {{{0, NoteOn(60)}, {1u << 22, NoteOff(60)}}}));
    const std::string text = dir / "longest.c";
    ASSERT_EQ(RunConvert({"-o", text, midi}).m_status, 0);
    // ulimit -v counts in KiB, so the bound below is 67108864 bytes. The text has to be larger
    // than that, or a check that loads it whole could pass.
    ASSERT_GT(std::filesystem::file_size(text), 80'000'000u);
    const std::string out = dir / "out.txt";
    // The limit applies to this shell and the program it starts, not to the test or the conversion
    // above. Since 2>&1 sends errors to out.txt too, they show in the comparison that follows. The
    // paths must not contain a single quote.
    EXPECT_EQ(RunShell("ulimit -v 65536 && '" TALLISK_CONVERT_PATH "' --check '" + text + "' > '" + out + "' 2>&1"), 0);
    EXPECT_EQ(ReadFileBytes(out), text + ": 1 array checked, it agrees with its length line\n");
#endif
}
