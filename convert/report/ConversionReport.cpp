#include "convert/report/ConversionReport.h"

#include <numeric>

void CConversionReport::OnHeader(std::uint16_t format, std::uint16_t tracks, std::uint16_t division)
{
    m_headers.push_back({format, tracks, division});
}

void CConversionReport::OnTrackStart(std::uint32_t chunkIndex)
{
    m_inTrack = true;
    m_chunkIndex = chunkIndex;
    m_trackChunks = chunkIndex + 1;
    m_track = CArray{};
    m_track.m_trackChunk = chunkIndex;
    m_entriesSinceNoteEvent = 0;
    m_holding = false;
}

void CConversionReport::OnTempo(std::uint64_t tick, std::uint32_t microsecondsPerQuarter)
{
    m_tempi.push_back({tick, microsecondsPerQuarter});
    if (!m_firstTempo)
        m_firstTempo = microsecondsPerQuarter;
    else if (microsecondsPerQuarter != m_lastTempo)
        ++m_tempoChanges;
    m_lastTempo = microsecondsPerQuarter;
}

void CConversionReport::ReleaseHeld()
{
    if (!m_holding)
        return;
    m_holding = false;
    if (m_heldHeard)
        ++m_track.m_noteStartsHeard;
    else {
        if (m_track.m_lost.size() < kListed)
            m_track.m_lost.push_back(m_held);
        ++m_track.m_lostCount;
    }
}

// The hooks of a note event come after the event's writing. Every entry
// since the previous note event was written by this event's catch-up, which
// samples the held note, except the entry that a note start writes for its
// own key when it takes the next step.
void CConversionReport::OnNoteStart(std::uint64_t tick, float beat, int key, int heldBefore, bool tookStep)
{
    const std::uint32_t catchUp = m_entriesSinceNoteEvent - (tookStep && m_entriesSinceNoteEvent > 0 ? 1 : 0);
    m_entriesSinceNoteEvent = 0;
    if (catchUp > 0)
        m_heldHeard = true;
    ReleaseHeld();

    ++m_track.m_noteStarts;
    const CNote note{tick, beat, key, heldBefore};
    if (heldBefore != 0) {
        if (m_track.m_cut.size() < kListed)
            m_track.m_cut.push_back(note);
        ++m_track.m_cutCount;
    }
    m_holding = true;
    m_held = note;
    m_heldHeard = tookStep;
}

void CConversionReport::OnNoteEnd(std::uint64_t, float, int)
{
    if (m_entriesSinceNoteEvent > 0)
        m_heldHeard = true;
    m_entriesSinceNoteEvent = 0;
    ReleaseHeld();
}

void CConversionReport::OnEntries(int key, std::uint64_t count)
{
    if (count == 0)
        return;
    // (An array holds fewer than 2^32 entries.)
    m_entriesSinceNoteEvent += static_cast<std::uint32_t>(count);
    if (key != 0) {
        auto& range = m_track.m_keyRange;
        if (!range)
            range.emplace(key, key);
        else if (key < range->first)
            range->first = key;
        else if (key > range->second)
            range->second = key;
    }
    if (m_keepEntries)
        m_track.m_keys.insert(m_track.m_keys.end(), count, static_cast<std::int8_t>(key));
}

void CConversionReport::OnLoop(std::uint32_t start, std::uint32_t end, std::uint32_t songEnd)
{
    m_track.m_loop.emplace(start, end);
    if (end != songEnd)
        m_track.m_loopCutShortOf = songEnd;
}

void CConversionReport::OnTrackFinished(bool wroteArray, std::uint16_t arrayNumber, std::uint32_t entries)
{
    // The time after the last note event is not sampled: a note still held
    // at the end is heard only if it already took a step.
    ReleaseHeld();
    m_inTrack = false;
    if (!wroteArray)
        return;
    m_track.m_number = arrayNumber;
    m_track.m_entries = entries;
    m_arrays.push_back(std::move(m_track));
    m_track = CArray{};
}

void CConversionReport::OnTextLimit()
{
    if (m_textLimit)
        return;
    m_textLimit = true;
    if (m_inTrack)
        m_cutTrackChunk = m_chunkIndex;
}

std::vector<std::uint32_t> CConversionReport::TrackChunksLeftOut() const
{
    std::vector<std::uint32_t> leftOut;
    if (!m_textLimit || m_headers.empty())
        return leftOut;
    for (std::uint32_t chunk = m_trackChunks; chunk < m_headers.front().m_tracks; ++chunk)
        leftOut.push_back(chunk);
    return leftOut;
}

std::uint64_t CConversionReport::TotalBytes() const
{
    return std::accumulate(m_arrays.begin(), m_arrays.end(), std::uint64_t{0},
                           [](std::uint64_t sum, const CArray& a) { return sum + a.m_entries; });
}
