#pragma once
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
