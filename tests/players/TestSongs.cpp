/*
 * Builds the tests' songs as MIDI files in memory, from notes whose start and length are counted
 * in entries. Rows turns such notes into ordered events with an end mark; OneTrack, Tracks and
 * WithLoop add the tempo, loop markers and header, and the named songs supply the notes. Apart
 * from DivisionZero, the files declare 96 ticks per quarter note, so an entry is a quarter of that
 * and a tempo is four entries long. Write puts the result on disk.
 */
#include "tests/players/TestSongs.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

using namespace MidiBuilder;

namespace
{
constexpr int kTicksPerEntry = 24;

// The tempo takes three bytes, highest first: 500000 becomes 07 A1 20. Bits above the 24th are
// lost.
Bytes Tempo(std::uint32_t usPerQuarter)
{
    return {0xFF,
            0x51,
            0x03,
            static_cast<std::uint8_t>(usPerQuarter >> 16),
            static_cast<std::uint8_t>(usPerQuarter >> 8),
            static_cast<std::uint8_t>(usPerQuarter)};
}

std::vector<CRow> Rows(const std::vector<TestSongs::CNote>& notes)
{
    // Note-offs before note-ons at the same tick, so that a note that ends
    // where the next one starts does not cut it.
    std::vector<CRow> rows;
    std::vector<std::pair<std::uint32_t, Bytes>> events;
    for (const auto& n : notes) {
        const auto key = static_cast<std::uint8_t>(n.m_key);
        // The sort key is twice the tick, plus 1 for a note-on. At tick 96 a note-off gets 192 and
        // a note-on 193, and halving gives 96 back for both.
        events.push_back({static_cast<std::uint32_t>(n.m_start * kTicksPerEntry) * 2 + 1, NoteOn(key)});
        events.push_back({static_cast<std::uint32_t>((n.m_start + n.m_entries) * kTicksPerEntry) * 2, NoteOff(key)});
    }
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [order, bytes] : events)
        rows.push_back({order / 2, bytes});
    // The track ends with its last event, or at tick 0 if it has no notes, so a rest after the
    // last note needs an event of its own.
    rows.push_back({rows.empty() ? 0 : rows.back().m_tick, EndOfTrack()});
    return rows;
}
} // namespace

