// Byte-level cases of the conversion: chunk scan, header, delta times, track
// events, and the decided behaviour for damaged or unusual files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "MidiBuilder.h"
#include "convert/MidiConversion.h"

using namespace MidiBuilder;

namespace
{
// The expected text of one track block with these keys as entries, laid out
// as the converter lays it out: eleven entries on the first line, ten on
// every later one, the last separator blanked before "};".
std::string Block(unsigned number, const std::vector<int>& keys)
{
    std::string text = "const char Track" + std::to_string(number) + "[]={\r\n ";
    unsigned line = 0;
    for (int key : keys) {
        char entry[16];
        std::snprintf(entry, sizeof entry, "0x%02X", static_cast<unsigned>(key));
        text += entry;
        if (line >= 10) {
            text += "\r\n ";
            line = 0;
        }
        text += ",";
        ++line;
    }
    text += "};";
    text[text.size() - 3] = ' ';
    text += "\r\nconst int TrackLength" + std::to_string(number) + "[]={" + std::to_string(keys.size()) + "};\r\n\r\n";
    return text;
}

std::vector<int> Repeat(int key, int count)
{
    return std::vector<int>(static_cast<std::size_t>(count), key);
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::string Comment(unsigned format, unsigned tracks, unsigned division)
{
    return "/*Format:" + std::to_string(format) + ", Tracks:" + std::to_string(tracks) +
           " TPQ:" + std::to_string(division) + "*/\r\n";
}

const std::string kComment96 = Comment(0, 1, 96);

// A quarter note of key 60 at division 96, ended by its end-of-track event.
const Bytes kQuarterNote = Track({{0, NoteOn(0x3C)}, {96, NoteOff(0x3C)}, {96, EndOfTrack()}});

Bytes Filler(std::size_t size, std::uint8_t value)
{
    return Bytes(size, value);
}

struct CCase
{
    const char* m_name;
    Bytes m_bytes;
    std::string m_expected;
};

void RunCases(const std::vector<CCase>& cases)
{
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        EXPECT_EQ(Convert(c.m_bytes), c.m_expected);
    }
}
} // namespace

TEST(ChunkScan, Cases)
{
    RunCases({
        {"empty file", {}, ""},
        {"header alone", Header(1, 2, 96), Comment(1, 2, 96)},
        {"header and one quarter note", Cat({Header(0, 1, 96), kQuarterNote}), kComment96 + Block(0, Repeat(0x3C, 4))},
        // The fields of a longer header are read; the bytes after them are passed over.
        {"header of length 8", Cat({Tag("MThd"), U32(8), U16(0), U16(1), U16(96), {0xAA, 0xBB}, kQuarterNote}),
         kComment96 + Block(0, Repeat(0x3C, 4))},
        {"header of length 8 cut off in its extra bytes", Cat({Tag("MThd"), U32(8), U16(0), U16(1), U16(96), {0xAA}}),
         kComment96},
        {"header of length 5 passed over, division stays 1",
         Cat({Tag("MThd"), U32(5), {0, 0, 0, 0, 0}, Track({{0, NoteOn(0x3C)}, {1, NoteOff(0x3C)}, {1, EndOfTrack()}})}),
         Block(0, Repeat(0x3C, 4))},
        {"header length cut off", Cat({Tag("MThd"), {0, 0, 0}}), ""},
        {"header cut off after the format", Cat({Tag("MThd"), U32(6), U16(1)}), Comment(1, 65535, 65535)},
        {"header cut off inside the division", Cat({Tag("MThd"), U32(6), U16(1), U16(2), {0x01}}),
         Comment(1, 2, 65535)},
        // The header's tag starts 2 bytes in and is missed; "MTrk" at 16 is found.
        {"two bytes before the header",
         Cat({{0, 0}, Header(0, 1, 96), Track({{0, NoteOn(0x3C)}, {2, NoteOff(0x3C)}, {2, EndOfTrack()}})}),
         Block(0, Repeat(0x3C, 8))},
        {"four bytes before the header", Cat({{0, 0, 0, 0}, Header(0, 1, 96), kQuarterNote}),
         kComment96 + Block(0, Repeat(0x3C, 4))},
        {"eight bytes before the header", Cat({Filler(8, 0x55), Header(0, 1, 96), kQuarterNote}),
         kComment96 + Block(0, Repeat(0x3C, 4))},
        {"unknown chunk with 8 body bytes", Cat({Header(0, 1, 96), Tag("XFIH"), U32(8), Filler(8, 0), kQuarterNote}),
         kComment96 + Block(0, Repeat(0x3C, 4))},
        {"unknown chunk with 5 body bytes hides the next track",
         Cat({Header(0, 1, 96), Tag("XFIH"), U32(5), Filler(5, 0), kQuarterNote}), kComment96},
        {"track before any header, division 1",
         Cat({Track({{0, NoteOn(0x3C)}, {1, NoteOff(0x3C)}, {1, EndOfTrack()}}), Header(0, 1, 96)}),
         Block(0, Repeat(0x3C, 4)) + kComment96},
        {"tag comparison is case-sensitive", Cat({Header(0, 1, 96), Tag("mtrk"), U32(12), Filler(12, 0)}), kComment96},
        // A time-code division is taken as a plain tick count.
        {"time-code division prints unsigned", Header(0, 1, 0xE728), Comment(0, 1, 59176)},
        {"two headers, each with its comment", Cat({Header(0, 1, 96), Header(1, 3, 480)}),
         kComment96 + Comment(1, 3, 480)},
        {"track chunk of length 0", Cat({Header(0, 1, 96), Tag("MTrk"), U32(0), kQuarterNote}),
         kComment96 + Block(0, Repeat(0x3C, 4))},
    });
}

