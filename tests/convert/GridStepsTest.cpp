// The step count of a catch-up equals adding 0.25 step by step, on and off
// the quarter-beat grid, with either test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "convert/GridSteps.h"

namespace
{
// Adds the steps one by one, as the definition goes.
std::uint64_t Stepwise(float& sample, float limit, bool testSumInDouble, float step = 0.25f)
{
    std::uint64_t count = 0;
    for (;;) {
        const double sum = static_cast<double>(sample) + static_cast<double>(step);
        sample = sample + step;
        ++count;
        if (!(testSumInDouble ? sum < static_cast<double>(limit) : sample < limit))
            return count;
    }
}
} // namespace

TEST(GridSteps, MatchesStepwiseSums)
{
    std::mt19937 engine(7);
    std::uniform_real_distribution<float> beats(0.0f, 3000.0f);
    std::uniform_real_distribution<float> length(0.0f, 200.0f);
    for (int i = 0; i < 20000; ++i) {
        // Half the samples on the grid (as from the start of a track or a
        // catch-up), half anchored at a note's own time.
        float start = beats(engine);
        if (i % 2 == 0)
            start = static_cast<float>(static_cast<int>(start * 4.0f) - 1) / 4.0f;
        float limit = start + length(engine);
        if (i % 5 == 0)
            limit = static_cast<float>(static_cast<int>(limit * 4.0f)) / 4.0f; // a limit on the grid
        if (!(start < limit))
            continue;
        for (bool testSumInDouble : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << "start " << start << " limit " << limit << " double " << testSumInDouble);
            float expected = start;
            float actual = start;
            EXPECT_EQ(CountGridSteps(actual, limit, testSumInDouble), Stepwise(expected, limit, testSumInDouble));
            EXPECT_EQ(std::memcmp(&actual, &expected, sizeof actual), 0) << actual << " " << expected;
        }
    }
    // A limit just above the start of a track: the sum is +0, not -0.
    for (bool testSumInDouble : {false, true}) {
        float sample = -0.25f;
        EXPECT_EQ(CountGridSteps(sample, -0.1f, testSumInDouble), 1u);
        EXPECT_FALSE(std::signbit(sample));
    }
    // The end of the grid.
    for (bool testSumInDouble : {false, true}) {
        float sample = -0.25f;
        EXPECT_EQ(CountGridSteps(sample, 4194304.0f, testSumInDouble), 16777217u);
        EXPECT_EQ(sample, 4194304.0f);
    }
}

// The grids of --step: the same sums at every step the option offers.
TEST(GridSteps, OtherStepsMatchStepwiseSums)
{
    std::mt19937 engine(11);
    for (const float step : {0.125f, 0.25f, 0.5f, 1.0f}) {
        std::uniform_real_distribution<float> beats(0.0f, 3000.0f);
        std::uniform_real_distribution<float> length(0.0f, 200.0f);
        for (int i = 0; i < 5000; ++i) {
            float start = beats(engine);
            if (i % 2 == 0)
                start = std::floor(start / step) * step - step;
            const float limit = start + length(engine);
            if (!(start < limit))
                continue;
            for (bool testSumInDouble : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "step " << step << " start " << start << " limit " << limit
                                                  << " double " << testSumInDouble);
                float expected = start;
                float actual = start;
                EXPECT_EQ(CountGridSteps(actual, limit, testSumInDouble, step),
                          Stepwise(expected, limit, testSumInDouble, step));
                EXPECT_EQ(std::memcmp(&actual, &expected, sizeof actual), 0) << actual << " " << expected;
            }
        }
        // The end of each grid: step * 2^24 beats.
        float sample = -step;
        EXPECT_EQ(CountGridSteps(sample, step * 16777216.0f, true, step), 16777217u);
        EXPECT_EQ(sample, step * 16777216.0f);
    }
}
