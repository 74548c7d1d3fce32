#pragma once
#include <cstdint>

// Optional listener to one conversion, for reports derived from the same pass
// as the text. The conversion calls it only when one is attached, so a plain
// conversion pays one pointer test per event. Ticks are the integer sums of
// the delta times of the current track chunk; beats are the conversion's own
// single-precision track time.
class CConversionObserver
{
public:
    virtual ~CConversionObserver() = default;

    // A header chunk whose fields were read (and whose comment was written).
    virtual void OnHeader(std::uint16_t /*format*/, std::uint16_t /*tracks*/, std::uint16_t /*division*/) {}
    // A track chunk begins; chunkIndex counts every "MTrk" of the file from 0.
    virtual void OnTrackStart(std::uint32_t /*chunkIndex*/) {}
    // A tempo meta event with its microseconds per quarter note.
    virtual void OnTempo(std::uint64_t /*tick*/, std::uint32_t /*microsecondsPerQuarter*/) {}
    // A note start (note-on with a velocity other than 0). heldBefore is the
    // key that was sounding until now (0 for none); tookStep tells whether the
    // key was written at once as the entry of the next grid step.
    virtual void OnNoteStart(std::uint64_t /*tick*/, float /*beat*/, int /*key*/, int /*heldBefore*/, bool /*tookStep*/)
    {}
    // A note end (note-off, or note-on with velocity 0), after its catch-up.
    virtual void OnNoteEnd(std::uint64_t /*tick*/, float /*beat*/, int /*key*/) {}
    // Every entry written into an array, in order, with the key it carries.
    virtual void OnEntry(int /*key*/) {}
    // A run of `count` entries of one key, written at once by a catch-up
    // (millions of them for a long one). By default one OnEntry each; an
    // observer that only counts or collects them takes the run whole.
    virtual void OnEntries(int key, std::uint64_t count)
    {
        for (std::uint64_t i = 0; i < count; ++i)
            OnEntry(key);
    }
    // The loop of the array about to be finished (--loop): entries
    // [start, end) repeat. songEnd is where the song's loop ends: the same
    // as end, or beyond it for an array cut short inside the loop. Not
    // called for an array without one.
    virtual void OnLoop(std::uint32_t /*start*/, std::uint32_t /*end*/, std::uint32_t /*songEnd*/) {}
    // A track chunk was finished. wroteArray tells whether it wrote an array,
    // numbered arrayNumber, with the given entry count.
    virtual void OnTrackFinished(bool /*wroteArray*/, std::uint16_t /*arrayNumber*/, std::uint32_t /*entries*/) {}
    // The text limit stopped the conversion (before the next event or chunk).
    // Called once: while the track that the limit cut short is still open
    // (before its OnTrackFinished), or else when the chunk scan stops.
    virtual void OnTextLimit() {}

    // The conversion options at work (only when some are given):
    // a note start that the --voice rule did not let sound,
    virtual void OnVoicePassedOver() {}
    // a note start whose key --range moved by octaves,
    virtual void OnKeyMoved() {}
    // an entry that --rearticulate made silent before a repeated note.
    virtual void OnRearticulated() {}
};