TEST(ChunkScan, FormatOneFileNumbersOnlyNoteTracks)
{
    const Bytes file = Cat({
        Header(1, 3, 480),
        Track({{0, NoteOn(72)}, {480, NoteOff(72)}, {480, EndOfTrack()}}),
        Track({{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}, {0, {0xFF, 0x58, 0x04, 4, 2, 24, 8}}, {0, EndOfTrack()}}),
        Track({{0, NoteOn(48)}, {960, NoteOff(48)}, {960, EndOfTrack()}}),
    });
    EXPECT_EQ(Convert(file), Comment(1, 3, 480) + Block(0, Repeat(0x48, 4)) + Block(1, Repeat(0x30, 8)));
}

TEST(ChunkScan, TracksAreTimedByTheDivisionOfTheLastHeader)
{
    // A note of 384 ticks, with controller events in between on one- and
    // two-byte delta times: four beats at 96 ticks per quarter note. An
    // earlier header of 480, and a track timed by it, change nothing, nor
    // does a conversion that converted such a file before.
    const Bytes notes = Track(
        {{0, NoteOn(60)}, {40, {0xB0, 7, 1}}, {80, {7, 2}}, {300, {7, 3}}, {384, NoteOff(60)}, {384, EndOfTrack()}});
    const Bytes controllers = Track({{10, {0xB0, 7, 1}}, {20, {7, 2}}, {500, {7, 3}}, {500, EndOfTrack()}});
    const Bytes at96 = Cat({Header(0, 1, 96), notes});
    const Bytes at480 = Cat({Header(0, 1, 480), controllers, notes});
    const std::string expected = kComment96 + Block(0, Repeat(0x3C, 16));
    EXPECT_EQ(Convert(at96), expected);
    EXPECT_EQ(Convert(Cat({Header(0, 1, 480), controllers, at96})), Comment(0, 1, 480) + expected);

    CMidiConversion doc;
    for (const Bytes* file : {&at480, &at96}) {
        doc.m_text.clear();
        doc.m_midiFile.OpenMemory(file->data(), file->size());
        doc.ReadMidiFile();
        doc.m_midiFile.Close();
    }
    EXPECT_EQ(doc.m_text, expected);
}

