// The conversion options that choose which keys the arrays keep and how
// the text names and types them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "MidiBuilder.h"
#include "convert/ConversionObserver.h"
#include "convert/ConversionOptions.h"

using namespace MidiBuilder;

namespace
{
using EVoice = CConversionOptions::EVoice;

// A note of a track: key, channel (0-15, as the status byte counts), start
// and end tick.
struct CNote
{
    std::uint8_t m_key;
    std::uint32_t m_on;
    std::uint32_t m_off;
    // Last, with a default, so that rows of three values mean the first channel. Tests that care
    // about channels add the fourth: 9 is the channel that musicians call 10.
    std::uint8_t m_channel = 0;
};

// One track at 4 ticks per quarter (one tick per entry); the note events
// are written in the order given, each at its tick, so that the events of
// one tick keep that order.
Bytes Song(const std::vector<CNote>& notes, bool offsFirst = false)
{
    // A note start or end waiting to be sorted. Tick and order together are unique, so the order
    // of the events in the file depends on nothing else.
    struct CEvent
    {
        std::uint32_t m_tick;
        int m_order;
        Bytes m_bytes;
    };
    std::vector<CEvent> events;
    int order = 0;
    for (const CNote& n : notes) {
        // A note takes two successive numbers, its start first, so a note with equal start and end
        // ticks still starts before it ends. In {C4, 0, 4}, {E4, 4, 8} the four events get 0 to 3,
        // and at tick 4 the end of C4 (1) precedes the start of E4 (2).
        events.push_back({n.m_on, order++, {static_cast<std::uint8_t>(0x90 | n.m_channel), n.m_key, 0x64}});
        // Subtracting 1000 puts an end before every start of its tick, whichever note was listed
        // first. This holds up to 500 notes, whose numbers stay below 1000; longer songs must
        // leave offsFirst false. A note of no length would then end before it starts.
        events.push_back({n.m_off,
                          (offsFirst ? -1000 : 0) + order++,
                          {static_cast<std::uint8_t>(0x80 | n.m_channel), n.m_key, 0x40}});
    }
    std::stable_sort(events.begin(), events.end(), [](const CEvent& a, const CEvent& b) {
        return a.m_tick != b.m_tick ? a.m_tick < b.m_tick : a.m_order < b.m_order;
    });
    std::vector<CRow> rows;
    // Stays 0 for a song without notes, which becomes a track with nothing but its end event.
    std::uint32_t last = 0;
    for (auto& e : events) {
        rows.push_back({e.m_tick, e.m_bytes});
        last = std::max(last, e.m_tick);
    }
    // The end of track shares the tick of the last note event, so no time passes after the last
    // note.
    rows.push_back({last, EndOfTrack()});
    return Cat({Header(0, 1, 4), Track(rows)});
}

// Builds an option set inside an initializer: the callback changes the fields a case is about, and
// the others keep the defaults of CConversionOptions.
CConversionOptions With(const std::function<void(CConversionOptions&)>& set)
{
    CConversionOptions options;
    set(options);
    return options;
}

// The entries of every array, in order.
std::vector<int> Entries(const std::string& text)
{
    // Every "={" opens an array, the TrackLength ones too. Their values are decimal, without "0x",
    // so they add nothing, and the result holds keys and rests alone.
    std::vector<int> entries;
    for (std::size_t at = text.find("={"); at != std::string::npos; at = text.find("={", at + 1)) {
        // The closing brace bounds the search for "0x"; without it the entries of a later array
        // would be counted again for each array before it.
        const std::size_t end = text.find('}', at);
        for (std::size_t x = text.find("0x", at); x != std::string::npos && x < end; x = text.find("0x", x + 2))
            entries.push_back(static_cast<int>(std::strtol(text.c_str() + x, nullptr, 16)));
    }
    return entries;
}

// Counts the calls of the three note-rule hooks and keeps the entries as the observer hears them.
// It does not override OnEntries, so a run of equal entries arrives here as single OnEntry calls.
// The counts are never reset: each case needs a fresh object.
struct CCounts : CConversionObserver
{
    int passedOver = 0;
    int moved = 0;
    int rearticulated = 0;
    std::vector<int> entries;
    void OnVoicePassedOver() override { ++passedOver; }
    void OnKeyMoved() override { ++moved; }
    void OnRearticulated() override { ++rearticulated; }
    void OnEntry(int key) override { entries.push_back(key); }
};

// The octave numbering is the one ParseKey reads, where C4 is 60; E4 lies 4 and G4 7 semitones
// above it.
constexpr std::uint8_t C4 = 60, E4 = 64, G4 = 67;
} // namespace

