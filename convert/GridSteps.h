#pragma once
#include <cstdint>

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
