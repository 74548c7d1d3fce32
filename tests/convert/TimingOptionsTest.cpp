// The timing options of a conversion: --loop, --step and --grid-ms, and the
// trimming and cutting that --fit tries.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "MidiBuilder.h"
#include "convert/MidiConversion.h"
#include "convert/TextPieces.h"
#include "convert/TimingGrid.h"

using namespace MidiBuilder;

namespace
{
// A track of notes, each {key, from, to} in ticks, one after the other.
struct CNote
{
    std::uint8_t m_key;
    std::uint32_t m_on;
    std::uint32_t m_off;
};
Bytes Notes(std::initializer_list<CNote> notes)
{
    std::vector<CRow> rows;
    for (const CNote& n : notes) {
        rows.push_back({n.m_on, NoteOn(n.m_key)});
        rows.push_back({n.m_off, NoteOff(n.m_key)});
    }
    rows.push_back({rows.back().m_tick, EndOfTrack()});
    return Track(rows);
}

// A track of other events, ended at its last one.
Bytes Events(std::vector<CRow> rows)
{
    rows.push_back({rows.back().m_tick, EndOfTrack()});
    return Track(rows);
}

using FSetUp = std::function<void(CMidiConversion&)>;

// Runs one conversion in memory and returns its text. The options must be set before ReadMidiFile,
// which does the converting, so setUp is called first; it gets the document itself and may change
// any public member. The bytes are only lent and must outlive the call.
std::string ConvertWith(const Bytes& bytes, const FSetUp& setUp)
{
    CMidiConversion doc;
    // Makes sure that the result holds nothing but what this conversion writes.
    doc.m_text.clear();
    setUp(doc);
    doc.m_midiFile.OpenMemory(bytes.data(), bytes.size());
    doc.ReadMidiFile();
    doc.m_midiFile.Close();
    return doc.m_text;
}

// The entries of the first array, as a list of keys.
std::vector<int> Entries(const std::string& text)
{
    std::vector<int> keys;
    // The first array in the text is the one read, so in a file of several tracks the others are
    // left out.
    const std::size_t open = text.find("[]={");
    const std::size_t close = text.find("};", open);
    if (open == std::string::npos || close == std::string::npos)
        return keys;
    // Takes two hex digits after each 0x, so 0x3C gives 60. The search goes on past the closing
    // brace into later arrays, and comparing with close ends it there; npos is larger than close
    // and ends it too.
    for (std::size_t at = text.find("0x", open); at < close; at = text.find("0x", at + 2))
        keys.push_back(std::stoi(text.substr(at + 2, 2), nullptr, 16));
    return keys;
}

// The loop line of the first array, or "" for none.
std::string LoopLine(const std::string& text)
{
    const std::size_t at = text.find("const int TrackLoop");
    // The line comes back without its line break, so that it can be compared with a plain literal.
    return at == std::string::npos ? "" : text.substr(at, text.find("\r\n", at) - at);
}

std::vector<int> Repeat(int key, std::size_t count)
{
    // Parentheses choose the constructor of a count and a value; braces would mean a list of two
    // numbers.
    return std::vector<int>(count, key);
}

// Puts the runs end to end, so that an expected array can be written as sound, silence, sound.
std::vector<int> Join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}
} // namespace

