// players/song.mk, the make interface the players share, through a stand-in
// player of four voices that writes the two headers song.mk makes.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/players/PlayerTestSupport.h"
#include "tests/players/TestSongs.h"
#include "tests/support/TestFiles.h"

namespace
{
// Three arrays as tallisk-convert --loop writes them: 0 and 2 have loop
// lines, 1 has none.
const char* const kLoopedText = "/*Format:1, Tracks:3 TPQ:96*/\r\n"
                                "const char Track0[]={\r\n 0x3C,0x3C,0x00,0x3E };\r\n"
                                "const int TrackLength0[]={4};\r\n"
                                "const int TrackLoop0[]={1,4};\r\n\r\n"
                                "const char Track1[]={\r\n 0x30,0x30 };\r\n"
                                "const int TrackLength1[]={2};\r\n\r\n"
                                "const char Track2[]={\r\n 0x40,0x41,0x42 };\r\n"
                                "const int TrackLength2[]={3};\r\n"
                                "const int TrackLoop2[]={0,2};\r\n\r\n";
// Two songs' arrays in one text, one of them in flash (--progmem --prefix).
const char* const kTwoSongsText = "#include <avr/pgmspace.h>\r\n"
                                  "const unsigned char a_Track0[] PROGMEM={\r\n 0x3C,0x3D };\r\n"
                                  "const int a_TrackLength0[]={2};\r\n\r\n"
                                  "const unsigned char a_Track3[] PROGMEM={\r\n 0x3C };\r\n"
                                  "const int a_TrackLength3[]={1};\r\n\r\n"
                                  "const signed char b_Track0[]={\r\n 0x50,0x51,0x52 };\r\n"
                                  "const int b_TrackLength0[]={3};\r\n\r\n";

// The stand-in player: song.mk, then a rule that writes what it offers.
std::string StandIn(const std::string& songMk)
{
    // SONG_MAX_VOICES is set before the include so that song.mk can already use it while it is
    // being read. The recipe lines need their leading tabs, and mkdir is the first of them: an
    // output folder appears only if make gets as far as running the recipe.
    return "SONG_MAX_VOICES := 4\n"
           "include " +
           songMk +
           "\n"
           "all:\n"
           "\tmkdir -p $(SONG_OUT_Q)\n"
           "\t$(SONG_CONFIG_CMD) > $(SONG_OUT_Q)/tallisk-config.h\n"
           "\t$(SONG_HEADER_CMD) > $(SONG_OUT_Q)/tallisk-song.h\n";
}

class SongMake : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip returns from SetUp, and googletest then leaves out the test body, so nothing
        // below is needed without make.
        TALLISK_NEED_PROGRAM("make", "make");
        std::filesystem::create_directories(m_dir.Path() / "player");
        WriteFileBytes(m_dir / "player/Makefile", StandIn(std::string(TALLISK_SOURCE_DIR) + "/players/song.mk"));
        WriteFileBytes(m_dir / "looped.c", kLoopedText);
        WriteFileBytes(m_dir / "two.c", kTwoSongsText);
        // Says 5 entries for Track0, while the array in looped.c has 4. The last row of the
        // refusal test depends on this mismatch.
        WriteFileBytes(m_dir / "other.h", "#define TrackEntries0 5\n#define TrackLoopStart0 1\n");
    }
    // args goes to the shell as it stands, so callers quote their own values. -s keeps make from
    // echoing the recipe, and -C makes the player's folder the current one.
    CCommandResult Make(const std::string& args) const
    {
        return RunCommand("make -s -C " + Quoted(m_dir / "player") + " " + args);
    }
    CTempDir m_dir;
};

