/*
 * Works out how long one entry lasts and takes from a report the figures the --fit search needs,
 * chiefly the largest common cap on entries that keeps all arrays within a byte count. The
 * functions only read the report, so FitWithin can call them again after each new conversion.
 */
#include "convert/report/FitSearch.h"

#include <algorithm>

double MicrosecondsPerEntry(const CConversionReport& report, std::optional<double> bpm,
                            const CConversionOptions& conversion)
{
    if (conversion.m_gridMs)
        return *conversion.m_gridMs * 1000.0;
    // A quarter beat divides exactly by 4, as it always has.
    const double perQuarter = conversion.m_step == 0.25f ? 4.0 : 1.0 / static_cast<double>(conversion.m_step);
    return bpm ? 60e6 / *bpm / perQuarter : report.Tempo() / perQuarter;
}

double SecondsPerEntry(const CConversionReport& report, std::optional<double> bpm, const CConversionOptions& conversion)
{
    if (conversion.m_step == 0.25f && !conversion.m_gridMs)
        return bpm ? 60.0 / *bpm / 4.0 : report.Tempo() / 4e6;
    return MicrosecondsPerEntry(report, bpm, conversion) / 1e6;
}

std::uint64_t LostNoteStarts(const CConversionReport& report)
{
    std::uint64_t lost = 0;
    for (const auto& a : report.Arrays())
        lost += a.m_lostCount;
    return lost;
}

std::uint32_t LongestArray(const CConversionReport& report)
{
    std::uint32_t longest = 0;
    for (const auto& a : report.Arrays())
        longest = std::max(longest, a.m_entries);
    return longest;
}

std::uint32_t MostEntriesWithin(const CConversionReport& report, std::uint64_t bytes)
{
    // The total if every array were cut to `most` entries. It never falls as `most` grows, which
    // the binary search relies on. Arrays of 10 and 4 entries with 12 bytes give 8, as 8 + 4 fits
    // and 9 + 4 does not.
    const auto total = [&](std::uint64_t most) {
        std::uint64_t sum = 0;
        for (const auto& a : report.Arrays())
            sum += std::min<std::uint64_t>(a.m_entries, most);
        return sum;
    };
    std::uint64_t low = 0;
    std::uint64_t high = LongestArray(report);
    while (low < high) {
        // Rounded up: with low 4 and high 5, rounding down would try 4 again and never end.
        const std::uint64_t middle = low + (high - low + 1) / 2;
        if (total(middle) <= bytes)
            low = middle;
        else
            high = middle - 1;
    }
    return static_cast<std::uint32_t>(low);
}