TEST(ChunkScan, TextLimitEndsTheScanAfterTheChunk)
{
    // Two tracks of a long melody; the first alone passes 60000 characters,
    // so the second chunk is never read.
    std::vector<CRow> rows;
    for (std::uint32_t i = 0; i < 3000; ++i) {
        rows.push_back({i * 96, NoteOn(0x3C)});
        rows.push_back({i * 96 + 96, NoteOff(0x3C)});
    }
    rows.push_back({3000 * 96, EndOfTrack()});
    const std::string text = Convert(Cat({Header(0, 2, 96), Track(rows), Track(rows)}));
    EXPECT_GE(text.size(), 60000u);
    EXPECT_LT(text.size(), 60100u);
    EXPECT_EQ(text.find("Track1"), std::string::npos);
    // The track that met the limit is still finished, its array closed.
    const std::string tail = " };\r\nconst int TrackLength0[]={";
    EXPECT_NE(text.find(tail), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 6), "};\r\n\r\n");
}

TEST(DeltaTime, Values)
{
    struct CDelta
    {
        const char* m_name;
        Bytes m_bytes;
        std::uint16_t m_division;
        float m_beats;
        std::uint32_t m_counted;
    };
    const float inf = INFINITY;
    const std::vector<CDelta> cases = {
        {"zero", {0x00}, 96, 0.0f, 1},
        {"one beat", {0x60}, 96, 1.0f, 1},
        {"two bytes", {0x81, 0x00}, 96, 128.0f / 96.0f, 2},
        {"exact up to 2^24", {0x88, 0x80, 0x80, 0x00}, 1, 16777216.0f, 4},
        {"one tick past 2^24 rounds", {0x88, 0x80, 0x80, 0x01}, 1, 16777216.0f, 4},
        {"largest four-byte quantity", {0xFF, 0xFF, 0xFF, 0x7F}, 1, 268435456.0f, 4},
        {"no limit on the number of bytes", Cat({Filler(20, 0xFF), {0x7F}}), 1, inf, 21},
        // The read that meets the end counts, adds nothing, and ends the quantity.
        {"cut off by the end of the input", {0x81}, 1, 1.0f, 2},
        {"nothing left", {}, 1, 0.0f, 1},
        {"division 0", {0x60}, 0, inf, 1},
    };
    for (const CDelta& c : cases) {
        SCOPED_TRACE(c.m_name);
        CMidiConversion doc;
        doc.m_ticksPerQuarter = c.m_division;
        doc.m_midiFile.OpenMemory(c.m_bytes.data(), c.m_bytes.size());
        std::uint32_t counter = 0;
        EXPECT_EQ(doc.ReadDeltaBeats(counter), c.m_beats);
        EXPECT_EQ(counter, c.m_counted);
    }
    CMidiConversion doc;
    doc.m_ticksPerQuarter = 0;
    const Bytes zero = {0x00};
    doc.m_midiFile.OpenMemory(zero.data(), zero.size());
    std::uint32_t counter = 0;
    EXPECT_TRUE(std::isnan(doc.ReadDeltaBeats(counter)));
}

TEST(BigEndian, ValuesAndEndOfInput)
{
    const Bytes bytes = {0x4D, 0x54, 0x68, 0x64, 0x12, 0x34, 0x56};
    CMidiConversion doc;
    doc.m_midiFile.OpenMemory(bytes.data(), bytes.size());
    EXPECT_EQ(doc.ReadUInt32BE(), 0x4D546864u);
    EXPECT_EQ(doc.ReadUInt16BE(), 0x1234u);
    EXPECT_EQ(doc.ReadUInt16BE(), 0xFFFFu); // 0x56, then the end
    EXPECT_EQ(doc.ReadUInt32BE(), 0xFFFFFFFFu);
    EXPECT_TRUE(doc.m_midiFile.Eof());
}

