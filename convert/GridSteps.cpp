#include "convert/GridSteps.h"

#include <algorithm>
#include <cmath>

std::uint64_t CountGridSteps(float& sample, float limit, bool testSumInDouble)
{
    constexpr float kStep = 0.25f;
    const float quarters = sample * 4.0f; // exact: a power of two
    if (std::floor(quarters) == quarters) {
        // On the grid, every sum up to 2^22 is a multiple of 0.25 that single
        // precision holds exactly, so no sum rounds and both tests agree:
        // the steps end at the first multiple of 0.25 at or above the limit.
        const double first = static_cast<double>(quarters);
        // (Adding 0 turns the -0 that ceil gives for limits in (-0.25, 0) into
        // the +0 that the sums give.)
        const double last = std::ceil(static_cast<double>(limit) * 4.0) + 0.0;
        sample = static_cast<float>(last / 4.0);
        return static_cast<std::uint64_t>(last - first);
    }
    // Off the grid (a note start anchored the grid at its own time), a sum
    // rounds only where it leaves the power-of-two range [2^e, 2^(e+1)) of
    // the sample: within it every float is a multiple of 2^(e-23), and so is
    // 0.25 while e <= 21, so that the sums there are exact and both tests
    // agree. The exact steps up to the limit or to that range's end are
    // counted at once, the step that leaves the range is added as it is.
    std::uint64_t count = 0;
    for (;;) {
        if (sample > 0.0f && sample < 2097152.0f) {
            int exponent = 0;
            std::frexp(sample, &exponent);
            const double rangeEnd = std::ldexp(1.0, exponent);
            const double toLimit = std::ceil((static_cast<double>(limit) - static_cast<double>(sample)) * 4.0);
            const double toRangeEnd = std::ceil((rangeEnd - static_cast<double>(sample)) * 4.0);
            if (toLimit < toRangeEnd) {
                // The step that meets the limit is exact too.
                const double steps = std::max(toLimit, 1.0);
                sample = static_cast<float>(static_cast<double>(sample) + steps / 4.0);
                return count + static_cast<std::uint64_t>(steps);
            }
            // The steps before the one that leaves the range, all below the limit.
            const double steps = toRangeEnd - 1.0;
            sample = static_cast<float>(static_cast<double>(sample) + steps / 4.0);
            count += static_cast<std::uint64_t>(steps);
        }
        const double sumInDouble = static_cast<double>(sample) + static_cast<double>(kStep);
        sample = sample + kStep;
        ++count;
        if (!(testSumInDouble ? sumInDouble < static_cast<double>(limit) : sample < limit))
            return count;
        const float onGrid = sample * 4.0f;
        if (std::floor(onGrid) == onGrid) {
            // Back on the grid.
            float rest = sample;
            count += CountGridSteps(rest, limit, testSumInDouble);
            sample = rest;
            return count;
        }
    }
}

std::uint64_t CountGridSteps(float& sample, float limit, bool testSumInDouble, float step)
{
    // As above, with the step's multiples in place of the quarters: dividing
    // by a power of two is exact.
    const float steps = sample / step;
    if (std::floor(steps) == steps) {
        const double first = static_cast<double>(steps);
        const double last = std::ceil(static_cast<double>(limit) / static_cast<double>(step)) + 0.0;
        sample = static_cast<float>(last * static_cast<double>(step));
        return static_cast<std::uint64_t>(last - first);
    }
    std::uint64_t count = 0;
    bool more;
    do {
        const double sumInDouble = static_cast<double>(sample) + static_cast<double>(step);
        sample = sample + step;
        ++count;
        more = testSumInDouble ? sumInDouble < static_cast<double>(limit) : sample < limit;
    } while (more);
    return count;
}