TEST(TimingOptions, LoopPointsFromMarkersOfEveryKind)
{
    // Division 96; key 60 sounds for four beats: 16 entries, one a quarter beat.
    const Bytes notes = Notes({{60, 0, 384}});
    struct CCase
    {
        const char* m_name;
        Bytes m_file;
        float m_step;
        const char* m_loop;
    };
    const CCase cases[] = {
        {"marker events",
         Cat({Header(1, 2, 96), Events({{96, MetaText(0x06, "loopStart")}, {288, MetaText(0x06, "loopEnd")}}), notes}),
         0.25f, "const int TrackLoop0[]={4,12};"},
        {"text events in another letter case",
         Cat({Header(1, 2, 96), Events({{96, MetaText(0x01, "LOOPSTART")}, {288, MetaText(0x01, "loopend")}}), notes}),
         0.25f, "const int TrackLoop0[]={4,12};"},
        {"brackets", Cat({Header(1, 2, 96), Events({{48, MetaText(0x06, "[")}, {336, MetaText(0x06, "]")}}), notes}),
         0.25f, "const int TrackLoop0[]={2,14};"},
        {"controller 111: a start without an end runs to the array's end",
         Cat({Header(1, 2, 96), Events({{192, Bytes{0xB0, 111, 0}}}), notes}), 0.25f, "const int TrackLoop0[]={8,16};"},
        {"markers in a track after the notes",
         Cat({Header(1, 2, 96), notes, Events({{96, MetaText(0x06, "[")}, {288, MetaText(0x06, "]")}})}), 0.25f,
         "const int TrackLoop0[]={4,12};"},
        {"markers in the note track itself",
         Cat({Header(0, 1, 96), Track({{0, NoteOn(60)},
                                       {96, MetaText(0x06, "[")},
                                       {288, MetaText(0x06, "]")},
                                       {384, NoteOff(60)},
                                       {384, EndOfTrack()}})}),
         0.25f, "const int TrackLoop0[]={4,12};"},
        {"a marker between steps: the entry in effect",
         Cat({Header(1, 2, 96), Events({{100, MetaText(0x06, "[")}}), notes}), 0.25f, "const int TrackLoop0[]={4,16};"},
        {"a marker just before a step: the step it takes, as a note start would",
         Cat({Header(1, 2, 960), Events({{955, MetaText(0x06, "[")}}), Notes({{60, 0, 3840}})}), 0.25f,
         "const int TrackLoop0[]={4,16};"},
        {"entries of half a beat",
         Cat({Header(1, 2, 96), Events({{96, MetaText(0x06, "[")}, {288, MetaText(0x06, "]")}}), notes}), 0.5f,
         "const int TrackLoop0[]={2,6};"},
        {"a loop start past the array's end", Cat({Header(1, 2, 96), Events({{480, MetaText(0x06, "[")}}), notes}),
         0.25f, ""},
        {"no marker", Cat({Header(1, 2, 96), Events({{96, MetaText(0x06, "Chorus")}}), notes}), 0.25f, ""},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        const std::string text = ConvertWith(c.m_file, [&](CMidiConversion& doc) {
            doc.m_options.m_loop = true;
            doc.m_options.m_step = c.m_step;
        });
        EXPECT_EQ(LoopLine(text), c.m_loop) << text;
        // The entries are those of the conversion without --loop.
        const std::string unlooped =
            ConvertWith(c.m_file, [&](CMidiConversion& doc) { doc.m_options.m_step = c.m_step; });
        EXPECT_EQ(Entries(text), Entries(unlooped));
    }
    // The line stands right after the length line, before the blank line.
    const std::string text = ConvertWith(Cat({Header(1, 2, 96), Events({{96, MetaText(0x06, "[")}}), notes}),
                                         [](CMidiConversion& doc) { doc.m_options.m_loop = true; });
    EXPECT_NE(text.find("const int TrackLength0[]={16};\r\nconst int TrackLoop0[]={4,16};\r\n\r\n"), std::string::npos)
        << text;
}

// Every line of a text that starts with `start`, up to its semicolon, in order.
std::vector<std::string> LinesOf(const std::string& text, const std::string& start)
{
    std::vector<std::string> lines;
    for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1))
        lines.push_back(text.substr(at, text.find(';', at) + 1 - at));
    return lines;
}

std::vector<std::string> LoopLines(const std::string& text)
{
    return LinesOf(text, "const int TrackLoop");
}

std::vector<std::string> LengthLines(const std::string& text)
{
    return LinesOf(text, "const int TrackLength");
}

// Notes that start every `spacing` ticks from tick 0 for `count` notes,
// each sounding half of it.
Bytes NotesEvery(std::uint32_t spacing, std::uint32_t count, std::uint8_t key)
{
    std::vector<CRow> rows;
    for (std::uint32_t i = 0; i < count; ++i) {
        rows.push_back({i * spacing, NoteOn(key)});
        rows.push_back({i * spacing + spacing / 2, NoteOff(key)});
    }
    rows.push_back({rows.back().m_tick, EndOfTrack()});
    return Track(rows);
}