TEST(TrackEvents, Cases)
{
    const Bytes h = Header(0, 1, 96);
    const Bytes h100 = Header(0, 1, 100);
    const Bytes h1000 = Header(0, 1, 1000);
    const std::string c100 = Comment(0, 1, 100);
    // Meta events whose data the conversion passes over.
    Bytes text200 = Cat({{0xFF, 0x01}, Vlq(200), Filler(200, 'a')});
    // A length whose first byte is 0x80: the value 2, written in two bytes.
    const Bytes paddedLength = {0xFF, 0x06, 0x80, 0x02, 'A', 'B'};

    RunCases({
        {"quarter note", Cat({h, kQuarterNote}), kComment96 + Block(0, Repeat(0x3C, 4))},
        {"leading rest", Cat({h, Track({{192, NoteOn(0x3C)}, {288, NoteOff(0x3C)}, {288, EndOfTrack()}})}),
         kComment96 + Block(0, Join({Repeat(0, 8), Repeat(0x3C, 4)}))},
        {"chord: the later key becomes the held note",
         Cat({h, Track({{0, NoteOn(60)}, {0, NoteOn(64)}, {96, NoteOff(60)}, {96, NoteOff(64)}, {96, EndOfTrack()}})}),
         kComment96 + Block(0, {0x3C, 0x40, 0x40, 0x40})},
        {"overlapping notes: any note end silences",
         Cat({h,
              Track({{0, NoteOn(60)}, {96, NoteOn(62)}, {96, NoteOff(60)}, {192, NoteOff(62)}, {192, EndOfTrack()}})}),
         kComment96 + Block(0, Join({Repeat(0x3C, 4), {0x3E}, Repeat(0, 3)}))},
        {"worked example with rests and velocity-0 note end",
         Cat({h,
              Track(
                  {{0, NoteOn(60)}, {48, NoteOff(60)}, {96, NoteOn(62)}, {192, NoteOn(62, 0)}, {192, EndOfTrack()}})}),
         kComment96 + Block(0, {0x3C, 0x3C, 0x00, 0x00, 0x3E, 0x3E, 0x3E, 0x3E})},
        // With the grid at 0.25, a note from 0.30 to 0.45 falls between two steps.
        {"a note between two steps vanishes",
         Cat({h100,
              Track({{25, NoteOn(60)}, {30, NoteOn(62)}, {45, NoteOff(62)}, {100, NoteOn(64)}, {100, EndOfTrack()}})}),
         c100 + Block(0, {0x00, 0x3C, 0x00, 0x00, 0x40})},
        // 0.49 - 0.24 is above 0.25 in double precision, exactly 0.25 in single.
        {"note start within 0.01 beat after a step takes it",
         Cat({h100, Track({{0, NoteOn(60)}, {49, NoteOn(62)}, {49, EndOfTrack()}})}),
         c100 + Block(0, {0x3C, 0x3C, 0x3E})},
        // The note-off's catch-up tests each sum before its rounding.
        {"note-off tests the sum in double precision",
         Cat({h1000, Track({{3, NoteOn(60)}, {763, NoteOff(60)}, {763, EndOfTrack()}})}),
         Comment(0, 1, 1000) + Block(0, Repeat(0x3C, 4))},
        {"note-on with velocity 0 tests the rounded sum",
         Cat({h1000, Track({{3, NoteOn(60)}, {763, NoteOn(60, 0)}, {763, EndOfTrack()}})}),
         Comment(0, 1, 1000) + Block(0, Repeat(0x3C, 3))},
        {"running status",
         Cat({h,
              Tag("MTrk"),
              U32(17),
              {0x00, 0x90, 0x3C, 0x64, 0x60, 0x3C, 0x00, 0x00, 0x3E, 0x64, 0x60, 0x3E, 0x00},
              {0x00, 0xFF, 0x2F, 0x00}}),
         kComment96 + Block(0, Join({Repeat(0x3C, 4), Repeat(0x3E, 4)}))},
        {"time after the last note is not sampled",
         Cat({h, Track({{0, NoteOn(60)}, {96, NoteOff(60)}, {960, EndOfTrack()}})}),
         kComment96 + Block(0, Repeat(0x3C, 4))},
        {"channels share the held note",
         Cat({h, Track({{0, {0x95, 60, 100}}, {96, {0x8B, 60, 0}}, {96, EndOfTrack()}})}),
         kComment96 + Block(0, Repeat(0x3C, 4))},
        {"key 0 samples as silence", Cat({h, Track({{0, NoteOn(0)}, {96, NoteOff(0)}, {96, EndOfTrack()}})}),
         kComment96 + Block(0, Repeat(0, 4))},
        {"key 0x7F", Cat({h, Track({{0, NoteOn(0x7F)}, {24, NoteOff(0x7F)}, {24, EndOfTrack()}})}),
         kComment96 + Block(0, {0x7F})},
        {"key byte 0xFF prints as a 32-bit value",
         Cat({h, Track({{0, NoteOn(0xFF)}, {48, NoteOff(0xFF)}, {48, EndOfTrack()}})}),
         kComment96 + "const char Track0[]={\r\n 0xFFFFFFFF,0xFFFFFFFF };\r\nconst int TrackLength0[]={2};\r\n\r\n"},
        {"sequence number of length 2",
         Cat({h, Track({{0, {0xFF, 0x00, 0x02, 0x00, 0x01}}, {0, NoteOn(60)}, {96, NoteOff(60)}, {96, EndOfTrack()}})}),
         kComment96 + Block(0, Repeat(0x3C, 4))},
        {"sequence number of length 0",
         Cat({h, Track({{0, {0xFF, 0x00, 0x00}}, {0, NoteOn(60)}, {96, NoteOff(60)}, {96, EndOfTrack()}})}),
         kComment96 + Block(0, Repeat(0x3C, 4))},
        {"text event of 200 bytes",
         Cat({h, Track({{0, text200}, {0, NoteOn(60)}, {96, NoteOff(60)}, {96, EndOfTrack()}})}),
         kComment96 + Block(0, Repeat(0x3C, 4))},
        {"meta length padded with a leading 0x80",
         Cat({h, Track({{0, paddedLength}, {0, NoteOn(60)}, {96, NoteOff(60)}, {96, EndOfTrack()}})}),
         kComment96 + Block(0, Repeat(0x3C, 4))},
        {"tempo change leaves the beat grid alone",
         Cat({h, Track({{0, NoteOn(60)},
                        {48, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}},
                        {96, NoteOff(60)},
                        {96, EndOfTrack()}})}),
         kComment96 + Block(0, Repeat(0x3C, 4))},
        {"general MIDI reset shifts nothing",
         Cat({h, Track({{0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
                        {0, NoteOn(60)},
                        {96, NoteOff(60)},
                        {96, EndOfTrack()}})}),
         kComment96 + Block(0, Repeat(0x3C, 4))},
        {"escaped system-exclusive packet",
         Cat({h,
              Track({{0, NoteOn(60)}, {24, {0xF7, 0x03, 0xF3, 0x01, 0x02}}, {96, NoteOff(60)}, {96, EndOfTrack()}})}),
         kComment96 + Block(0, Repeat(0x3C, 4))},
        {"controllers, program, pressure and pitch bend change nothing",
         Cat({h, Track({{0, {0xB0, 7, 100}},
                        {0, {0xC0, 5}},
                        {0, NoteOn(60)},
                        {10, {0xA0, 60, 30}},
                        {20, {0xD0, 40}},
                        {30, {0xE0, 0, 64}},
                        {30, {0x10, 64}},
                        {96, NoteOff(60)},
                        {96, EndOfTrack()}})}),
         kComment96 + Block(0, Repeat(0x3C, 4))},
        // A data byte before any status is read again as the next delta
        // time: 0x60 delays the note by one beat.
        {"data byte before any status",
         Cat({h,
              Tag("MTrk"),
              U32(14),
              {0x00, 0x60, 0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}}),
         kComment96 + Block(0, Join({Repeat(0, 4), Repeat(0x3C, 4)}))},
        // Long runs under running status, with one- and two-byte delta
        // times: the note-off lands 4 beats (at division 96) after the note-on.
        {"runs of controllers, pressure and pitch bend time the notes",
         Cat({h, Track({{0, NoteOn(60)},    {5, {0xB0, 1, 0}}, {6, {1, 1}},          {10, {1, 2}},   {11, {1, 3}},
                        {12, {1, 4}},       {13, {1, 5}},      {14, {0xD0, 9}},      {15, {10}},     {16, {11}},
                        {200, {12}},        {201, {13}},       {202, {0xE0, 0, 64}}, {203, {1, 64}}, {204, {2, 64}},
                        {350, {3, 64}},     {351, {4, 64}},    {352, {5, 64}},       {353, {6, 64}}, {384, NoteOff(60)},
                        {384, EndOfTrack()}})}),
         kComment96 + Block(0, Repeat(0x3C, 16))},
        {"system bytes without data",
         Cat({h, Track({{0, {0xF8}}, {0, {0xFE}}, {0, NoteOn(60)}, {96, NoteOff(60)}, {96, EndOfTrack()}})}),
         kComment96 + Block(0, Repeat(0x3C, 4))},
        {"tempo-only track writes nothing",
         Cat({h, Track({{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}, {0, EndOfTrack()}})}), kComment96},
        {"track of note ends only writes nothing",
         Cat({h, Track({{0, NoteOff(60)}, {96, NoteOn(60, 0)}, {96, EndOfTrack()}})}), kComment96},
        // A note end before the array is opened writes nothing and leaves the
        // grid; the note start writes the leading rest inside the array.
        {"note end before the first note start",
         Cat({h, Track({{96, NoteOff(60)}, {192, NoteOn(62)}, {288, NoteOff(62)}, {288, EndOfTrack()}})}),
         kComment96 + Block(0, Join({Repeat(0, 8), Repeat(0x3E, 4)}))},
        {"track without end-of-track", Cat({h, Track({{0, NoteOn(60)}, {96, NoteOff(60)}})}),
         kComment96 + Block(0, Repeat(0x3C, 4))},
        {"track without end-of-track, 11 entries", Cat({h, Track({{0, NoteOn(60)}, {264, NoteOff(60)}})}),
         kComment96 + Block(0, Repeat(0x3C, 11))},
        {"input ends inside the track", Cat({h, Tag("MTrk"), U32(100), {0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C}}),
         kComment96 + Block(0, Repeat(0x3C, 4))},
        // The missing velocity reads as 0xFF: a note start.
        {"note-on cut off before its velocity", Cat({h, Tag("MTrk"), U32(4), {0x00, 0x90, 0x3C}}),
         kComment96 + Block(0, {0x3C})},
        {"notes after end-of-track write nothing",
         Cat({h, Track({{0, NoteOn(60)},
                        {96, NoteOff(60)},
                        {96, EndOfTrack()},
                        {192, NoteOn(62)},
                        {288, NoteOff(62)},
                        {288, EndOfTrack()}})}),
         kComment96 + Block(0, Repeat(0x3C, 4))},
        {"events after end-of-track are still read",
         Cat({h, Track({{0, NoteOn(60)}, {96, NoteOff(60)}, {96, EndOfTrack()}, {96, text200}}), kQuarterNote}),
         kComment96 + Block(0, Repeat(0x3C, 4)) + Block(1, Repeat(0x3C, 4))},
        {"end-of-track with data bytes",
         Cat({h, Track({{0, NoteOn(60)}, {96, NoteOff(60)}, {96, {0xFF, 0x2F, 0x02, 0x2F, 0x00}}}), kQuarterNote}),
         kComment96 + Block(0, Repeat(0x3C, 4)) + Block(1, Repeat(0x3C, 4))},
        // An event that reads past the chunk's length ends the track there;
        // the scan goes on from where it stopped.
        {"event past the chunk length", Cat({h, Tag("MTrk"), U32(3), {0x00, 0x90, 0x3C, 0x64}, kQuarterNote}),
         kComment96 + "const char Track0[]={\r\n 0x3C };\r\nconst int TrackLength0[]={1};\r\n\r\n" +
             Block(1, Repeat(0x3C, 4))},
        // 0/0 is not a number: no note start takes its step and no catch-up writes.
        {"division 0 with zero deltas",
         Cat({Header(0, 1, 0), Track({{0, NoteOn(60)}, {0, NoteOff(60)}, {0, EndOfTrack()}})}),
         Comment(0, 1, 0) + "const char Track0[]={\r\n };\r\nconst int TrackLength0[]={0};\r\n\r\n"},
        {"two tracks numbered in order", Cat({h, kQuarterNote, kQuarterNote}),
         kComment96 + Block(0, Repeat(0x3C, 4)) + Block(1, Repeat(0x3C, 4))},
    });
}

