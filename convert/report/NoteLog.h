#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "convert/ConversionObserver.h"

// Every note of a conversion and every entry it wrote, with their beats: the
// picture of what the grid kept, gathered from the conversion's own pass.
// A note counts as heard and as cut short by the same rules as in
// CConversionReport, so the two agree on every count.
class CNoteLog : public CConversionObserver
{
public:
    // Beats from one grid step to the next, unless m_step says otherwise.
    static constexpr float kGridStep = 0.25f;
    // Beats from one entry to the next (--step); set before the conversion.
    float m_step = kGridStep;

    struct CNote
    {
        float m_start;
        float m_end; // its note end, or where the track stopped sounding it
        int m_key;
        bool m_heard;    // in at least one entry; false: lost to the grid
        bool m_cutShort; // a later note start silenced it before its end
    };
    struct CTrack
    {
        std::uint32_t m_trackChunk = 0;
        std::uint16_t m_number = 0; // of its array
        std::vector<CNote> m_notes; // by start
        // The entries of its array, in order: their beats (rising) and keys.
        std::vector<float> m_entryBeats;
        std::vector<std::int8_t> m_entryKeys;
    };

    // The tracks that wrote an array, in order.
    const std::vector<CTrack>& Tracks() const { return m_tracks; }
    // The first tempo found, in microseconds per quarter note.
    std::optional<std::uint32_t> FirstTempo() const { return m_firstTempo; }

    void OnTrackStart(std::uint32_t chunkIndex) override;
    void OnTempo(std::uint64_t tick, std::uint32_t microsecondsPerQuarter) override;
    void OnNoteStart(std::uint64_t tick, float beat, int key, int heldBefore, bool tookStep) override;
    void OnNoteEnd(std::uint64_t tick, float beat, int key) override;
    void OnEntry(int key) override { OnEntries(key, 1); }
    void OnEntries(int key, std::uint64_t count) override;
    void OnTrackFinished(bool wroteArray, std::uint16_t arrayNumber, std::uint32_t entries) override;

private:
    // Gives the entries written since the last note event their beats: all on
    // the grid, except the last when a note start took the step at its time.
    void PlaceEntries(std::optional<float> stepAt);
    void ReleaseHeld();
    void EndOpenNotes(float beat);

    std::vector<CTrack> m_tracks;
    std::optional<std::uint32_t> m_firstTempo;

    CTrack m_track;
    float m_sample = -kGridStep; // the beat of the last entry
    float m_lastBeat = 0;
    std::size_t m_placed = 0; // entries with a beat
    std::optional<std::size_t> m_held;
    bool m_heldHeard = false;
    std::vector<std::size_t> m_open; // notes whose note end has not come
};
