#pragma once
#include <cstdint>
#include <optional>

// The grid on which a conversion with timing options samples the held key:
// steps of a power of two of beats (--step), summed in single precision
// exactly as the quarter-beat grid is, or steps of milliseconds of real
// time (--grid-ms), in double precision. Times are beats or milliseconds
// from the start of the track chunk, as the grid counts.
class CTimingGrid
{
public:
    // The steps --step offers; the margins around each lie 0.01 beat beyond
    // and within it, as 0.26 and 0.24 lie around the quarter beat.
    static bool IsBeatStep(float beats);
    static CTimingGrid Beats(float step);
    // Steps of `ms` milliseconds; the margins keep the quarter beat's
    // proportions (1.04 and 0.96 steps).
    static CTimingGrid Milliseconds(double ms);

    bool InMilliseconds() const { return m_inMilliseconds; }
    double Step() const { return m_inMilliseconds ? m_msStep : static_cast<double>(m_step); }
    // Where the last step written lies: one step before 0 at a track's start.
    double Sample() const { return m_inMilliseconds ? m_msSample : static_cast<double>(m_sample); }
    void StartTrack();

    // A catch-up before an event at `time`: the steps that lie more than the
    // catch-up margin before it (for the beat grid with the note-off's test
    // in double precision when asked). Moves the sample to the last of
    // them. Returns their number, or kBeyondTheEnd for a limit that the
    // grid never reaches: the caller then writes steps one by one with
    // StepOnce, for as long as the text limit allows.
    static constexpr std::uint64_t kBeyondTheEnd = ~std::uint64_t{0};
    std::uint64_t CatchUp(double time, bool testSumInDouble);
    // One step of a catch-up beyond the end; false once the limit is passed.
    bool StepOnce(double time, bool testSumInDouble);
    // StepOnce up to `most` times (at least once), until it returns false,
    // which `more` then tells; returns the steps taken.
    std::uint64_t StepsUpTo(double time, bool testSumInDouble, std::uint64_t most, bool& more);
    // A note start whose next step lies within the margin after its time
    // takes that step and anchors the grid at its own time: true then.
    bool TakeStep(double time);

private:
    bool m_inMilliseconds = false;
    float m_step = 0.25f;
    float m_catchUpMargin = 0.26f;
    float m_takeStepMargin = 0.24f;
    float m_gridEnd = 4194304.0f;
    float m_sample = -0.25f;
    double m_msStep = 0;
    double m_msSample = 0;
};

// The loop of a song (--loop): the entries of its markers' times on the
// grid's steps, counted from the song's start, the same for every array
// of the song, so that voices that loop together repeat the same entries.
// The entry of a marker is the one whose step lies at or before it, or
// within 0.04 step after it (as a note start takes a step).
class CSongLoop
{
public:
    // Marker times on the grid's scale, the song's end on it (its last note
    // event, and its last note start, whose entry the song holds), and the
    // grid's step; without an end marker, the loop runs to the song's end.
    CSongLoop(double start, std::optional<double> end, double songEnd, double lastStart, double step);
    // The silent entries that an array of `entries` takes so as to reach
    // the loop's end: none for an array that ends at or before its start.
    std::uint64_t Padding(std::uint64_t entries) const;
    // The most entries that an array can hold whose last note event falls
    // at `trackEnd` (on the grid's scale): its entries end with that event,
    // or at the loop's end once padded.
    std::uint64_t Longest(double trackEnd) const;
    std::uint64_t Start() const { return m_start; }
    std::uint64_t End() const { return m_end; }
    // [start, end) entry indices for an array of `entries`: the song's, cut
    // only where padding fell short of the end; false when the loop holds
    // no entry of the array.
    bool For(std::uint64_t entries, std::uint64_t& start, std::uint64_t& end) const;

private:
    std::uint64_t m_start;
    std::uint64_t m_end;
    double m_step;
};