namespace
{
// Checks the end of a text that stopped at the text limit after an
// unreachable catch-up: the array is closed and has its length line.
void ExpectStoppedAtLimit(const std::string& text)
{
    SCOPED_TRACE(text.substr(text.size() > 80 ? text.size() - 80 : 0));
    EXPECT_GE(text.size(), 60000u);
    EXPECT_LT(text.size(), 60100u);
    const std::size_t length = text.rfind("\r\nconst int TrackLength0[]={");
    ASSERT_NE(length, std::string::npos);
    EXPECT_EQ(text.substr(length - 3, 3), " };");
    EXPECT_EQ(text.substr(text.size() - 6), "};\r\n\r\n");
}
} // namespace

TEST(TrackEvents, CatchUpBeyondTheGridStopsAtTheTextLimit)
{
    // Division 1: a note-off 2^23 beats later has a limit the grid never reaches.
    ExpectStoppedAtLimit(
        Convert(Cat({Header(0, 1, 1), Track({{0, NoteOn(60)}, {1u << 23, NoteOff(60)}, {1u << 23, EndOfTrack()}})})));
    // Division 0: a nonzero delta is infinitely many beats.
    ExpectStoppedAtLimit(
        Convert(Cat({Header(0, 1, 0), Track({{96, NoteOn(60)}, {192, NoteOff(60)}, {192, EndOfTrack()}})})));
}

