#include "convert/TimingMap.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <string>
#include <thread>

#include "convert/ChunkTags.h"
#include "convert/MetaEvents.h"
#include "convert/MidiConversion.h"
#include "convert/MidiCursor.h"
#include "convert/MidiReader.h"

namespace
{
// A variable-length quantity, as the conversion reads delta times and
// lengths: any number of bytes, ended by the end of the input.
template <typename Source>
std::uint64_t ReadQuantity(Source& in, std::uint32_t& byteCounter)
{
    std::uint64_t value = 0;
    for (;;) {
        const int byte = in.Get();
        ++byteCounter;
        if (byte < 0)
            break;
        value = value * 128 + static_cast<std::uint64_t>(byte & 0x7F);
        if ((byte & 0x80) == 0)
            break;
    }
    return value;
}

template <typename Source>
void Skip(Source& in, std::uint64_t count, std::uint32_t& byteCounter)
{
    for (std::uint64_t i = 0; i < count; ++i) {
        if (in.Get() < 0)
            return;
        ++byteCounter;
    }
}

// Channel events under running status with a delta time of up to two
// bytes, read straight from the buffer: most of a large file. Stops before
// anything else (a status byte, a longer delta, a loop-start controller)
// and before the end of the chunk, and leaves it for the event handling.
// As in the conversion's runs, the common event moves the position by a
// constant on the predicted branch, so that reading runs ahead.
template <std::size_t kData, bool kControllers>
const unsigned char* PassStatusRun(const unsigned char* next, const unsigned char* const stop, std::uint64_t& tick)
{
    while (stop - next > static_cast<std::ptrdiff_t>(kData + 1)) {
        std::uint16_t firstTwo;
        std::memcpy(&firstTwo, next, sizeof firstTwo);
        if ((firstTwo & 0x8080) == 0) [[likely]] {
            if (kControllers && next[1] == CTimingMap::kLoopStartController)
                break;
            tick += next[0];
            next += 1 + kData;
            continue;
        }
        if (next[0] < 0x80 || ((next[1] | next[2]) & 0x80))
            break;
        if (kControllers && next[2] == CTimingMap::kLoopStartController)
            break;
        tick += (std::uint64_t{next[0]} & 0x7F) << 7 | next[1];
        next += 2 + kData;
    }
    return next;
}

// Longer texts are skipped unread: none of them can mark a loop.
constexpr std::size_t kLongestMarkerText = 64;

void PassChannelRun(CMidiCursor& in, std::uint32_t chunkLength, std::uint32_t& byteCounter, std::uint64_t& tick,
                    std::uint8_t runningStatus)
{
    if (runningStatus < 0x80 || runningStatus >= 0xF0)
        return;
    const unsigned char* const start = in.Position();
    const unsigned char* const stop = start + std::min<std::size_t>(in.Available(), chunkLength - byteCounter);
    const unsigned char* next;
    if (runningStatus >= 0xC0 && runningStatus < 0xE0)
        next = PassStatusRun<1, false>(start, stop, tick);
    else if ((runningStatus & 0xF0) == 0xB0)
        next = PassStatusRun<2, true>(start, stop, tick);
    else
        next = PassStatusRun<2, false>(start, stop, tick);
    in.Advance(next);
    byteCounter += static_cast<std::uint32_t>(next - start);
}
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

void CTimingMap::Collect(CMidiReader& in)
{
    m_tempi.clear();
    m_markers.clear();
    m_msAtTempo.reset();
    Walk(in);
    Order();
}

void CTimingMap::Walk(CMidiReader& in)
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
            Skip(in, length, ignored);
        } else if (tag == ChunkTags::kTrack)
            CollectTrack(in);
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
    CollectBody(reader, chunkLength, m_tempi, m_markers);
}

// A meta event, after its status: a tempo, or a text or marker event that
// names a loop point; anything else is passed over.
void CTimingMap::CollectMeta(CMidiCursor& in, std::uint32_t& byteCounter, std::uint64_t tick,
                             std::vector<CTempo>& tempi, std::vector<CMarker>& markers)
{
    const int type = in.Get();
    ++byteCounter;
    std::uint64_t length = ReadQuantity(in, byteCounter);
    if (type == 0x51 && length >= 3) {
        if (const std::optional<std::uint32_t> tempo = ReadTempo(in, byteCounter)) {
            length -= 3;
            tempi.push_back({tick, *tempo});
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
                markers.push_back({tick, *kind});
    }
    Skip(in, length, byteCounter);
}

bool CTimingMap::CollectBody(CMidiReader& reader, std::uint32_t chunkLength, std::vector<CTempo>& tempi,
                             std::vector<CMarker>& markers)
{
    if (chunkLength == 0)
        return true;
    CMidiCursor in(reader);
    std::uint32_t byteCounter = 0;
    std::uint64_t tick = 0;
    std::uint8_t runningStatus = 0;
    do {
        if (in.Eof())
            break;
        PassChannelRun(in, chunkLength, byteCounter, tick, runningStatus);
        if (byteCounter >= chunkLength)
            break;
        tick += ReadQuantity(in, byteCounter);
        std::uint8_t status = static_cast<std::uint8_t>(in.Get());
        if (status & 0x80) {
            runningStatus = status;
            ++byteCounter;
        } else {
            in.PutBack();
            status = runningStatus;
        }
        switch (status >> 4) {
        case 0xB: {
            const int controller = in.Get();
            in.Get();
            byteCounter += 2;
            if (controller == kLoopStartController)
                markers.push_back({tick, EMarker::kLoopStart});
            break;
        }
        case 0x8:
        case 0x9:
        case 0xA:
        case 0xE:
            in.Get();
            in.Get();
            byteCounter += 2;
            break;
        case 0xC:
        case 0xD:
            in.Get();
            ++byteCounter;
            break;
        case 0xF:
            if (status == 0xF0 || status == 0xF7)
                Skip(in, ReadQuantity(in, byteCounter), byteCounter);
            else if (status == 0xFF)
                CollectMeta(in, byteCounter, tick, tempi, markers);
            break;
        default:
            break;
        }
    } while (byteCounter < chunkLength);
    in.Release();
    // The chunk ended where its length says, so the chunk scan goes on there.
    return byteCounter == chunkLength && !reader.Eof();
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

bool CTimingMap::CollectShared(const CMidiReader& source, std::uint64_t offset, unsigned threads)
{
    m_tempi.clear();
    m_markers.clear();
    m_msAtTempo.reset();
    // The chunks by their lengths, as the scan meets them when every track
    // chunk ends where its length says.
    struct CChunk
    {
        std::uint64_t m_body;
        std::uint32_t m_length;
        std::vector<CTempo> m_tempi;
        std::vector<CMarker> m_markers;
        bool m_exact = false;
    };
    std::vector<CChunk> chunks;
    CMidiReader walk;
    if (!walk.OpenShared(source, offset))
        return false;
    while (!walk.Eof()) {
        const std::uint32_t tag = CMidiConversion::ReadUInt32BE(walk);
        if (tag != ChunkTags::kHeader && tag != ChunkTags::kTrack)
            continue;
        const std::uint32_t length = CMidiConversion::ReadUInt32BE(walk);
        if (walk.Eof())
            break;
        const std::int64_t body = walk.Tell();
        if (tag == ChunkTags::kTrack)
            chunks.push_back({static_cast<std::uint64_t>(body), length, {}, {}, false});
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
                chunk.m_exact = CollectBody(in, chunk.m_length, chunk.m_tempi, chunk.m_markers);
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
    }
    Order();
    return true;
}
