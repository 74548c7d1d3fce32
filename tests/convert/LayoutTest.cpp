// Whole texts, character for character, for the layouts of the arrays.
#include <gtest/gtest.h>

#include "MidiBuilder.h"

using namespace MidiBuilder;

namespace
{
// The 34-byte file of one quarter note of key 60 at division 96.
const Bytes kQuarterNoteFile = {
    0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x00, 0x60, // "MThd" 6: 0, 1, 96
    0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x0C,                                     // "MTrk" 12
    0x00, 0x90, 0x3C, 0x64,                                                             // 0: note-on 60
    0x60, 0x80, 0x3C, 0x40,                                                             // 96: note-off 60
    0x00, 0xFF, 0x2F, 0x00,                                                             // 96: end of track
};

// The same note with its note-off at another tick.
Bytes OneNote(std::uint32_t offTick)
{
    // Row ticks are absolute, so the end of track repeats offTick and gets a delta of 0. The
    // expected texts hold one entry per 24 ticks at division 96: offTick 264 gives 264 / 24 = 11
    // entries.
    return Cat({Header(0, 1, 96), Track({{0, NoteOn(0x3C)}, {offTick, NoteOff(0x3C)}, {offTick, EndOfTrack()}})});
}
} // namespace

TEST(Layout, WholeTexts)
{
    struct CLayout
    {
        const char* m_name;
        Bytes m_file;
        std::string m_expected;
    };
    // Ends with the space that opens the first row of entries. line11 brings its own space, so the
    // cases built on it spell the heading out.
    const std::string head = "/*Format:0, Tracks:1 TPQ:96*/\r\nconst char Track0[]={\r\n ";
    const std::string line11 = " 0x3C,0x3C,0x3C,0x3C,0x3C,0x3C,0x3C,0x3C,0x3C,0x3C,0x3C\r\n";
    // The lengths sit around the row breaks. The first row breaks after 11 entries; the second
    // starts with a space and a comma and breaks after 10 more, at 21. An array that stops exactly
    // at a break closes on a line of its own, with two spaces before the brace.
    const std::vector<CLayout> cases = {
        {"4 entries: the 34-byte file", kQuarterNoteFile,
         "/*Format:0, Tracks:1 TPQ:96*/\r\n"
         "const char Track0[]={\r\n"
         " 0x3C,0x3C,0x3C,0x3C };\r\n"
         "const int TrackLength0[]={4};\r\n"
         "\r\n"},
        {"10 entries", OneNote(240),
         head + "0x3C,0x3C,0x3C,0x3C,0x3C,0x3C,0x3C,0x3C,0x3C,0x3C };\r\nconst int TrackLength0[]={10};\r\n\r\n"},
        {"11 entries", OneNote(264),
         "/*Format:0, Tracks:1 TPQ:96*/\r\nconst char Track0[]={\r\n" + line11 +
             "  };\r\n"
             "const int TrackLength0[]={11};\r\n\r\n"},
        {"12 entries", OneNote(288),
         "/*Format:0, Tracks:1 TPQ:96*/\r\nconst char Track0[]={\r\n" + line11 +
             " ,0x3C };\r\n"
             "const int TrackLength0[]={12};\r\n\r\n"},
        {"21 entries", OneNote(504),
         "/*Format:0, Tracks:1 TPQ:96*/\r\nconst char Track0[]={\r\n" + line11 +
             " ,0x3C,0x3C,0x3C,0x3C,0x3C,0x3C,0x3C,0x3C,0x3C,0x3C\r\n"
             "  };\r\n"
             "const int TrackLength0[]={21};\r\n\r\n"},
    };
    for (const CLayout& c : cases) {
        SCOPED_TRACE(c.m_name);
        EXPECT_EQ(Convert(c.m_file), c.m_expected);
    }
    // Line by line, 31 + 23 + 25 + 31 + 2 = 112, with each \r\n counted as two characters.
    EXPECT_EQ(Convert(kQuarterNoteFile).size(), 112u);
}