TEST(TrackEvents, LongestReachableCatchUpRunsToItsEnd)
{
    // Up to 2^22 beats the grid is exact: a note of 2^22 beats writes every
    // step, far past the text limit.
    const std::string text =
        Convert(Cat({Header(0, 1, 1), Track({{0, NoteOn(60)}, {1u << 22, NoteOff(60)}, {1u << 22, EndOfTrack()}})}));
    const std::string tail = "0x3C };\r\nconst int TrackLength0[]={16777216};\r\n\r\n";
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // 16777216 entries of 5 characters, 1677721 line breaks after the first line.
    EXPECT_EQ(text.size(), Comment(0, 1, 1).size() + std::string("const char Track0[]={\r\n ").size() + 16777216u * 5 +
                               1677721u * 3 + 2 +
                               std::string("\r\nconst int TrackLength0[]={16777216};\r\n\r\n").size());
}

TEST(TrackEvents, TextLimitIsTestedBeforeEveryEvent)
{
    // A text already at the limit converts nothing more.
    CMidiConversion doc;
    doc.m_text.assign(60000, 'x');
    const Bytes file = Cat({Header(0, 1, 96), kQuarterNote});
    doc.m_midiFile.OpenMemory(file.data(), file.size());
    doc.ReadMidiFile();
    EXPECT_EQ(doc.m_text.size(), 60000u);
}