// Each case converts a polyphonic track with a voice rule and a plain,
// monophonic track that plays what the rule should leave: the two texts are
// the same.
TEST(ConversionOptions, VoiceKeepsTheTopOrBottomKeyWhateverTheOrderOfAChord)
{
    struct CCase
    {
        const char* m_name;
        EVoice m_voice;
        std::vector<CNote> m_notes;
        bool m_offsFirst;
        // Converted without options, so these notes must not overlap: the default rule would
        // otherwise shape the expected entries as well.
        std::vector<CNote> m_heard;
        // Note starts that are not the key heard in the step they start in. A chord of three
        // counts 2 in either written order. C4 from 4 to 12 under E4 held to 8 counts 1 although
        // it sounds from 8 on, while a sounding key that a later note displaces counts 0.
        int m_passedOver;
    };
    const std::vector<CCase> cases = {
        {"chord written low to high, highest",
         EVoice::kHighest,
         {{C4, 0, 8}, {E4, 0, 8}, {G4, 0, 8}},
         false,
         {{G4, 0, 8}},
         2},
        {"chord written high to low, highest",
         EVoice::kHighest,
         {{G4, 0, 8}, {E4, 0, 8}, {C4, 0, 8}},
         false,
         {{G4, 0, 8}},
         2},
        {"chord written low to high, lowest",
         EVoice::kLowest,
         {{C4, 0, 8}, {E4, 0, 8}, {G4, 0, 8}},
         false,
         {{C4, 0, 8}},
         2},
        {"chord written high to low, lowest",
         EVoice::kLowest,
         {{G4, 0, 8}, {E4, 0, 8}, {C4, 0, 8}},
         false,
         {{C4, 0, 8}},
         2},
        {"chord on three channels, highest",
         EVoice::kHighest,
         {{C4, 0, 8, 0}, {G4, 0, 8, 3}, {E4, 0, 8, 9}},
         false,
         {{G4, 0, 8}},
         2},
        {"a lower key under a held one waits for it, highest",
         EVoice::kHighest,
         {{E4, 0, 8}, {C4, 4, 12}},
         false,
         {{E4, 0, 8}, {C4, 8, 12}},
         1},
        {"a higher key over a held one sounds, highest",
         EVoice::kHighest,
         {{E4, 0, 8}, {G4, 4, 12}},
         false,
         {{E4, 0, 4}, {G4, 4, 12}},
         0},
        {"the held key sounds again when the top one ends, highest",
         EVoice::kHighest,
         {{C4, 0, 12}, {G4, 4, 8}},
         false,
         {{C4, 0, 4}, {G4, 4, 8}, {C4, 8, 12}},
         0},
        {"the held key sounds again when the bottom one ends, lowest",
         EVoice::kLowest,
         {{G4, 0, 12}, {C4, 4, 8}},
         false,
         {{G4, 0, 4}, {C4, 4, 8}, {G4, 8, 12}},
         0},
        {"legato, the end written first, highest",
         EVoice::kHighest,
         {{C4, 0, 4}, {E4, 4, 8}},
         true,
         {{C4, 0, 4}, {E4, 4, 8}},
         0},
        {"legato, the start written first, highest",
         EVoice::kHighest,
         {{C4, 0, 4}, {E4, 4, 8}},
         false,
         {{C4, 0, 4}, {E4, 4, 8}},
         0},
        {"a note starting and ending on its tick, lowest",
         EVoice::kLowest,
         {{G4, 0, 8}, {C4, 4, 4}},
         false,
         {{G4, 0, 4}, {C4, 4, 5}, {G4, 5, 8}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_name);
        CCounts counts;
        const std::string text =
            Convert(Song(c.m_notes, c.m_offsFirst), With([&](auto& o) { o.m_voice = c.m_voice; }), &counts);
        // Compares keys and rests in order. Each entry is one tick, so C4 from 4 to 4 under
        // kLowest must still show up as one entry, the same as a note from 4 to 5.
        EXPECT_EQ(Entries(text), Entries(Convert(Song(c.m_heard))));
        EXPECT_EQ(counts.passedOver, c.m_passedOver);
        EXPECT_EQ(counts.entries, Entries(text)) << "the report hears what the array holds";
    }
}

// Leaving out a channel must give the whole text of a song that never had its notes. Melody and
// drums overlap in time, so a note end let through from a masked channel could also show up as a
// difference.
TEST(ConversionOptions, ChannelsLeaveOutTheNotesOfOtherChannels)
{
    // G4 sits on the second channel, so the mask for channel 1 alone has to drop it and keep the
    // other two melody notes.
    const std::vector<CNote> melody = {{C4, 0, 4, 0}, {E4, 4, 8, 0}, {G4, 8, 12, 1}};
    const std::vector<CNote> drums = {{36, 0, 1, 9}, {38, 2, 3, 9}, {36, 6, 7, 9}};
    std::vector<CNote> both = melody;
    both.insert(both.end(), drums.begin(), drums.end());
    struct CCase
    {
        const char* m_name;
        // Bit n stands for channel n of the status byte, so channel 1 is bit 0 and channel 10 is
        // bit 9. The masks below come to 0xFDFF, 0x0200, 0x0001 and 0xFDFC.
        std::uint16_t m_channels;
        std::vector<CNote> m_heard;
    };
    const std::vector<CCase> cases = {
        {"--no-drums", static_cast<std::uint16_t>(0xFFFF & ~(1u << 9)), melody},
        {"--channels 10", static_cast<std::uint16_t>(1u << 9), drums},
        {"--channels 1", 1, {{C4, 0, 4}, {E4, 4, 8}}},
        {"--channels 3-16, a channel without notes", static_cast<std::uint16_t>(0xFFFC & ~(1u << 9)), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_name);
        EXPECT_EQ(Convert(Song(both), With([&](auto& o) { o.m_channels = c.m_channels; })), Convert(Song(c.m_heard)));
    }
}

// A key is transposed first and then shifted by whole octaves until it fits. 120 + 10 = 130 is
// past 127 and becomes 118; 0 - 127 becomes 5 after eleven octaves up; with the range 60-84, key
// 40 goes over 52 to 64. With both options, 60 + 24 = 84 folds into 60-72 as 72.
TEST(ConversionOptions, TransposeAndRangeMoveKeysAndNeverWriteSilenceOrANegativeKey)
{
    struct CCase
    {
        int m_transpose;
        // Zero can serve as the mark for no range because a range that starts at key 0 is not
        // usable anyway.
        int m_low, m_high; // 0: no range
        std::uint8_t m_key;
        std::uint8_t m_sounds;
        // True where octave shifts were needed. A plain transposition that lands on a playable
        // key, such as 60 to 72, does not count as moved.
        bool m_moved;
    };
    const std::vector<CCase> cases = {
        {12, 0, 0, 60, 72, false},  {-5, 0, 0, 60, 55, false},   {10, 0, 0, 120, 118, true}, {-10, 0, 0, 5, 7, true},
        {-127, 0, 0, 0, 5, true},   {127, 0, 0, 127, 122, true}, {0, 60, 84, 40, 64, true},  {0, 60, 84, 100, 76, true},
        {0, 60, 84, 70, 70, false}, {0, 60, 71, 72, 60, true},   {0, 60, 71, 59, 71, true},  {0, 60, 84, 0, 60, true},
        {24, 60, 72, 60, 72, true}, {0, 1, 12, 127, 7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("transpose " + std::to_string(c.m_transpose) + ", range " + std::to_string(c.m_low) + "-" +
                     std::to_string(c.m_high) + ", key " + std::to_string(c.m_key));
        const auto options = With([&](auto& o) {
            o.m_transpose = c.m_transpose;
            // Without a range both fields keep their defaults; writing 0 into them would ask for
            // an unusable range.
            if (c.m_low) {
                o.m_rangeLow = static_cast<std::uint8_t>(c.m_low);
                o.m_rangeHigh = static_cast<std::uint8_t>(c.m_high);
            }
        });
        CCounts counts;
        // The rest at ticks 4 and 5 shows that the end of a moved note still finds its note: the
        // end event carries the unmoved key and has to go through the same mapping as the start.
        EXPECT_EQ(Convert(Song({{c.m_key, 0, 4}, {c.m_key, 6, 8}}), options, &counts),
                  Convert(Song({{c.m_sounds, 0, 4}, {c.m_sounds, 6, 8}})));
        // Two notes are played, and each start is counted once; the note ends do not add to the
        // count.
        EXPECT_EQ(counts.moved, c.m_moved ? 2 : 0);
    }
}

// Two keys that --transpose or --range fold onto one key each hold it under
// a voice rule: the folded key sounds until the later of their note ends.
TEST(ConversionOptions, KeysFoldedOntoOneKeyEachHoldIt)
{
    struct CCase
    {
        const char* m_name;
        int m_transpose;
        int m_low, m_high; // 0: no range
        std::vector<CNote> m_notes;
        // The key both notes end up on. In the range 60-71, 100 drops three octaves to 64 and 76
        // drops one; transposed by 10, 110 gives 120 and 122 gives 132, which folds to 120.
        std::uint8_t m_sounds; // from tick 0 to 8
    };
    const std::vector<CCase> cases = {
        {"range, the lower key ends first", 0, 60, 71, {{64, 0, 4}, {100, 0, 8}}, 64},
        {"range, the higher key ends first", 0, 60, 71, {{100, 0, 4}, {64, 0, 8}}, 64},
        {"range, on two channels", 0, 60, 71, {{64, 0, 4, 0}, {76, 0, 8, 1}}, 64},
        {"transpose past 127", 10, 0, 0, {{110, 0, 4}, {122, 0, 8}}, 120},
    };
    // Both voice rules must agree, since after folding there is one key and neither note is higher
    // than the other.
    for (const auto& c : cases)
        for (const EVoice voice : {EVoice::kHighest, EVoice::kLowest}) {
            SCOPED_TRACE(std::string(c.m_name) + (voice == EVoice::kHighest ? ", highest" : ", lowest"));
            const auto options = With([&](auto& o) {
                o.m_voice = voice;
                o.m_transpose = c.m_transpose;
                if (c.m_low) {
                    o.m_rangeLow = static_cast<std::uint8_t>(c.m_low);
                    o.m_rangeHigh = static_cast<std::uint8_t>(c.m_high);
                }
            });
            // One unbroken note is expected. If the first end released the key for both notes, the
            // entries from tick 4 on would be rests.
            EXPECT_EQ(Convert(Song(c.m_notes), options), Convert(Song({{c.m_sounds, 0, 8}})));
        }
}

// The last entry before a start of the same key becomes 0, so that the repeat can be heard. The
// array keeps its length: C4 from 0 to 4 and again from 4 to 8 still gives eight entries, with the
// one at tick 3 silent.
TEST(ConversionOptions, RearticulateSilencesTheEntryBeforeARepeatedNote)
{
    struct CCase
    {
        const char* m_name;
        std::vector<CNote> m_notes;
        EVoice m_voice;
        std::vector<int> m_entries;
        // Counts the entries silenced for a repeat, not all zeros. In the overlapping case the
        // zeros at ticks 6 and 7 come from the first note's end under kLast, so the count is 1.
        int m_silenced;
    };
    const std::vector<CCase> cases = {
        {"legato repeat", {{C4, 0, 4}, {C4, 4, 8}}, EVoice::kLast, {60, 60, 60, 0, 60, 60, 60, 60}, 1},
        {"overlapping repeat, the first end silences",
         {{C4, 0, 6}, {C4, 4, 8}},
         EVoice::kLast,
         {60, 60, 60, 0, 60, 60, 0, 0},
         1},
        {"three in a row", {{C4, 0, 2}, {C4, 2, 4}, {C4, 4, 6}}, EVoice::kLast, {60, 0, 60, 0, 60, 60}, 2},
        {"another key follows", {{C4, 0, 4}, {E4, 4, 8}}, EVoice::kLast, {60, 60, 60, 60, 64, 64, 64, 64}, 0},
        {"a rest before the repeat", {{C4, 0, 2}, {C4, 4, 8}}, EVoice::kLast, {60, 60, 0, 0, 60, 60, 60, 60}, 0},
        {"repeated chord top, highest",
         {{C4, 0, 4}, {G4, 0, 4}, {G4, 4, 8}, {C4, 4, 8}},
         EVoice::kHighest,
         {67, 67, 67, 0, 67, 67, 67, 67},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_name);
        CCounts counts;
        const std::string text = Convert(Song(c.m_notes), With([&](auto& o) {
                                             o.m_rearticulate = true;
                                             o.m_voice = c.m_voice;
                                         }),
                                         &counts);
        EXPECT_EQ(Entries(text), c.m_entries) << text;
        EXPECT_EQ(counts.rearticulated, c.m_silenced);
        // The observer has to hear the 0 and not the 60 it replaces, so an entry cannot be
        // reported before it is settled whether the same key starts again.
        EXPECT_EQ(counts.entries, c.m_entries) << "the report hears what the array holds";
    }
}

TEST(ConversionOptions, TypePrefixAndProgmemChangeOnlyTheDeclarations)
{
    const Bytes song = Song({{C4, 0, 2}});
    // Common to all cases: two ticks of C4 are two entries, whatever the type. The expected texts
    // are compared whole, with their CRLF line ends.
    const std::string body = " 0x3C,0x3C };\r\n";
    struct CCase
    {
        const char* m_name;
        CConversionOptions m_options;
        std::string m_expected;
    };
    const std::vector<CCase> cases = {
        {"signed char", With([](auto& o) { o.m_type = CConversionOptions::EEntryType::kSignedChar; }),
         "/*Format:0, Tracks:1 TPQ:4*/\r\nconst signed char Track0[]={\r\n" + body +
             "const int TrackLength0[]={2};\r\n\r\n"},
        {"uint8_t", With([](auto& o) { o.m_type = CConversionOptions::EEntryType::kUint8; }),
         "#include <stdint.h>\r\n/*Format:0, Tracks:1 TPQ:4*/\r\nconst uint8_t Track0[]={\r\n" + body +
             "const int TrackLength0[]={2};\r\n\r\n"},
        {"progmem", With([](auto& o) { o.m_progmem = true; }),
         "#include <avr/pgmspace.h>\r\n/*Format:0, Tracks:1 TPQ:4*/\r\nconst unsigned char Track0[] PROGMEM={\r\n" +
             body + "const int TrackLength0[]={2};\r\n\r\n"},
        {"progmem uint8_t", With([](auto& o) {
             // With both options set, the chosen type replaces the unsigned char that PROGMEM
             // alone brings, and the include of stdint.h stands before the AVR one. The length
             // array stays a plain const int.
             o.m_progmem = true;
             o.m_type = CConversionOptions::EEntryType::kUint8;
         }),
         "#include <stdint.h>\r\n#include <avr/pgmspace.h>\r\n/*Format:0, Tracks:1 TPQ:4*/\r\n"
         "const uint8_t Track0[] PROGMEM={\r\n" +
             body + "const int TrackLength0[]={2};\r\n\r\n"},
        {"prefix", With([](auto& o) { o.m_prefix = "intro_"; }),
         "/*Format:0, Tracks:1 TPQ:4*/\r\nconst char intro_Track0[]={\r\n" + body +
             "const int intro_TrackLength0[]={2};\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_name);
        EXPECT_EQ(Convert(song, c.m_options), c.m_expected);
    }
}

// A damaged key byte (0x80 and up) is the only entry above 0x7F: as char
// it keeps its sign-extended form, as an unsigned type it is two digits.
TEST(ConversionOptions, AnUnsignedTypeWritesBytesFrom0x80UpWithTwoDigits)
{
    // Built by hand with a raw key byte of 0xC8, which is 200 unsigned and -56 as a signed char;
    // widened to 32 bits that prints as 0xFFFFFFC8. No note end follows.
    const Bytes song = Cat({Header(0, 1, 4), Track({{0, {0x90, 0xC8, 0x64}}, {2, EndOfTrack()}})});
    EXPECT_NE(Convert(song).find("0xFFFFFFC8"), std::string::npos);
    for (auto type : {CConversionOptions::EEntryType::kUnsignedChar, CConversionOptions::EEntryType::kUint8}) {
        const std::string text = Convert(song, With([&](auto& o) { o.m_type = type; }));
        EXPECT_NE(text.find(" 0xC8"), std::string::npos) << text;
        EXPECT_EQ(text.find("0xFFFFFF"), std::string::npos) << text;
    }
    // PROGMEM without a type declares unsigned char, so it has to write the short form as well.
    EXPECT_NE(Convert(song, With([](auto& o) { o.m_progmem = true; })).find(" 0xC8"), std::string::npos);
}

// Options that change nothing for a file give its plain text, byte for byte.
TEST(ConversionOptions, OptionsThatDoNotApplyGiveThePlainText)
{
    // Short notes past the text limit, which stops the conversion between
    // two of them.
    std::vector<CNote> many;
    // Entries run to about 16000, well past the roughly 11300 that fit under the limit. Keys stay
    // within 48 to 71 and neighbours differ, so neither the range nor the rearticulation below has
    // anything to change.
    for (std::uint32_t i = 0; i < 4000; ++i)
        many.push_back({static_cast<std::uint8_t>(48 + i % 24), 4 * i, 4 * i + 3});
    // A new fixture must leave every set below without effect: one note at a time, keys from 48 to
    // 84, channels 1 or 2, no key repeated without a rest, and no loop markers.
    const std::vector<std::pair<const char*, Bytes>> fixtures = {
        {"past the text limit", Song(many)},
        {"monophonic", Song({{C4, 0, 3}, {E4, 4, 6}, {G4, 6, 12}, {C4, 20, 21}})},
        {"legato on one tick", Song({{C4, 0, 4}, {E4, 4, 8}, {G4, 8, 9}}, true)},
        {"long notes", Song({{72, 0, 400}, {48, 1000, 1001}})},
        {"channel 2", Song({{C4, 0, 5, 1}, {E4, 5, 9, 1}})},
    };
    const std::vector<std::pair<const char*, CConversionOptions>> sets = {
        {"--voice highest", With([](auto& o) { o.m_voice = EVoice::kHighest; })},
        {"--voice lowest", With([](auto& o) { o.m_voice = EVoice::kLowest; })},
        {"--channels 1-16", With([](auto& o) { o.m_channels = 0xFFFF; })},
        {"--channels 1,2", With([](auto& o) { o.m_channels = 3; })},
        {"--no-drums", With([](auto& o) { o.m_channels = static_cast<std::uint16_t>(0xFFFF & ~(1u << 9)); })},
        {"--transpose 0", With([](auto& o) { o.m_transpose = 0; })},
        {"--range 1-127", With([](auto& o) {
             // The widest usable range, as key 0 means silence.
             o.m_rangeLow = 1;
             o.m_rangeHigh = 127;
         })},
        {"--range C3-C6", With([](auto& o) {
             o.m_rangeLow = 48;
             o.m_rangeHigh = 84;
         })},
        {"--rearticulate", With([](auto& o) { o.m_rearticulate = true; })},
        {"--type char", With([](auto& o) { o.m_type = CConversionOptions::EEntryType::kChar; })},
        {"--loop without loop markers", With([](auto& o) { o.m_loop = true; })},
        {"--step 0.25", With([](auto& o) { o.m_step = 0.25f; })},
        {"--loop with the note rules", With([](auto& o) {
             o.m_loop = true;
             o.m_voice = EVoice::kHighest;
             o.m_transpose = 0;
         })},
        {"all of them", With([](auto& o) {
             o.m_voice = EVoice::kHighest;
             o.m_channels = 3;
             o.m_rangeLow = 48;
             o.m_rangeHigh = 84;
             o.m_rearticulate = true;
         })},
    };
    for (const auto& [fixture, bytes] : fixtures)
        for (const auto& [set, options] : sets) {
            SCOPED_TRACE(std::string(fixture) + " with " + set);
            // Whole texts are compared, so for the fixture past the limit the cut must also fall
            // at the same entry with and without the options.
            EXPECT_EQ(Convert(bytes, options), Convert(bytes));
        }
}

// The value readings that the command line and the Import Options dialog share.
TEST(ConversionOptions, ValueReadingsTakeChannelListsKeysAndRanges)
{
    using C = CConversionOptions;
    // Channels 1 and 2 are bits 0 and 1 (0x03), channels 4 to 6 bits 3 to 5 (0x38), together 0x3B.
    EXPECT_EQ(C::ParseChannels("1,2,4-6"), std::uint16_t{0x003B});
    EXPECT_EQ(C::ParseChannels("16"), std::uint16_t{0x8000});
    EXPECT_EQ(C::ParseChannels("1-16"), std::uint16_t{0xFFFF});
    // The whole string has to be a list: empty items, open or reversed ranges, spaces and numbers
    // outside 1-16 refuse it altogether instead of giving a partial mask.
    for (const char* bad : {"", "0", "17", "3-2", "1,", ",1", "1-", "a", "1--2", " 1"})
        EXPECT_FALSE(C::ParseChannels(bad)) << bad;

    // A name counts as 12 * (octave + 1) plus its semitone, in either letter case: Bb3 is 48 + 10
    // = 58 and G9 is 120 + 7 = 127. G#9 would be 128 and Cb-1 would be -1, so both are refused
    // below.
    EXPECT_EQ(C::ParseKey("C4"), 60);
    EXPECT_EQ(C::ParseKey("c#4"), 61);
    EXPECT_EQ(C::ParseKey("Bb3"), 58);
    EXPECT_EQ(C::ParseKey("C-1"), 0);
    EXPECT_EQ(C::ParseKey("G9"), 127);
    EXPECT_EQ(C::ParseKey("127"), 127);
    for (const char* bad : {"", "128", "H4", "C+4", "G#9", "Cb-1", "C10", "C-2", "C"})
        EXPECT_FALSE(C::ParseKey(bad)) << bad;

    // Either end may carry the dash of octave -1.
    const std::optional<C::CKeyRange> low = C::ParseRange("C-1-C4");
    // Cutting at the first dash would leave "C" and "1-C4", neither of which is a key. The check
    // is an ASSERT because the next lines dereference the result.
    ASSERT_TRUE(low);
    EXPECT_EQ(low->m_low, 0);
    EXPECT_EQ(low->m_high, 60);
    EXPECT_FALSE(C::IsUsableRange(*low)); // key 0 is silence
    const std::optional<C::CKeyRange> octave = C::ParseRange("60-71");
    ASSERT_TRUE(octave);
    // A usable range spans a full octave, both ends counted: 60-71 has twelve keys. 60-70 has
    // eleven, so a B would have no octave to fold to.
    EXPECT_TRUE(C::IsUsableRange(*octave));
    EXPECT_FALSE(C::IsUsableRange({60, 70}));
    for (const char* bad : {"", "C4", "-C4", "C4-", "C4-X6"})
        EXPECT_FALSE(C::ParseRange(bad)) << bad;

    // The second argument bounds the size in both directions, so -127 passes and 128 does not.
    EXPECT_EQ(C::ParseSigned("-127", 127), -127);
    EXPECT_EQ(C::ParseSigned("+5", 127), 5);
    EXPECT_FALSE(C::ParseSigned("128", 127));
    EXPECT_FALSE(C::ParseSigned("-", 127));
    EXPECT_EQ(C::ParsePositive("62.5"), 62.5);
    // Plain decimal notation above zero is taken; signs, exponents and a second point are refused,
    // not read up to the odd character.
    for (const char* bad : {"", "0", "-1", "1e3", "1.2.3", "."})
        EXPECT_FALSE(C::ParsePositive(bad)) << bad;
}
