#pragma once
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "convert/ConversionObserver.h"
#include "convert/TimingMap.h"

// What one conversion kept and dropped, gathered from the conversion's own
// pass through the observer hooks.
class CConversionReport : public CConversionObserver
{
public:
    // How many notes of each kind are listed; the rest are only counted.
    static constexpr std::size_t kListed = 10;
    // The tempo a file without tempo events plays at.
    static constexpr std::uint32_t kDefaultTempo = 500000;

    struct CHeader
    {
        std::uint16_t m_format;
        std::uint16_t m_tracks;
        std::uint16_t m_division;
    };
    struct CNote
    {
        std::uint64_t m_tick;
        float m_beat;
        int m_key;
        int m_cutKey; // the key this note start cut short; 0 for none
    };
    struct CArray
    {
        std::uint16_t m_number = 0;
        std::uint32_t m_trackChunk = 0;
        std::uint32_t m_noteStarts = 0;
        std::uint32_t m_noteStartsHeard = 0; // in at least one entry
        std::uint32_t m_lostCount = 0;       // note starts in no entry
        std::vector<CNote> m_lost;           // the first kListed of them
        std::uint32_t m_cutCount = 0;        // note starts that cut a held key short
        std::vector<CNote> m_cut;            // the first kListed of them
        std::uint32_t m_entries = 0;
        // The lowest and highest key that an entry sounds (silence, 0, left
        // out); empty for an array that is silent throughout.
        std::optional<std::pair<int, int>> m_keyRange;
        std::vector<std::int8_t> m_keys; // every entry, when KeepEntries was asked for
        // The entries [first, second) that repeat (--loop), when the file marks a loop.
        std::optional<std::pair<std::uint32_t, std::uint32_t>> m_loop;
        // Where the song's loop ends, when this array's loop is cut short of it.
        std::optional<std::uint32_t> m_loopCutShortOf;
    };

    // Also keep every entry's key, for the audio preview.
    void KeepEntries() { m_keepEntries = true; }

    const std::vector<CHeader>& Headers() const { return m_headers; }
    const std::vector<CArray>& Arrays() const { return m_arrays; }
    std::uint32_t TrackChunks() const { return m_trackChunks; }
    // The first tempo found, in microseconds per quarter note.
    std::optional<std::uint32_t> FirstTempo() const { return m_firstTempo; }
    // The first tempo, or the default when the file has none.
    std::uint32_t Tempo() const { return m_firstTempo.value_or(kDefaultTempo); }
    // Tempo events after the first that set a tempo other than the one before.
    std::uint32_t TempoChanges() const { return m_tempoChanges; }
    // Every tempo event heard, in the order heard, with its tick.
    const std::vector<CTimingMap::CTempo>& Tempi() const { return m_tempi; }
    bool TextLimitReached() const { return m_textLimit; }
    // The track chunk inside which the text limit stopped the conversion, if
    // any: its remaining events were not read.
    std::optional<std::uint32_t> CutTrackChunk() const { return m_cutTrackChunk; }
    // The track chunks that the header announces but the conversion never
    // reached; empty without a header or when the text limit was not reached.
    std::vector<std::uint32_t> TrackChunksLeftOut() const;
    // Bytes of all arrays together: one per entry.
    std::uint64_t TotalBytes() const;

    void OnHeader(std::uint16_t format, std::uint16_t tracks, std::uint16_t division) override;
    void OnTrackStart(std::uint32_t chunkIndex) override;
    void OnTempo(std::uint64_t tick, std::uint32_t microsecondsPerQuarter) override;
    void OnNoteStart(std::uint64_t tick, float beat, int key, int heldBefore, bool tookStep) override;
    void OnNoteEnd(std::uint64_t tick, float beat, int key) override;
    void OnEntry(int key) override { OnEntries(key, 1); }
    void OnEntries(int key, std::uint64_t count) override;
    void OnLoop(std::uint32_t start, std::uint32_t end, std::uint32_t songEnd) override;
    void OnTrackFinished(bool wroteArray, std::uint16_t arrayNumber, std::uint32_t entries) override;
    void OnTextLimit() override;
    void OnVoicePassedOver() override { ++m_passedOver; }
    void OnKeyMoved() override { ++m_keysMoved; }
    void OnRearticulated() override { ++m_rearticulated; }

    // What the conversion options did, over all arrays.
    std::uint64_t PassedOver() const { return m_passedOver; }
    std::uint64_t KeysMoved() const { return m_keysMoved; }
    std::uint64_t Rearticulated() const { return m_rearticulated; }

private:
    // The held note stops sounding: it counts as heard or lost now.
    void ReleaseHeld();

    bool m_keepEntries = false;
    std::vector<CHeader> m_headers;
    std::vector<CArray> m_arrays;
    std::uint32_t m_trackChunks = 0;
    std::optional<std::uint32_t> m_firstTempo;
    std::uint32_t m_lastTempo = 0;
    std::uint32_t m_tempoChanges = 0;
    std::vector<CTimingMap::CTempo> m_tempi;
    bool m_textLimit = false;
    std::optional<std::uint32_t> m_cutTrackChunk;
    std::uint64_t m_passedOver = 0;
    std::uint64_t m_keysMoved = 0;
    std::uint64_t m_rearticulated = 0;

    // The track under way.
    bool m_inTrack = false;
    std::uint32_t m_chunkIndex = 0;
    CArray m_track;
    std::uint32_t m_entriesSinceNoteEvent = 0;
    bool m_holding = false; // a note start is the held note
    CNote m_held{};
    bool m_heldHeard = false;
};
