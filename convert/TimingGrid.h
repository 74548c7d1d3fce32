#pragma once
#include <cstdint>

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

// Finds the loop points of one array as its entries are written: the entry
// in effect at each marker's time. An entry is in effect from a little
// before its step (the margin within which a note start takes the step)
// until that point before the next one; a marker at or past that point
// after the last entry lies at the array's end.
class CLoopPoints
{
public:
    // Marker times on the grid's scale; the end may be missing.
    CLoopPoints(double start, double end, bool hasEnd, double tolerance);
    // `count` entries, the first at `first`, the others a step apart.
    void Add(double first, double step, std::uint64_t count);
    // After the last entry: [start, end) entry indices, with end <=
    // entries, the entries the array keeps (fewer than were added when
    // its end was cut); false when the loop holds no entry.
    bool Finish(std::uint64_t entries, std::uint64_t& start, std::uint64_t& end) const;

private:
    double m_time[2];
    bool m_hasEnd;
    double m_tolerance;
    bool m_found[2] = {false, false};
    std::uint64_t m_index[2] = {0, 0};
    std::uint64_t m_entries = 0;
    double m_nextStep = 0; // where the step after the last entry lies
};