// Every row is one faulty request. It must fail, say why in words that contain the row's message,
// and leave no output folder behind.
TEST_F(SongMake, RefusesABadRequestBeforeWritingAnything)
{
    const std::string looped = " SONG=" + Quoted(m_dir / "looped.c");
    const std::string two = " SONG=" + Quoted(m_dir / "two.c");
    // Rows that aim at one check keep the rest of the request valid, so that another refusal does
    // not hide it: "the other song's number" asks for array 3, which exists in two.c but only
    // under the prefix a_.
    const struct
    {
        const char* name;
        std::string args;
        const char* message;
    } rows[] = {
        {"no song", "", "SONG=FILE.c is missing"},
        {"a song that is not there", " SONG=" + Quoted(m_dir / "none.c"), "No such file"},
        {"an array the text lacks", looped + " TRACKS=0,5",
         "has no array Track5; its arrays are Track0, Track1, Track2"},
        {"more voices than the player has", looped + " TRACKS=0,1,2,3,4", "5 voices, but this player plays at most 4"},
        {"a number given twice", looped + " TRACKS=2,0,2", "array 2 is given twice"},
        {"a number that is not one", looped + " TRACKS=0,x", "'x' is not an array number"},
        {"TRACK and TRACKS disagree", looped + " TRACK=1 TRACKS=0,1", "disagree"},
        {"LOOPS where the played arrays have no loop line", looped + " TRACKS=1 LOOPS=2", "has no loop line"},
        {"LOOPS where the text has none", two + " PREFIX=a_ LOOPS=0", "has no loop line"},
        {"a PREFIX no array has", two + " PREFIX=c_", "PREFIX=c_: no array of two.c is named c_TrackN"},
        {"no PREFIX for prefixed arrays", two, "give their prefix with PREFIX=NAME"},
        {"the other song's number", two + " PREFIX=b_ TRACKS=3", "has no array b_Track3"},
        {"US_PER_ENTRY not a number", looped + " US_PER_ENTRY=fast", "number of microseconds"},
        {"US_PER_ENTRY with an exponent", looped + " US_PER_ENTRY=1e5", "number of microseconds"},
        {"ENTRIES not a whole number", looped + " ENTRIES=-3", "ENTRIES must be a whole number"},
        {"LOOPS not a whole number", looped + " TRACKS=0 LOOPS=two", "LOOPS must be a whole number"},
        {"PROGMEM neither 0 nor 1", looped + " PROGMEM=yes", "PROGMEM must be 1"},
        {"a HEADER that is not there", looped + " HEADER=" + Quoted(m_dir / "none.h"), "HEADER: "},
        {"a HEADER of another text", looped + " HEADER=" + Quoted(m_dir / "other.h"),
         "does not describe SONG's arrays: it lacks '#define TrackEntries0 4'"},
    };
    // The folder is not removed between rows, so a row that wrongly writes it also makes the rows
    // after it fail.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CCommandResult r = Make(row.args + " OUT=" + Quoted(m_dir / "out"));
        EXPECT_NE(r.m_status, 0);
        EXPECT_NE(r.m_output.find(row.message), std::string::npos) << r.m_output;
        EXPECT_FALSE(std::filesystem::exists(m_dir.Path() / "out")) << "written despite the refusal";
    }
}