namespace TestSongs
{
Bytes OneTrack(const std::vector<CNote>& notes, std::uint32_t usPerQuarter)
{
    std::vector<CRow> rows = Rows(notes);
    rows.insert(rows.begin(), CRow{0, Tempo(usPerQuarter)});
    return Cat({Header(0, 1, 96), Track(rows)});
}

Bytes Tracks(const std::vector<std::vector<CNote>>& tracks, std::uint32_t usPerQuarter, int loopStart, int loopEnd)
{
    std::vector<CRow> tempo{{0, Tempo(usPerQuarter)}};
    // The markers are written only for a loop of at least one entry.
    if (loopEnd > loopStart) {
        tempo.push_back({static_cast<std::uint32_t>(loopStart * kTicksPerEntry), MetaText(0x06, "loopStart")});
        tempo.push_back({static_cast<std::uint32_t>(loopEnd * kTicksPerEntry), MetaText(0x06, "loopEnd")});
    }
    tempo.push_back({tempo.back().m_tick, EndOfTrack()});
    // The tempo track comes first and is counted in the header, hence the + 1.
    Bytes file = Cat({Header(1, static_cast<std::uint16_t>(tracks.size() + 1), 96), Track(tempo)});
    for (const auto& notes : tracks) {
        const Bytes chunk = Track(Rows(notes));
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    return file;
}

Bytes EveryKey(std::uint32_t usPerEntry)
{
    std::vector<CNote> notes;
    int at = 0;
    for (int key = 1; key <= 127; ++key) {
        const double halfPeriodUs = 1e6 / (2 * 440.0 * std::pow(2.0, (key - 69) / 12.0));
        // Each note lasts at least 3.5 half periods, so that even the lowest keys show several
        // level changes. With 30000 us per entry, key 1 (half period about 57723 us) needs 6.73
        // entries and gets 7; high keys get the minimum of 2.
        const int entries = std::max(2, static_cast<int>(std::ceil(3.5 * halfPeriodUs / usPerEntry)));
        notes.push_back({at, entries, key});
        at += entries;
    }
    // Two silent entries at the end: a note-on of velocity 0 is a note-off.
    std::vector<CRow> rows = Rows(notes);
    // Goes in before the end mark, which the next line moves to the same tick so that the ticks
    // stay in order.
    rows.insert(rows.end() - 1, CRow{static_cast<std::uint32_t>((at + 2) * kTicksPerEntry), Bytes{0x90, 60, 0}});
    rows.back().m_tick = rows[rows.size() - 2].m_tick;
    rows.insert(rows.begin(), CRow{0, Tempo(usPerEntry * 4)});
    return Cat({Header(0, 1, 96), Track(rows)});
}

Bytes RestsAndRepeats()
{
    // Starts with a rest, repeats key 60 without a gap at entry 7 and rests again at 9 and 18. An
    // entry lasts 120000 us.
    return OneTrack({{3, 4, 60}, {7, 2, 60}, {12, 1, 61}, {13, 5, 72}, {20, 3, 45}, {23, 1, 46}}, 480000);
}

Bytes PastTheTextLimit()
{
    std::vector<CNote> notes;
    for (int i = 0; i < 13000; ++i)
        notes.push_back({i, 1, 40 + (i * 7) % 50});
    // Steps of 7 modulo 50 keep neighbouring keys different, so none of the 13000 notes merges
    // with the next.
    std::vector<CRow> tempo{{0, Tempo(500000)}, {0, EndOfTrack()}};
    return Cat({Header(1, 3, 96), Track(tempo), Track(Rows(notes)), Track(Rows({{0, 8, 70}}))});
}

Bytes DivisionZero()
{
    return Cat({Header(0, 1, 0), Track(Rows({{0, 4, 60}, {4, 4, 62}}))});
}

// Three voices of different lengths with a loop from entry 4 to 12: the
// third ends before the loop starts, so it has no loop line and plays once.
Bytes ThreeLooped()
{
    return Tracks({{{0, 4, 60}, {4, 4, 64}, {8, 4, 67}, {12, 2, 72}},
                   {{0, 8, 48}, {8, 4, 43}, {12, 1, 24}},
                   {{0, 2, 108}, {2, 1, 84}}},
                  80000, 4, 12);
}

// Four voices that start and end apart, each with rests, held keys and
// changes on the same entry.
Bytes FourApart()
{
    return Tracks({{{0, 6, 72}, {8, 4, 74}, {12, 4, 76}},
                   {{2, 4, 55}, {6, 6, 57}},
                   {{0, 3, 36}, {3, 3, 24}, {6, 2, 96}},
                   {{4, 12, 88}}},
                  80000);
}

Bytes WithLoop(const std::vector<std::vector<CNote>>& tracks, int loopStart, int loopEnd, std::uint32_t usPerQuarter)
{
    // There is no separate tempo track here: the first voice carries the tempo and the markers
    // among its notes.
    std::vector<Bytes> parts{Header(1, static_cast<std::uint16_t>(tracks.size()), 96)};
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        std::vector<CRow> rows = Rows(tracks[t]);
        if (t == 0) {
            // The end mark is taken off so that markers can be added and sorted, then put back at
            // the later of its old tick and the last marker.
            const CRow end = rows.back();
            rows.pop_back();
            rows.push_back({static_cast<std::uint32_t>(loopStart * kTicksPerEntry), MetaText(0x06, "loopStart")});
            rows.push_back({static_cast<std::uint32_t>(loopEnd * kTicksPerEntry), MetaText(0x06, "loopEnd")});
            std::stable_sort(rows.begin(), rows.end(),
                             [](const CRow& a, const CRow& b) { return a.m_tick < b.m_tick; });
            // Inserted after the sort, so the tempo precedes everything else at tick 0.
            rows.insert(rows.begin(), CRow{0, Tempo(usPerQuarter)});
            rows.push_back({std::max(end.m_tick, rows.back().m_tick), EndOfTrack()});
        }
        parts.push_back(Track(rows));
    }
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

void Write(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened is noticed here too, since the stream stays in its failed
    // state.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}
} // namespace TestSongs
