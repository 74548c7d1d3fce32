#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

// The grid of quarter beats, in beats.
constexpr float kGridStep = 0.25f;
// A step is written for a note only when it lies more than 0.01 beat before
// the event: the limit lies 0.26 behind it, and a note start takes the next
// step itself when that step lies within 0.01 beat of it (0.24 behind).
constexpr float kCatchUpMargin = 0.26f;
constexpr float kTakeStepMargin = 0.24f;
// From 2^22 beats on, adding 0.25 in single precision soon stops changing
// the sample time, so a catch-up limit above it can never be reached.
constexpr float kGridEnd = 4194304.0f;

// The steps of a catch-up on the quarter-beat grid: starting from `sample`
// (below `limit`), add 0.25 in single precision, once more while the sum
// lies below `limit`. With testSumInDouble (a note-off), each sum is tested
// as formed in double precision, before its rounding. Returns the number of
// steps and leaves `sample` at the last sum. The limit must lie at or below
// 2^22 beats, where the grid still moves.
std::uint64_t CountGridSteps(float& sample, float limit, bool testSumInDouble);

// The same on a grid of `step` beats, a power of two (--step): the limit
// must lie at or below step * 2^24 beats.
std::uint64_t CountGridSteps(float& sample, float limit, bool testSumInDouble, float step);

// The steps of a catch-up whose limit lies beyond the end of the grid, which
// the text limit stops instead, before an entry: one entry for each step
// while textSize() stays below textLimit, and while the sums (tested as
// CountGridSteps tests them) stay below the limit. write(n) writes n entries
// at once, each growing textSize() by at most `longest` characters; the
// entries go in batches that cannot reach the text limit before their last
// entry, so the steps end exactly where writing one entry at a time would
// end them. Leaves `sample` at the last sum.
template <typename TextSize, typename Write>
void StepsUpToTextLimit(float& sample, float limit, bool testSumInDouble, std::size_t longest, std::size_t textLimit,
                        TextSize textSize, Write write)
{
    constexpr float kStep = 0.25f;
    for (;;) {
        const std::size_t size = textSize();
        if (size >= textLimit)
            return;
        const std::uint64_t batch = std::max<std::size_t>((textLimit - size - 1) / longest, 1);
        std::uint64_t steps = 0;
        bool more = true;
        while (steps < batch && more) {
            const double sumInDouble = static_cast<double>(sample) + static_cast<double>(kStep);
            sample = sample + kStep;
            ++steps;
            more = testSumInDouble ? sumInDouble < static_cast<double>(limit) : sample < limit;
        }
        write(steps);
        if (!more)
            return;
    }
}
