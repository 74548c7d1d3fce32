// The note log: every note with what the grid did to it, and every entry
// with its beat, agreeing with the conversion report.
#include <gtest/gtest.h>

#include <cmath>

#include "MidiBuilder.h"
#include "convert/report/ConversionReport.h"
#include "convert/report/NoteLog.h"
#include "convert/report/ObserverPair.h"

using namespace MidiBuilder;

namespace
{
// 60 is kept; 62 and 64 are each cut short by the next start before any
// step samples them, so 65 is heard; a silent track writes no array.
const Bytes kFixture = Cat({
    Header(1, 3, 96),
    Track({{0, NoteOn(60)},
           {48, NoteOff(60)},
           {50, NoteOn(62)},
           {54, NoteOn(64)},
           {56, NoteOn(65)},
           {96, NoteOff(65)},
           {100, NoteOff(62)},
           {100, NoteOff(64)},
           {192, NoteOn(67)},
           {288, NoteOff(67)},
           {288, EndOfTrack()}}),
    Track({{0, EndOfTrack()}}),
    Track({{0, NoteOn(40)}, {3, NoteOn(41)}, {500, NoteOff(41)}, {500, EndOfTrack()}}),
});
} // namespace

TEST(NoteLog, AgreesWithTheReport)
{
    CConversionReport report;
    report.KeepEntries();
    CNoteLog log;
    CObserverPair both(report, log);
    Convert(kFixture, &both);

    ASSERT_EQ(log.Tracks().size(), report.Arrays().size());
    ASSERT_EQ(log.Tracks().size(), 2u);
    for (std::size_t t = 0; t < log.Tracks().size(); ++t) {
        const CNoteLog::CTrack& track = log.Tracks()[t];
        const CConversionReport::CArray& array = report.Arrays()[t];
        SCOPED_TRACE(t);
        EXPECT_EQ(track.m_number, array.m_number);
        EXPECT_EQ(track.m_notes.size(), array.m_noteStarts);
        std::uint32_t lost = 0, cut = 0;
        for (const CNoteLog::CNote& note : track.m_notes) {
            lost += !note.m_heard;
            cut += note.m_cutShort;
            EXPECT_LE(note.m_start, note.m_end);
        }
        EXPECT_EQ(lost, array.m_lostCount);
        EXPECT_EQ(cut, array.m_cutCount);
        EXPECT_EQ(track.m_entryKeys, array.m_keys);
        ASSERT_EQ(track.m_entryBeats.size(), track.m_entryKeys.size());
        EXPECT_TRUE(std::is_sorted(track.m_entryBeats.begin(), track.m_entryBeats.end()));
    }

    const auto& notes = log.Tracks()[0].m_notes;
    ASSERT_EQ(notes.size(), 5u);
    // 60: kept whole.
    EXPECT_TRUE(notes[0].m_heard && !notes[0].m_cutShort);
    EXPECT_FLOAT_EQ(notes[0].m_end, 0.5f);
    // 62 and 64: lost and cut short; the drawn note lasts to its own note end.
    for (const std::size_t i : {1, 2}) {
        EXPECT_TRUE(!notes[i].m_heard && notes[i].m_cutShort) << i;
        EXPECT_FLOAT_EQ(notes[i].m_end, 100.0f / 96);
    }
    EXPECT_TRUE(notes[3].m_heard && !notes[3].m_cutShort);
    // The entries on the grid: the rest written before 62, 65, and the step
    // that 67 takes at its own beat.
    const auto& beats = log.Tracks()[0].m_entryBeats;
    const auto& keys = log.Tracks()[0].m_entryKeys;
    ASSERT_EQ(beats.size(), 12u);
    EXPECT_FLOAT_EQ(beats[2], 0.5f);
    EXPECT_EQ(keys[2], 0);
    EXPECT_EQ(keys[3], 65);
    EXPECT_FLOAT_EQ(beats[8], 2.0f);
    EXPECT_EQ(keys[8], 67);
    // The second array is the third track chunk; its held note ends with the track.
    EXPECT_EQ(log.Tracks()[1].m_trackChunk, 2u);
    EXPECT_GT(log.Tracks()[1].m_notes.back().m_end, 5.0f);
}

// A note that never ends lasts until the array's last entry has sounded.
TEST(NoteLog, UnendedNoteLastsToTheEnd)
{
    CNoteLog log;
    Convert(Cat({Header(0, 1, 96), Track({{0, NoteOn(60)}, {96, NoteOn(62)}, {192, EndOfTrack()}})}), &log);
    ASSERT_EQ(log.Tracks().size(), 1u);
    const auto& track = log.Tracks()[0];
    ASSERT_EQ(track.m_notes.size(), 2u);
    EXPECT_FLOAT_EQ(track.m_notes[0].m_end, track.m_entryBeats.back() + CNoteLog::kGridStep);
    EXPECT_TRUE(track.m_notes[0].m_cutShort);
}