// Each request must succeed, and the listed lines must then stand in the two headers. Other lines
// are not looked at, so a row checks only what its options change.
TEST_F(SongMake, WritesTheRequestAndTheArraysHeader)
{
    // The entries of TALLISK_VOICE_LIST read X(voice, array, in flash, has a loop). TRACKS=2,1,0
    // gives X(0, 2, 0, 1) X(1, 1, 0, 0) X(2, 0, 0, 1): voices are numbered in the order asked for,
    // and only arrays 0 and 2 have loop lines. US_PER_ENTRY=141509.25 is cut to 141509UL, with the
    // fraction kept in UsPerEntryExact. TRACKS has a space in one row to show that it is accepted,
    // hence the quotes around the whole argument.
    const struct
    {
        const char* name;
        std::string args;
        std::vector<std::string> config; // lines of tallisk-config.h
        std::vector<std::string> header; // lines of tallisk-song.h
    } rows[] = {
        {"one voice by TRACK, as before",
         " SONG=" + Quoted(m_dir / "looped.c") + " TRACK=1",
         {"#define TALLISK_VOICES 1", "#define TALLISK_VOICE_LIST(X) X(0, 1, 0, 0)",
          "#define TALLISK_US_PER_ENTRY 125000UL"},
         {"extern const char Track1[];", "#define TrackEntries1 2", "#define TrackCount 3",
          "#define TrackList(X) X(0) X(1) X(2)", "#define UsPerEntry 125000UL"}},
        {"three voices in their order, loops and a fraction of a microsecond",
         " SONG=" + Quoted(m_dir / "looped.c") + " 'TRACKS=2, 1,0' LOOPS=0 ENTRIES=7 US_PER_ENTRY=141509.25",
         {"#define TALLISK_VOICES 3", "#define TALLISK_VOICE_LIST(X) X(0, 2, 0, 1) X(1, 1, 0, 0) X(2, 0, 0, 1)",
          "#define TALLISK_US_PER_ENTRY 141509UL", "#define TALLISK_ENTRIES 7UL",
          "#define TALLISK_LOOPS 0UL /* 0: the loops repeat for ever */"},
         {"extern const int TrackLoop0[];", "#define TrackLoopStart0 1", "#define TrackLoopEnd0 4",
          "#define TrackLoopStart2 0", "#define TrackLoopEnd2 2", "#define UsPerEntry 141509UL",
          "#define UsPerEntryExact 141509.25"}},
        {"one song of two, in flash",
         " SONG=" + Quoted(m_dir / "two.c") + " PREFIX=a_ TRACKS=3,0",
         {"#define TALLISK_PREFIX a_", "#define TALLISK_VOICE_LIST(X) X(0, 3, 1, 0) X(1, 0, 1, 0)"},
         {"#include <avr/pgmspace.h>", "extern const unsigned char a_Track3[] PROGMEM;", "#define a_TrackEntries3 1",
          "#define a_TrackCount 2", "#define a_TrackList(X) X(0) X(3)"}},
        {"the other song, in RAM",
         " SONG=" + Quoted(m_dir / "two.c") + " PREFIX=b_",
         {"#define TALLISK_VOICE_LIST(X) X(0, 0, 0, 0)"},
         {"extern const signed char b_Track0[];", "#define b_TrackEntries0 3", "#define b_TrackCount 1"}},
        {"PROGMEM=0 overrides the text",
         " SONG=" + Quoted(m_dir / "two.c") + " PREFIX=a_ PROGMEM=0",
         {"#define TALLISK_VOICE_LIST(X) X(0, 0, 0, 0)"},
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this, headers left by the previous row could satisfy the checks of this one.
        std::filesystem::remove_all(m_dir.Path() / "out");
        const CCommandResult r = Make(row.args + " OUT=" + Quoted(m_dir / "out"));
        ASSERT_EQ(r.m_status, 0) << r.m_output;
        const std::string config = ReadFileBytes(m_dir / "out/tallisk-config.h");
        // The added newline demands that the line ends there: "#define TrackEntries1 2" would
        // otherwise also match an entry count of 20.
        for (const std::string& line : row.config)
            EXPECT_NE(config.find(line + "\n"), std::string::npos) << line << "\n" << config;
        const std::string header = ReadFileBytes(m_dir / "out/tallisk-song.h");
        for (const std::string& line : row.header)
            EXPECT_NE(header.find(line + "\n"), std::string::npos) << line << "\n" << header;
    }
}

// The header song.mk writes is the one tallisk-convert --header writes for the
// same text, but for its name.
TEST_F(SongMake, WritesTheConvertersHeader)
{
    const std::string examples = std::string(TALLISK_SOURCE_DIR) + "/examples/";
    // Each row names the options for tallisk-convert and the make variables that must lead to the
    // same header. The prefix is given to both sides; flash and the element type are given to the
    // converter alone, so make has to take them from the text.
    const struct
    {
        const char* name;
        std::string midi;
        std::vector<std::string> options;
        std::string make;
    } rows[] = {
        {"plain", examples + "melody.mid", {}, ""},
        {"in flash, with a prefix", examples + "duet.mid", {"--progmem", "--prefix", "s_"}, " PREFIX=s_"},
        {"uint8_t with loops", "looped", {"--type", "uint8_t", "--loop"}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string midi = row.midi;
        // "looped" is a marker, not a path: this song is built here with a loop from entry 4 to
        // 12. Its 400000 us per quarter note make 100000 us per entry.
        if (midi == "looped") {
            midi = m_dir / "looped.mid";
            TestSongs::Write(midi, TestSongs::Tracks({{{0, 8, 60}, {8, 8, 62}}, {{0, 12, 48}}}, 400000, 4, 12));
        }
        std::string convert =
            Quoted(TALLISK_CONVERT_PATH) + " --header " + Quoted(m_dir / "song.h") + " -o " + Quoted(m_dir / "song.c");
        for (const std::string& o : row.options)
            convert += " " + Quoted(o);
        CCommandResult r = RunCommand(convert + " " + Quoted(midi));
        ASSERT_EQ(r.m_status, 0) << r.m_output;
        // Asks for the entry length separately because song.mk sees only the C text. It is passed
        // on as text, without its newline, so that no conversion to a number can change it.
        r = RunCommand(Quoted(TALLISK_CONVERT_PATH) + " --us-per-entry " + Quoted(midi) + " 2>/dev/null");
        ASSERT_EQ(r.m_status, 0) << r.m_output;
        const std::string us = r.m_output.substr(0, r.m_output.find('\n'));
        std::filesystem::remove_all(m_dir.Path() / "out");
        r = Make("SONG=" + Quoted(m_dir / "song.c") + row.make + " US_PER_ENTRY=" + us +
                 " OUT=" + Quoted(m_dir / "out"));
        ASSERT_EQ(r.m_status, 0) << r.m_output;
        // Past the first line and the guard, which carry the file names.
        auto body = [](const std::string& header) {
            std::size_t at = 0;
            for (int line = 0; line < 3 && at != std::string::npos; ++line)
                at = header.find('\n', at) + 1;
            return header.substr(at);
        };
        const std::string converter = ReadFileBytes(m_dir / "song.h");
        // The whole rest of the header has to match, including the order of its lines and their
        // line ends.
        EXPECT_EQ(body(ReadFileBytes(m_dir / "out/tallisk-song.h")), body(converter)) << converter;
    }
}

// Spaces and quotes in SONG and OUT, relative paths, and an installed tree,
// which is never written into.
TEST_F(SongMake, TakesAwkwardPathsAndWritesBesideTheUser)
{
    // The folder's name holds an apostrophe, double quotes, spaces and a #, which mean something
    // to the shell, to make or to both. Quoted only brings them through the test's own shell; make
    // and the recipe have to pass them on unharmed.
    const std::filesystem::path odd = m_dir.Path() / "it's a \"song\" #1";
    std::filesystem::create_directories(odd);
    std::filesystem::copy_file(m_dir.Path() / "looped.c", odd / "my song's.c");
    CCommandResult r = Make("SONG=" + Quoted((odd / "my song's.c").string()) +
                            " TRACKS=0,1 OUT=" + Quoted((odd / "out dir").string()));
    ASSERT_EQ(r.m_status, 0) << r.m_output;
    EXPECT_TRUE(std::filesystem::exists(odd / "out dir/tallisk-config.h"));
    // The header names the song by its file name alone, without the folder.
    EXPECT_NE(ReadFileBytes((odd / "out dir/tallisk-song.h").string()).find("Arrays of my song's.c,"),
              std::string::npos);

    // Relative paths count from the player's folder, as make -C makes them.
    r = Make("SONG=../looped.c OUT=../relative");
    ASSERT_EQ(r.m_status, 0) << r.m_output;
    EXPECT_TRUE(std::filesystem::exists(m_dir.Path() / "relative/tallisk-config.h"));

    // An installed tree: the players' folder with no source tree around it.
    const std::filesystem::path tree = m_dir.Path() / "usr/share/tallisk/players";
    std::filesystem::create_directories(tree / "stand-in");
    // Only these two files are copied from the sources, which shows that a player needs nothing
    // else of them.
    for (const char* name : {"song.mk", "song.awk"})
        std::filesystem::copy_file(std::string(TALLISK_SOURCE_DIR) + "/players/" + name, tree / name);
    // The include is relative this time, so the installed copy of song.mk is used and not the one
    // in the source tree.
    WriteFileBytes((tree / "stand-in/Makefile").string(), StandIn("../song.mk"));
    std::filesystem::create_directories(m_dir.Path() / "home");
    // No OUT is given. The command starts in home, but -C moves make into the tree, so the check
    // below shows that the default output follows the caller's folder and not make's.
    r = RunCommand("cd " + Quoted(m_dir / "home") + " && make -s -C " + Quoted((tree / "stand-in").string()) +
                   " SONG=" + Quoted(m_dir / "looped.c"));
    ASSERT_EQ(r.m_status, 0) << r.m_output;
    EXPECT_TRUE(std::filesystem::exists(m_dir.Path() / "home/tallisk-player/tallisk-config.h")) << r.m_output;
    // Output must not turn up in a build folder beside the installed players either.
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path() / "usr/share/tallisk/build"));
}
} // namespace