// The loop belongs to the song: every array that reaches it repeats the
// same entries, however its notes fell on the grid. Division 192; the loop
// markers at ticks 1536 and 4608 (beats 8 and 24) stand in a track of
// their own.
TEST(TimingOptions, OneLoopForEveryArrayOfTheSong)
{
    const Bytes markers = Events({{1536, MetaText(0x06, "[")}, {4608, MetaText(0x06, "]")}});
    const Bytes onTheBeat = NotesEvery(192, 32, 60);
    const Bytes startOnly = Events({{1536, MetaText(0x06, "[")}});
    const Bytes atOneTick = Events({{1536, MetaText(0x06, "[")}, {1536, MetaText(0x06, "]")}});
    struct CCase
    {
        const char* m_name;
        std::vector<Bytes> m_tracks;
        float m_step;
        std::optional<double> m_gridMs;
        std::vector<std::string> m_loops;
        std::vector<std::string> m_lengths = {}; // unchecked when empty
    };
    const CCase cases[] = {
        // Notes 0.245 beat apart take each next step early, at their own
        // time: the grid runs ahead of the beats, and an array's own entry
        // at beat 24 would be entry 97.
        {"three tracks whose grids fall differently",
         {markers, onTheBeat, NotesEvery(47, 130, 64), NotesEvery(188, 33, 67)},
         0.25f,
         std::nullopt,
         {"const int TrackLoop0[]={32,96};", "const int TrackLoop1[]={32,96};", "const int TrackLoop2[]={32,96};"}},
        {"an array that ends inside the loop is held silent to its end",
         {markers, onTheBeat, NotesEvery(192, 15, 64)},
         0.25f,
         std::nullopt,
         {"const int TrackLoop0[]={32,96};", "const int TrackLoop1[]={32,96};"},
         {"const int TrackLength0[]={126};", "const int TrackLength1[]={96};"}},
        {"no end marker: every array loops to the end of the longest",
         {startOnly, NotesEvery(192, 16, 60), NotesEvery(192, 12, 64), NotesEvery(192, 4, 67)},
         0.25f,
         std::nullopt,
         {"const int TrackLoop0[]={32,62};", "const int TrackLoop1[]={32,62};"},
         {"const int TrackLength0[]={62};", "const int TrackLength1[]={62};", "const int TrackLength2[]={14};"}},
        {"start and end at one tick mark no end",
         {atOneTick, NotesEvery(192, 16, 60), NotesEvery(192, 12, 64), NotesEvery(192, 4, 67)},
         0.25f,
         std::nullopt,
         {"const int TrackLoop0[]={32,62};", "const int TrackLoop1[]={32,62};"},
         {"const int TrackLength0[]={62};", "const int TrackLength1[]={62};", "const int TrackLength2[]={14};"}},
        {"a last note that never ends holds its entry",
         {Events({{0, MetaText(0x06, "[")}}), Track({{0, NoteOn(60)}, {0, EndOfTrack()}})},
         0.25f,
         std::nullopt,
         {"const int TrackLoop0[]={0,1};"}},
        {"an array that ends before the loop has none",
         {markers, onTheBeat, NotesEvery(192, 4, 64)},
         0.25f,
         std::nullopt,
         {"const int TrackLoop0[]={32,96};"}},
        {"half beats",
         {markers, onTheBeat, NotesEvery(47, 130, 64)},
         0.5f,
         std::nullopt,
         {"const int TrackLoop0[]={16,48};", "const int TrackLoop1[]={16,48};"}},
        {"a grid in milliseconds: beats of 500 ms, entries of 100 ms",
         {markers, onTheBeat, NotesEvery(47, 130, 64)},
         0.25f,
         100.0,
         {"const int TrackLoop0[]={40,120};", "const int TrackLoop1[]={40,120};"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        Bytes file = Header(1, static_cast<std::uint16_t>(c.m_tracks.size()), 192);
        for (const Bytes& track : c.m_tracks)
            file = Cat({file, track});
        const std::string text = ConvertWith(file, [&](CMidiConversion& doc) {
            doc.m_options.m_loop = true;
            doc.m_options.m_step = c.m_step;
            doc.m_options.m_gridMs = c.m_gridMs;
        });
        EXPECT_EQ(LoopLines(text), c.m_loops) << text;
        if (!c.m_lengths.empty()) {
            EXPECT_EQ(LengthLines(text), c.m_lengths) << text;
        }
    }
}

// Holding an array silent to the loop's end takes room under the text
// limit. Where every array so held might not fit, none is: the text is the
// one without the silence, every track chunk still converted, and the
// conversion names the arrays whose loop ends short of the song's.
TEST(TimingOptions, NoSilenceHeldWhereItMightNotFit)
{
    const Bytes startOnly = Events({{1536, MetaText(0x06, "[")}});
    struct CCase
    {
        const char* m_name;
        std::uint32_t m_longNotes; // of the first array, a beat each
        std::vector<std::string> m_loops;
        std::vector<std::uint16_t> m_cut;
    };
    const CCase cases[] = {
        {"room for both held to the end",
         1000,
         {"const int TrackLoop0[]={32,3998};", "const int TrackLoop1[]={32,3998};"},
         {}},
        {"near the text limit", 2500, {"const int TrackLoop0[]={32,9998};", "const int TrackLoop1[]={32,398};"}, {1}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        const Bytes file =
            Cat({Header(1, 3, 192), startOnly, NotesEvery(192, c.m_longNotes, 60), NotesEvery(192, 100, 64)});
        CMidiConversion doc;
        doc.m_text.clear();
        doc.m_options.m_loop = true;
        doc.m_midiFile.OpenMemory(file.data(), file.size());
        doc.ReadMidiFile();
        doc.m_midiFile.Close();
        EXPECT_EQ(LoopLines(doc.m_text), c.m_loops);
        EXPECT_EQ(doc.LoopCut().m_arrays, c.m_cut);
        EXPECT_FALSE(doc.TextLimitStop().m_stopped);
        EXPECT_LT(doc.m_text.size(), TextPieces::kTextLimit);
        if (!c.m_cut.empty()) {
            EXPECT_EQ(LengthLines(doc.m_text), LengthLines(ConvertWith(file, [](CMidiConversion&) {})));
            EXPECT_EQ(doc.LoopCut().m_songEnd, 9998u);
        }
    }
}

TEST(TimingOptions, StepsOfOtherLengths)
{
    // Division 96: key 60 for two beats, then key 62 from beat 2.5 to 2.9,
    // which falls between the steps of a whole beat.
    const Bytes file = Cat({Header(0, 1, 96), Notes({{60, 0, 192}, {62, 240, 278}})});
    struct CCase
    {
        float m_step;
        std::vector<int> m_entries;
    };
    const CCase cases[] = {
        {0.125f, Join({Repeat(0x3C, 16), Repeat(0, 4), Repeat(0x3E, 4)})},
        {0.25f, Join({Repeat(0x3C, 8), Repeat(0, 2), Repeat(0x3E, 2)})},
        {0.5f, Join({Repeat(0x3C, 4), {0, 0x3E}})},
        {1.0f, Join({Repeat(0x3C, 2), {0}})},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_step);
        EXPECT_EQ(Entries(ConvertWith(file, [&](CMidiConversion& doc) { doc.m_options.m_step = c.m_step; })),
                  c.m_entries);
    }
}

TEST(TimingOptions, MillisecondGridsFollowTheTempoMap)
{
    // Division 96: key 60 for four beats, then key 62 for four.
    const Bytes notes = Notes({{60, 0, 384}, {62, 384, 768}});
    struct CCase
    {
        const char* m_name;
        Bytes m_file;
        double m_ms;
        std::size_t m_first;  // entries of key 60
        std::size_t m_second; // entries of key 62
    };
    const CCase cases[] = {
        {"no tempo: 120 beats per minute", Cat({Header(0, 1, 96), notes}), 100, 20, 20},
        {"60 beats per minute", Cat({Header(1, 2, 96), Events({{0, SetTempo(1000000)}}), notes}), 100, 40, 40},
        {"120, then 60 from beat 4",
         Cat({Header(1, 2, 96), Events({{0, SetTempo(500000)}, {384, SetTempo(1000000)}}), notes}), 100, 20, 40},
        {"the tempo track after the notes",
         Cat({Header(1, 2, 96), notes, Events({{0, SetTempo(500000)}, {384, SetTempo(1000000)}})}), 100, 20, 40},
        {"a tempo change within a note", Cat({Header(1, 2, 96), Events({{192, SetTempo(250000)}}), notes}), 50, 30, 20},
        {"steps that do not divide the beat", Cat({Header(0, 1, 96), notes}), 300, 7, 7},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        const std::vector<int> entries =
            Entries(ConvertWith(c.m_file, [&](CMidiConversion& doc) { doc.m_options.m_gridMs = c.m_ms; }));
        EXPECT_EQ(entries, Join({Repeat(0x3C, c.m_first), Repeat(0x3E, c.m_second)}));
    }
}

TEST(TimingOptions, TrimmingAndCuttingForFit)
{
    // Division 96: key 60 for a beat, silence, key 62 for a beat, then a
    // note end two beats later that samples the silence after it.
    const Bytes file = Cat({Header(0, 1, 96), Track({{0, NoteOn(60)},
                                                     {96, NoteOff(60)},
                                                     {192, NoteOn(62)},
                                                     {288, NoteOff(62)},
                                                     {480, NoteOff(62)},
                                                     {480, EndOfTrack()}})});
    struct CCase
    {
        const char* m_name;
        bool m_trim;
        std::optional<std::uint32_t> m_most;
        std::vector<int> m_entries;
    };
    const CCase cases[] = {
        {"as converted", false, std::nullopt, Join({Repeat(0x3C, 4), Repeat(0, 4), Repeat(0x3E, 4), Repeat(0, 8)})},
        {"trailing silence trimmed", true, std::nullopt, Join({Repeat(0x3C, 4), Repeat(0, 4), Repeat(0x3E, 4)})},
        {"cut", false, 6, Join({Repeat(0x3C, 4), Repeat(0, 2)})},
        {"cut in silence, then trimmed", true, 6, Repeat(0x3C, 4)},
        {"cut after the silence, then trimmed", true, 9, Join({Repeat(0x3C, 4), Repeat(0, 4), {0x3E}})},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        const std::string text = ConvertWith(file, [&](CMidiConversion& doc) {
            doc.m_trimTrailingSilence = c.m_trim;
            doc.m_maxEntries = c.m_most;
        });
        EXPECT_EQ(Entries(text), c.m_entries);
        EXPECT_NE(text.find("TrackLength0[]={" + std::to_string(c.m_entries.size()) + "}"), std::string::npos) << text;
    }
    // A silent array keeps one entry, so that it stays valid C.
    // (Key 60 sounds only between two steps.)
    const Bytes silent =
        Cat({Header(0, 1, 96), Track({{30, NoteOn(60)}, {38, NoteOff(60)}, {192, NoteOff(60)}, {192, EndOfTrack()}})});
    const std::string text = ConvertWith(silent, [](CMidiConversion& doc) { doc.m_trimTrailingSilence = true; });
    EXPECT_NE(text.find("{\r\n 0x00 };\r\nconst int TrackLength0[]={1};"), std::string::npos) << text;
}

TEST(TimingOptions, OptionsThatDoNotApplyGiveThePlainText)
{
    // None of these holds a loop marker: the one text, "Verse", is not one. The last two check
    // that options do not disturb the reading of odd input, a header with no ticks to a beat and a
    // chunk that claims 100 bytes but holds fewer.
    const Bytes files[] = {
        Cat({Header(0, 1, 96), Notes({{60, 0, 192}, {62, 240, 278}})}),
        Cat({Header(1, 3, 96), Events({{0, SetTempo(600000)}, {96, MetaText(0x06, "Verse")}}), Notes({{60, 0, 96}}),
             Notes({{48, 10, 500}, {50, 500, 700}})}),
        Cat({Header(0, 1, 0), Notes({{60, 0, 5}})}),                                                 // a division of 0
        Cat({Header(0, 1, 96), Tag("MTrk"), U32(100), Body({{0, NoteOn(60)}, {1000, NoteOn(61)}})}), // cut off
    };
    // These settings ask for what the plain conversion does anyway: a loop where no marker is
    // found, the default step, and a limit far above the size of the arrays. If the default step
    // changes, the second one must change with it.
    const std::pair<const char*, FSetUp> sets[] = {
        {"--loop without markers", [](CMidiConversion& doc) { doc.m_options.m_loop = true; }},
        {"--step 0.25", [](CMidiConversion& doc) { doc.m_options.m_step = 0.25f; }},
        {"no more entries than there are", [](CMidiConversion& doc) { doc.m_maxEntries = 1000000; }},
    };
    for (const Bytes& file : files)
        for (const auto& [name, setUp] : sets) {
            // The inner parentheses are needed: name is a plain C string, and adding ": " to it
            // first would be adding two pointers, which does not compile.
            SCOPED_TRACE(name + (": " + Hex(file)));
            // The whole text is compared, not just the entries, so a changed length line, an added
            // loop line or a different line break would show.
            EXPECT_EQ(ConvertWith(file, setUp), Convert(file));
        }
}
