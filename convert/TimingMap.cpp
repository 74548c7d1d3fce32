#include "convert/TimingMap.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <string>
#include <thread>

#include "convert/ChunkTags.h"
#include "convert/EventReader.h"
#include "convert/MetaEvents.h"
#include "convert/MidiConversion.h"
#include "convert/MidiCursor.h"
#include "convert/MidiReader.h"

namespace
{
// Longer texts are skipped unread: none of them can mark a loop.
constexpr std::size_t kLongestMarkerText = 64;
} // namespace

std::optional<CTimingMap::EMarker> CTimingMap::MarkerOfText(std::string_view text)
{
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "loopstart" || lower == "[")
        return EMarker::kLoopStart;
    if (lower == "loopend" || lower == "]")
        return EMarker::kLoopEnd;
    return std::nullopt;
}

void CTimingMap::Collect(CMidiReader& in, bool chunksByLength)
{
    m_tempi.clear();
    m_markers.clear();
    m_notes = {};
    m_msAtTempo.reset();
    Walk(in, chunksByLength);
    Order();
}

void CTimingMap::Walk(CMidiReader& in, bool chunksByLength)
{
    while (!in.Eof()) {
        const std::uint32_t tag = CMidiConversion::ReadUInt32BE(in);
        if (tag == ChunkTags::kHeader) {
            // Only the header's length matters here: the division is the
            // conversion's own when it converts each track.
            const std::uint32_t length = CMidiConversion::ReadUInt32BE(in);
            std::uint32_t ignored = 0;
            if (length >= 6 && in.Eof())
                continue;
            EventReader::SkipBytes(in, length, ignored);
        } else if (tag == ChunkTags::kTrack)
            CollectTrack(in);
        else if (chunksByLength) {
            std::uint32_t ignored = 0;
            EventReader::SkipBytes(in, CMidiConversion::ReadUInt32BE(in), ignored);
        }
    }
}

CTimingMap CTimingMap::OfTempi(std::vector<CTempo> tempi)
{
    CTimingMap map;
    map.m_tempi = std::move(tempi);
    map.Order();
    return map;
}

void CTimingMap::Order()
{
    // Ordered by tick; events of one tick stay in file order, so the last
    // tempo of a tick is the one in effect.
    std::stable_sort(m_tempi.begin(), m_tempi.end(),
                     [](const CTempo& a, const CTempo& b) { return a.m_tick < b.m_tick; });
    std::stable_sort(m_markers.begin(), m_markers.end(),
                     [](const CMarker& a, const CMarker& b) { return a.m_tick < b.m_tick; });
}

void CTimingMap::CollectTrack(CMidiReader& reader)
{
    const std::uint32_t chunkLength = CMidiConversion::ReadUInt32BE(reader);
    CTrackNotes notes;
    CollectBody(reader, chunkLength, m_tempi, m_markers, notes);
    m_notes.AddTrack(notes);
}

// What the timing map takes of each event that EventReader reads: tempo
// events, text and marker events that name a loop point, and the loop-start
// controller. It needs the ticks alone.
struct CTimingMap::CTrackEvents
{
    static constexpr bool kBeats = false;
    static constexpr bool kTicks = true;
    static constexpr int kWatchedController = kLoopStartController;

    std::uint32_t m_chunkLength;
    std::vector<CTempo>& m_tempi;
    std::vector<CMarker>& m_markers;
    CTrackNotes& m_notes;

    EventReader::EStep BeforeEvent(std::uint32_t) const { return EventReader::EStep::kGo; }
    std::uint32_t RunStop() const { return m_chunkLength; }
    bool Note(std::uint8_t status, std::int8_t key, std::uint8_t velocity, float, std::uint64_t tick)
    {
        m_notes.m_lastTick = std::max(m_notes.m_lastTick, tick);
        if ((status & 0xF0) == 0x90 && velocity != 0)
            m_notes.m_lastStart = std::max(m_notes.m_lastStart, tick);
        m_notes.m_any = true;
        m_notes.m_wideKeys |= key < 0;
        return true;
    }
    void WatchedController(std::uint64_t tick) { m_markers.push_back({tick, EMarker::kLoopStart}); }
    // A tempo, or a text or marker event that names a loop point; anything
    // else is passed over.
    void Meta(CMidiCursor& in, int type, std::uint32_t& length, std::uint32_t& byteCounter, std::uint64_t tick)
    {
        if (type == 0x51 && length >= 3) {
            if (const std::optional<std::uint32_t> tempo = ReadTempo(in, byteCounter)) {
                length -= 3;
                m_tempi.push_back({tick, *tempo});
            }
        } else if ((type == 0x01 || type == 0x06) && length <= kLongestMarkerText) {
            std::string text;
            for (; length > 0; --length) {
                const int byte = in.Get();
                if (byte < 0)
                    break;
                ++byteCounter;
                text += static_cast<char>(byte);
            }
            if (length == 0)
                if (const auto kind = MarkerOfText(text))
                    m_markers.push_back({tick, *kind});
        }
    }
};

