/*
 * Builds, track by track, a record of the notes met and of the beat at which each written entry
 * falls. OnEntries only collects keys; their beats follow at the next note event or at the track's
 * end, when PlaceEntries can tell whether the last entry sits on the grid or at a note's own time.
 * Notes are referred to by index, since the vector that holds them grows. OnTrackStart must come
 * before a track's other events, as it clears what the previous track left behind.
 */
#include "convert/report/NoteLog.h"

#include <algorithm>

void CNoteLog::OnTrackStart(std::uint32_t chunkIndex)
{
    m_track = CTrack{};
    m_track.m_trackChunk = chunkIndex;
    // One step before beat 0, so that the first entry placed on the grid lands on 0.
    m_sample = -m_step;
    m_lastBeat = 0;
    m_placed = 0;
    m_held.reset();
    m_open.clear();
}

void CNoteLog::OnTempo(std::uint64_t, std::uint32_t microsecondsPerQuarter)
{
    if (!m_firstTempo)
        m_firstTempo = microsecondsPerQuarter;
}

void CNoteLog::PlaceEntries(std::optional<float> stepAt)
{
    std::vector<float>& beats = m_track.m_entryBeats;
    const std::size_t last = m_track.m_entryKeys.size();
    beats.resize(last);
    for (std::size_t i = m_placed; i < last; ++i) {
        // The entry takes the note's beat and later ones count on from it: after 1.0 at a step of
        // 0.25, two entries with a note start at 1.4 get 1.25 and 1.4, and the next gets 1.65.
        if (stepAt && i + 1 == last)
            m_sample = *stepAt;
        else
            m_sample = m_sample + m_step;
        beats[i] = m_sample;
    }
    m_placed = last;
}

void CNoteLog::ReleaseHeld()
{
    if (!m_held)
        return;
    m_track.m_notes[*m_held].m_heard = m_heldHeard;
    m_held.reset();
}

void CNoteLog::EndOpenNotes(float beat)
{
    for (const std::size_t i : m_open)
        m_track.m_notes[i].m_end = std::max(beat, m_track.m_notes[i].m_start);
    m_open.clear();
}

// As in CConversionReport: the entries since the previous note event were
// written by this event's catch-up, which samples the held note, except the
// one a note start writes for its own key when it takes the step.
void CNoteLog::OnNoteStart(std::uint64_t, float beat, int key, int heldBefore, bool tookStep)
{
    const std::size_t since = m_track.m_entryKeys.size() - m_placed;
    const std::size_t catchUp = since - (tookStep && since > 0 ? 1 : 0);
    PlaceEntries(tookStep ? std::optional<float>(beat) : std::nullopt);
    if (catchUp > 0)
        m_heldHeard = true;
    if (heldBefore != 0 && m_held)
        m_track.m_notes[*m_held].m_cutShort = true;
    // Must run before m_held and m_heldHeard are set for the new note, or the earlier note would
    // lose its result.
    ReleaseHeld();
    m_lastBeat = std::max(m_lastBeat, beat);
    m_track.m_notes.push_back({beat, beat, key, false, false});
    m_held = m_track.m_notes.size() - 1;
    m_heldHeard = tookStep;
    m_open.push_back(*m_held);
}

void CNoteLog::OnNoteEnd(std::uint64_t, float beat, int key)
{
    // Has to be asked before PlaceEntries, which leaves no entry unplaced.
    if (m_track.m_entryKeys.size() > m_placed)
        m_heldHeard = true;
    PlaceEntries(std::nullopt);
    ReleaseHeld();
    m_lastBeat = std::max(m_lastBeat, beat);
    // The note end closes the earliest open note of its key.
    const auto it =
        std::find_if(m_open.begin(), m_open.end(), [&](std::size_t i) { return m_track.m_notes[i].m_key == key; });
    if (it != m_open.end()) {
        m_track.m_notes[*it].m_end = std::max(beat, m_track.m_notes[*it].m_start);
        m_open.erase(it);
    }
}

void CNoteLog::OnEntries(int key, std::uint64_t count)
{
    m_track.m_entryKeys.insert(m_track.m_entryKeys.end(), count, static_cast<std::int8_t>(key));
}

void CNoteLog::OnTrackFinished(bool wroteArray, std::uint16_t arrayNumber, std::uint32_t)
{
    ReleaseHeld();
    PlaceEntries(std::nullopt);
    // The last entry sounds for a whole step, so an entry at 3.75 with a step of 0.25 carries the
    // end to 4, unless a note event came later.
    const float end =
        m_track.m_entryBeats.empty() ? m_lastBeat : std::max(m_lastBeat, m_track.m_entryBeats.back() + m_step);
    EndOpenNotes(end);
    if (!wroteArray)
        return;
    m_track.m_number = arrayNumber;
    m_tracks.push_back(std::move(m_track));
    m_track = CTrack{};
}
