#include "convert/GridSteps.h"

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
    // Off the grid (a note start anchored the grid at its own time), the sums
    // round: add them up one by one.
    std::uint64_t count = 0;
    if (testSumInDouble) {
        bool more;
        do {
            const double sumInDouble = static_cast<double>(sample) + static_cast<double>(kStep);
            sample = sample + kStep;
            ++count;
            more = sumInDouble < static_cast<double>(limit);
        } while (more);
    } else {
        do {
            sample = sample + kStep;
            ++count;
        } while (sample < limit);
    }
    return count;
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
