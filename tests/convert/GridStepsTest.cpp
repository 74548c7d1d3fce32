// The step count of a catch-up equals adding 0.25 step by step, on and off
// the quarter-beat grid, with either test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "convert/GridSteps.h"
#include "convert/TimingGrid.h"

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
    // Long catch-ups off the grid, across many powers of two, where the
    // sums round once at each, and up to the end of the grid.
    const struct
    {
        float start, limit;
    } longOnes[] = {{0.1f, 4194304.0f},         {0.3333f, 100000.5f}, {1000.3f, 3e6f},
                    {2097151.875f, 4194000.0f}, {1.0e-6f, 2049.01f},  {3.7f, 4.1f}};
    for (const auto& row : longOnes)
        for (bool testSumInDouble : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << "start " << row.start << " limit " << row.limit << " double " << testSumInDouble);
            float expected = row.start;
            float actual = row.start;
            EXPECT_EQ(CountGridSteps(actual, row.limit, testSumInDouble),
                      Stepwise(expected, row.limit, testSumInDouble));
            EXPECT_EQ(std::memcmp(&actual, &expected, sizeof actual), 0) << actual << " " << expected;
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

// Beyond the end of the grid the text limit stops a catch-up: the batches
// end where one entry at a time ends, at the text limit or, above 2^22
// beats where the sums stop growing or round up to the limit, at the limit.
TEST(GridSteps, BatchesUpToTheTextLimitEndWhereSingleEntriesEnd)
{
    const struct
    {
        const char* name;
        float sample;
        float limit;
        std::size_t size;  // of the text before
        std::size_t entry; // characters each entry adds, at most `longest`
    } rows[] = {
        {"from the start of a track", -0.25f, 5e7f, 0, 5},
        {"close to the text limit", 100.0f, 5e7f, 59990, 5},
        {"an entry of the longest kind", 3.5f, 5e7f, 123, 14},
        {"a sample off the grid", 0.1f, 1e9f, 2000, 5},
        {"a sample above the end of the grid", 5e6f, 5e6f + 3.0f, 0, 5},
        {"an odd sample just below the limit", 4194305.5f, 4194306.0f, 0, 5},
        {"a sample crossing 2^21 off the grid", 2097151.875f, 1e8f, 0, 5},
    };
    constexpr std::size_t kLimit = 60000, kLongest = 14;
    for (const auto& row : rows)
        for (const bool testSumInDouble : {false, true}) {
            SCOPED_TRACE(::testing::Message() << row.name << ", double " << testSumInDouble);
            // One entry at a time, as the definition goes.
            float expected = row.sample;
            std::size_t size = row.size;
            std::uint64_t entries = 0;
            for (bool more = true; more && size < kLimit;) {
                size += row.entry;
                ++entries;
                const double sum = static_cast<double>(expected) + 0.25;
                expected = expected + 0.25f;
                more = testSumInDouble ? sum < static_cast<double>(row.limit) : expected < row.limit;
            }
            float actual = row.sample;
            std::size_t batchedSize = row.size;
            std::uint64_t batched = 0, batches = 0;
            StepsUpToTextLimit(
                actual, row.limit, testSumInDouble, kLongest, kLimit, [&] { return batchedSize; },
                [&](std::uint64_t count) {
                    batchedSize += count * row.entry;
                    batched += count;
                    ++batches;
                });
            EXPECT_EQ(batched, entries);
            EXPECT_EQ(batchedSize, size);
            EXPECT_EQ(std::memcmp(&actual, &expected, sizeof actual), 0) << actual << " " << expected;
            EXPECT_LT(batches, 40u);
        }
}

// A catch-up beyond the end of a timing grid takes its steps a batch at a
// time: the same steps, the same last sample, and the same answer to
// whether another follows as the steps one at a time, as the definition
// goes (for the beat grid as Stepwise above, within the catch-up margin).
TEST(GridSteps, TimingGridBatchesStepAsOneAtATime)
{
    const struct
    {
        CTimingGrid m_grid;
        double m_step;
        float m_margin; // beats; 0 for a millisecond grid, whose limit lies 1.04 steps before
    } rows[] = {
        {CTimingGrid::Beats(0.125f), 0.125, 0.135f}, {CTimingGrid::Beats(0.25f), 0.25, 0.26f},
        {CTimingGrid::Beats(1.0f), 1.0, 1.01f},      {CTimingGrid::Milliseconds(2.5), 2.5, 0},
        {CTimingGrid::Milliseconds(37.5), 37.5, 0},
    };
    std::mt19937 engine(5);
    std::uniform_real_distribution<double> time(0.0, 5000.0);
    std::uniform_int_distribution<std::uint64_t> most(1, 3000);
    for (const auto& row : rows)
        for (int i = 0; i < 400; ++i)
            for (const bool testSumInDouble : {false, true}) {
                const double at = time(engine);
                const std::uint64_t batch = i % 5 == 0 ? 1 : most(engine);
                SCOPED_TRACE(::testing::Message() << "step " << row.m_step << " time " << at << " batch " << batch
                                                  << " double " << testSumInDouble);
                const bool inMs = row.m_margin == 0;
                const float step = static_cast<float>(row.m_step);
                const float limit = static_cast<float>(at) - row.m_margin;
                float sample = -step;
                double msSample = -row.m_step;
                const auto stepOnce = [&] {
                    if (inMs) {
                        msSample += row.m_step;
                        return msSample < at - 1.04 * row.m_step;
                    }
                    const double sum = static_cast<double>(sample) + static_cast<double>(step);
                    sample = sample + step;
                    return testSumInDouble ? sum < static_cast<double>(limit) : sample < limit;
                };
                CTimingGrid batched = row.m_grid;
                for (bool more = true; more;) {
                    std::uint64_t steps = 0;
                    bool expectedMore = true;
                    while (steps < batch && expectedMore) {
                        ++steps;
                        expectedMore = stepOnce();
                    }
                    ASSERT_EQ(batched.StepsUpTo(at, testSumInDouble, batch, more), steps);
                    ASSERT_EQ(more, expectedMore);
                    const double expected = inMs ? msSample : static_cast<double>(sample);
                    const double actual = batched.Sample();
                    ASSERT_EQ(std::memcmp(&actual, &expected, sizeof actual), 0) << actual << " " << expected;
                }
            }
}
