// The first pass over a file: its tempo map and loop markers, whichever
// track holds them.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "MidiBuilder.h"
#include "convert/MidiReader.h"
#include "convert/TimingMap.h"

using namespace MidiBuilder;

namespace
{
// Builds small MIDI files in memory, gathers their timing into a map and checks what the map
// answers. Most cases go through one helper, which opens the bytes in a reader, lets the map read
// them in order and hands the map back by value. The table tests then ask that map for
// milliseconds or loop ticks. The last test uses the helper's map as the reference for one
// gathered through CollectShared, so an error common to both ways shows up only in the table
// tests.
CTimingMap Collect(const Bytes& file)
{
    CMidiReader in;
    in.OpenMemory(file.data(), file.size());
    CTimingMap map;
    map.Collect(in);
    // The reader ends with this function while callers go on querying the map, so the map's
    // answers must not depend on the reader.
    return map;
}
} // namespace

TEST(TimingMap, MillisecondsFollowTheTempoMap)
{
    // Division 96 throughout; the tempo events stand in the track named.
    struct CCase
    {
        const char* m_name;
        Bytes m_file;
        std::uint64_t m_tick;
        double m_ms;
    };
    const Bytes notes = Track({{0, NoteOn(60)}, {960, NoteOff(60)}, {960, EndOfTrack()}});
    // Ticks turn into time one tempo stretch at a time. In the merge case, tick 288 is three beats
    // of 96 ticks: 250 ms up to tick 96, 500 ms up to 192, then 1000 ms, 1750 in all. Before the
    // first tempo event 500 ms a beat applies, as in the first 96 ticks of the tempo track that
    // follows the notes.
    const CCase cases[] = {
        {"no tempo: 120 beats per minute", Cat({Header(0, 1, 96), notes}), 192, 1000.0},
        {"one tempo at the start", Cat({Header(0, 1, 96), Track({{0, SetTempo(1000000)}, {0, EndOfTrack()}})}), 96,
         1000.0},
        {"120 then 60 at beat 2",
         Cat({Header(1, 2, 96), Track({{0, SetTempo(500000)}, {192, SetTempo(1000000)}, {192, EndOfTrack()}}), notes}),
         384, 3000.0},
        {"at the change itself",
         Cat({Header(1, 2, 96), Track({{0, SetTempo(500000)}, {192, SetTempo(1000000)}, {192, EndOfTrack()}}), notes}),
         192, 1000.0},
        {"a tempo track after the notes",
         Cat({Header(1, 2, 96), notes, Track({{96, SetTempo(250000)}, {96, EndOfTrack()}})}), 288, 500.0 + 500.0},
        {"tempo events of two tracks merge by tick",
         Cat({Header(1, 2, 96), Track({{0, SetTempo(250000)}, {192, SetTempo(1000000)}, {192, EndOfTrack()}}),
              Track({{96, SetTempo(500000)}, {96, EndOfTrack()}})}),
         288, 250.0 + 500.0 + 1000.0},
        {"the last of one tick wins",
         Cat({Header(0, 1, 96), Track({{0, SetTempo(250000)}, {0, SetTempo(750000)}, {0, EndOfTrack()}})}), 96, 750.0},
        {"a cut-off tempo is none", Cat({Header(0, 1, 96), Tag("MTrk"), U32(6), Bytes{0x00, 0xFF, 0x51, 0x03, 0x0F}}),
         96, 500.0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        // The division is handed in with each query, so the 96 here has to match the one in the
        // headers above.
        EXPECT_DOUBLE_EQ(Collect(c.m_file).Milliseconds(c.m_tick, 96), c.m_ms);
    }
    // With a division of 0 no number of ticks makes a beat, and the expected time is infinite.
    EXPECT_TRUE(std::isinf(Collect(Cat({Header(0, 1, 0), notes})).Milliseconds(10, 0)));
}

TEST(TimingMap, LoopMarkersOfEveryKind)
{
    struct CCase
    {
        const char* m_name;
        // Rows hold absolute ticks, and each list needs at least one row, because the end of the
        // track is placed at the last row's tick.
        std::vector<CRow> m_rows; // of the first track, before a note track
        std::optional<std::uint64_t> m_start;
        std::optional<std::uint64_t> m_end;
    };
    // The last case relies on running status: the row at tick 97 has no status byte and takes over
    // 0xB0 from the row before, so its bytes 111 and 0 are a controller 111 and start the loop at
    // 97.
    const CCase cases[] = {
        {"no marker", {{0, MetaText(0x06, "Verse")}}, std::nullopt, std::nullopt},
        {"marker events", {{96, MetaText(0x06, "loopStart")}, {480, MetaText(0x06, "loopEnd")}}, 96, 480},
        {"text events in any letter case",
         {{96, MetaText(0x01, "LOOPSTART")}, {480, MetaText(0x01, " LoopEnd ")}},
         96,
         480},
        {"brackets", {{48, MetaText(0x06, "[")}, {192, MetaText(0x06, "]")}}, 48, 192},
        {"controller 111 starts a loop", {{384, Bytes{0xB3, 111, 0}}}, 384, std::nullopt},
        {"a start without an end", {{96, MetaText(0x06, "loopStart")}}, 96, std::nullopt},
        {"an end before the start marks nothing",
         {{96, MetaText(0x06, "]")}, {192, MetaText(0x06, "[")}},
         192,
         std::nullopt},
        {"other texts are no marker",
         {{96, MetaText(0x06, "loop start")}, {96, MetaText(0x05, "[")}},
         std::nullopt,
         std::nullopt},
        {"controllers other than 111", {{96, Bytes{0xB0, 110, 0}}, {97, Bytes{111, 0}}}, 97, std::nullopt},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        std::vector<CRow> rows = c.m_rows;
        rows.push_back({rows.back().m_tick, EndOfTrack()});
        const Bytes file =
            Cat({Header(1, 2, 96), Track(rows), Track({{0, NoteOn(60)}, {960, NoteOff(60)}, {960, EndOfTrack()}})});
        const CTimingMap map = Collect(file);
        EXPECT_EQ(map.LoopStart(), c.m_start);
        EXPECT_EQ(map.LoopEnd(), c.m_end);
    }
}

TEST(TimingMap, TrackChunksReadOnThreadsGiveTheSameMap)
{
    // Bases are multiples of 7, and neither 200 nor 204, the gaps between a track's two tempo
    // events and its two markers, is one. So no two tempo events share a tick, nor do two markers,
    // and sorting by tick leaves one possible order.
    const auto tempoTrack = [](std::uint32_t base) {
        return Track({{base, SetTempo(400000 + base)},
                      {base + 96, MetaText(0x06, "[")},
                      {base + 200, SetTempo(300000)},
                      {base + 300, Bytes{0xB0, 111, 1}},
                      {base + 300, EndOfTrack()}});
    };
    Bytes file = Header(1, 40, 96);
    // The tracks overlap in time, so their events must be merged by tick. JUNK is a bare tag
    // without a length, and the note tracks have no end-of-track event.
    for (std::uint32_t i = 0; i < 40; ++i)
        file = Cat({file, tempoTrack(i * 7), Tag("JUNK"), Track({{i, NoteOn(60)}, {i + 10, NoteOff(60)}})});
    CMidiReader source;
    source.OpenMemory(file.data(), file.size());
    CTimingMap shared;
    ASSERT_TRUE(shared.CollectShared(source, 0, 4));
    const CTimingMap inOrder = Collect(file);
    // Stops the test on a mismatch, since the loop indexes both lists by the size of one.
    ASSERT_EQ(shared.Tempi().size(), inOrder.Tempi().size());
    for (std::size_t i = 0; i < inOrder.Tempi().size(); ++i) {
        EXPECT_EQ(shared.Tempi()[i].m_tick, inOrder.Tempi()[i].m_tick);
        EXPECT_EQ(shared.Tempi()[i].m_usPerQuarter, inOrder.Tempi()[i].m_usPerQuarter);
    }
    ASSERT_EQ(shared.Markers().size(), inOrder.Markers().size());
    for (std::size_t i = 0; i < inOrder.Markers().size(); ++i)
        EXPECT_EQ(shared.Markers()[i].m_tick, inOrder.Markers()[i].m_tick);
    // Tick 1000 lies past the last tempo event, at 273 + 200 = 473, so the sum runs through every
    // tempo stretch.
    EXPECT_DOUBLE_EQ(shared.Milliseconds(1000, 96), inOrder.Milliseconds(1000, 96));

    // A chunk whose events run past its length moves the chunk scan: only
    // reading in order finds what follows.
    const Bytes overrun = Cat({Header(1, 2, 96), Tag("MTrk"), U32(2), Bytes{0x00, 0x90, 60, 100},
                               Track({{0, SetTempo(250000)}, {0, EndOfTrack()}})});
    // The declared length of 2 covers just the delta time and the status byte 0x90. Key 60 and
    // velocity 100 lie beyond it, where a scan by lengths would expect the next chunk.
    CMidiReader damaged;
    damaged.OpenMemory(overrun.data(), overrun.size());
    CTimingMap refused;
    EXPECT_FALSE(refused.CollectShared(damaged, 0, 4));
}