bool CTimingMap::CollectBody(CMidiReader& reader, std::uint32_t chunkLength, std::vector<CTempo>& tempi,
                             std::vector<CMarker>& markers, CTrackNotes& notes)
{
    if (chunkLength == 0)
        return true;
    CMidiCursor in(reader);
    CTrackEvents events{chunkLength, tempi, markers, notes};
    const EventReader::CWalkEnd end = EventReader::ReadTrackEvents(in, chunkLength, 0, nullptr, 1.0f, events);
    in.Release();
    // The chunk ended where its length says, so the chunk scan goes on there.
    return end.m_byteCounter == chunkLength && !reader.Eof();
}

void CTimingMap::CNotes::AddTrack(const CTrackNotes& track)
{
    if (!track.m_any)
        return;
    if (m_lastTicks.size() < kListed)
        m_lastTicks.push_back(track.m_lastTick);
    ++m_tracks;
    m_lastTick = std::max(m_lastTick, track.m_lastTick);
    m_lastStart = std::max(m_lastStart, track.m_lastStart);
    m_wideKeys |= track.m_wideKeys;
}

std::optional<std::uint64_t> CTimingMap::LoopStart() const
{
    for (const CMarker& m : m_markers)
        if (m.m_kind == EMarker::kLoopStart)
            return m.m_tick;
    return std::nullopt;
}

std::optional<std::uint64_t> CTimingMap::LoopEnd() const
{
    const auto start = LoopStart();
    if (!start)
        return std::nullopt;
    for (const CMarker& m : m_markers)
        if (m.m_kind == EMarker::kLoopEnd && m.m_tick > *start)
            return m.m_tick;
    return std::nullopt;
}

double CTimingMap::Milliseconds(std::uint64_t tick, std::uint16_t division) const
{
    // The milliseconds at every tempo change, worked out once per division.
    const double ticksPerQuarter = division;
    if (!m_msAtTempo || m_msDivision != division) {
        m_msAtTempo.emplace();
        m_msDivision = division;
        double ms = 0;
        std::uint64_t from = 0;
        std::uint32_t tempo = kDefaultTempo;
        for (const CTempo& t : m_tempi) {
            ms += static_cast<double>(t.m_tick - from) * tempo / ticksPerQuarter / 1000.0;
            m_msAtTempo->push_back(ms);
            from = t.m_tick;
            tempo = t.m_usPerQuarter;
        }
    }
    // The last tempo change at or before the tick.
    const auto after = std::upper_bound(m_tempi.begin(), m_tempi.end(), tick,
                                        [](std::uint64_t t, const CTempo& tempo) { return t < tempo.m_tick; });
    if (after == m_tempi.begin())
        return static_cast<double>(tick) * kDefaultTempo / ticksPerQuarter / 1000.0;
    const auto i = static_cast<std::size_t>(after - m_tempi.begin()) - 1;
    return (*m_msAtTempo)[i] +
           static_cast<double>(tick - m_tempi[i].m_tick) * m_tempi[i].m_usPerQuarter / ticksPerQuarter / 1000.0;
}

bool CTimingMap::CollectShared(const CMidiReader& source, std::uint64_t offset, unsigned threads, bool chunksByLength)
{
    m_tempi.clear();
    m_markers.clear();
    m_notes = {};
    m_msAtTempo.reset();
    // The chunks by their lengths, as the scan meets them when every track
    // chunk ends where its length says.
    struct CChunk
    {
        std::uint64_t m_body;
        std::uint32_t m_length;
        std::vector<CTempo> m_tempi;
        std::vector<CMarker> m_markers;
        CTrackNotes m_notes;
        bool m_exact = false;
    };
    std::vector<CChunk> chunks;
    CMidiReader walk;
    if (!walk.OpenShared(source, offset))
        return false;
    while (!walk.Eof()) {
        const std::uint32_t tag = CMidiConversion::ReadUInt32BE(walk);
        if (tag != ChunkTags::kHeader && tag != ChunkTags::kTrack && !chunksByLength)
            continue;
        const std::uint32_t length = CMidiConversion::ReadUInt32BE(walk);
        if (walk.Eof())
            break;
        const std::int64_t body = walk.Tell();
        if (tag == ChunkTags::kTrack)
            chunks.push_back({static_cast<std::uint64_t>(body), length, {}, {}, {}, false});
        if (!walk.SeekTo(static_cast<std::uint64_t>(body) + length))
            return false;
    }
    // Each chunk on its own reader; the threads take them in turn.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < chunks.size();) {
            CChunk& chunk = chunks[i];
            CMidiReader in;
            if (in.OpenShared(source, chunk.m_body))
                chunk.m_exact = CollectBody(in, chunk.m_length, chunk.m_tempi, chunk.m_markers, chunk.m_notes);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads && t < chunks.size(); ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& thread : pool)
        thread.join();
    // A chunk that ends elsewhere (damaged, cut off) moves the scan: the
    // caller reads the file in order instead.
    for (CChunk& chunk : chunks) {
        if (!chunk.m_exact)
            return false;
        m_tempi.insert(m_tempi.end(), chunk.m_tempi.begin(), chunk.m_tempi.end());
        m_markers.insert(m_markers.end(), chunk.m_markers.begin(), chunk.m_markers.end());
        m_notes.AddTrack(chunk.m_notes);
    }
    Order();
    return true;
}
