#include "convert/TimingGrid.h"

#include <algorithm>
#include <cmath>

#include "convert/GridSteps.h"

namespace
{
// Each margin as the single-precision constant nearest to it, as 0.26 and
// 0.24 are stored for the quarter beat.
struct CBeatStep
{
    float m_step;
    float m_catchUpMargin;
    float m_takeStepMargin;
};
constexpr CBeatStep kBeatSteps[] = {
    {0.125f, 0.135f, 0.115f},
    {0.25f, 0.26f, 0.24f},
    {0.5f, 0.51f, 0.49f},
    {1.0f, 1.01f, 0.99f},
};
} // namespace

bool CTimingGrid::IsBeatStep(float beats)
{
    for (const CBeatStep& s : kBeatSteps)
        if (s.m_step == beats)
            return true;
    return false;
}

CTimingGrid CTimingGrid::Beats(float step)
{
    CTimingGrid grid;
    for (const CBeatStep& s : kBeatSteps)
        if (s.m_step == step) {
            grid.m_step = s.m_step;
            grid.m_catchUpMargin = s.m_catchUpMargin;
            grid.m_takeStepMargin = s.m_takeStepMargin;
        }
    // From step * 2^22 on, the sums reach values 0.5 step or more apart,
    // where adding a step soon stops changing them (see kGridEnd).
    grid.m_gridEnd = grid.m_step * 16777216.0f;
    grid.StartTrack();
    return grid;
}

CTimingGrid CTimingGrid::Milliseconds(double ms)
{
    CTimingGrid grid;
    grid.m_inMilliseconds = true;
    grid.m_msStep = ms;
    grid.StartTrack();
    return grid;
}

void CTimingGrid::StartTrack()
{
    m_sample = -m_step;
    m_msSample = -m_msStep;
}

std::uint64_t CTimingGrid::CatchUp(double time, bool testSumInDouble)
{
    if (m_inMilliseconds) {
        const double limit = time - 1.04 * m_msStep;
        if (!(m_msSample < limit))
            return 0;
        // No catch-up of the beat grids writes more than 2^24 steps; one
        // that would here goes on only as far as the text limit lets it.
        if (!std::isfinite(limit) || (limit - m_msSample) / m_msStep > 16777216.0)
            return kBeyondTheEnd;
        // The first step at or past the limit, counted from the sample.
        auto count = static_cast<std::uint64_t>(std::ceil((limit - m_msSample) / m_msStep));
        if (count == 0)
            count = 1;
        while (m_msSample + static_cast<double>(count) * m_msStep < limit)
            ++count;
        while (count > 1 && !(m_msSample + static_cast<double>(count - 1) * m_msStep < limit))
            --count;
        m_msSample += static_cast<double>(count) * m_msStep;
        return count;
    }
    // The time is the conversion's single-precision track time.
    const float limit = static_cast<float>(time) - m_catchUpMargin;
    if (!(m_sample < limit))
        return 0; // also a limit that is not a number
    if (limit > m_gridEnd)
        return kBeyondTheEnd;
    return CountGridSteps(m_sample, limit, testSumInDouble, m_step);
}

bool CTimingGrid::StepOnce(double time, bool testSumInDouble)
{
    bool more = false;
    StepsUpTo(time, testSumInDouble, 1, more);
    return more;
}

std::uint64_t CTimingGrid::StepsUpTo(double time, bool testSumInDouble, std::uint64_t most, bool& more)
{
    // The limit is formed once for all the steps; each step's test is the
    // one StepOnce makes.
    std::uint64_t steps = 0;
    if (m_inMilliseconds) {
        const double limit = time - 1.04 * m_msStep;
        double sample = m_msSample;
        do {
            sample += m_msStep;
            more = sample < limit;
        } while (++steps != most && more);
        m_msSample = sample;
        return steps;
    }
    const float limit = static_cast<float>(time) - m_catchUpMargin;
    float sample = m_sample;
    if (testSumInDouble)
        do {
            more = static_cast<double>(sample) + static_cast<double>(m_step) < static_cast<double>(limit);
            sample = sample + m_step;
        } while (++steps != most && more);
    else
        do {
            sample = sample + m_step;
            more = sample < limit;
        } while (++steps != most && more);
    m_sample = sample;
    return steps;
}

bool CTimingGrid::TakeStep(double time)
{
    if (m_inMilliseconds) {
        if (!(time - 0.96 * m_msStep > m_msSample))
            return false;
        m_msSample = time;
        return true;
    }
    // Formed in double precision and compared without rounding, as the
    // quarter-beat grid does.
    if (!(time - static_cast<double>(m_takeStepMargin) > static_cast<double>(m_sample)))
        return false;
    m_sample = static_cast<float>(time);
    return true;
}

namespace
{
std::uint64_t EntryAt(double time, double step)
{
    const double entry = std::floor((time + 0.04 * step) / step);
    // Times that are no numbers (a division of 0) count as the start.
    if (!(entry >= 0))
        return 0;
    return entry >= 4294967295.0 ? 4294967295u : static_cast<std::uint64_t>(entry);
}
// The entries of a song that ends at `time`: its last step, and the one
// that a note ending just after a step still sounds in.
std::uint64_t EntriesTo(double time, double step)
{
    const double entries = std::ceil(time / step - 0.04);
    if (!(entries >= 0))
        return 0;
    return entries >= 4294967295.0 ? 4294967295u : static_cast<std::uint64_t>(entries);
}
} // namespace

CSongLoop::CSongLoop(double start, std::optional<double> end, double songEnd, double lastStart, double step)
    : m_start(EntryAt(start, step)),
      m_end(end ? EntryAt(*end, step) : std::max(EntriesTo(songEnd, step), EntryAt(lastStart, step) + 1)),
      m_step(step)
{}

std::uint64_t CSongLoop::Longest(double trackEnd) const
{
    // The last note event's own entry, and the one after it that a catch-up
    // may write in reaching it.
    return std::max(m_end, EntriesTo(trackEnd, m_step) + 2);
}

std::uint64_t CSongLoop::Padding(std::uint64_t entries) const
{
    return entries > m_start && entries < m_end ? m_end - entries : 0;
}

bool CSongLoop::For(std::uint64_t entries, std::uint64_t& start, std::uint64_t& end) const
{
    start = std::min(m_start, entries);
    end = std::min(m_end, entries);
    return start < end;
}
