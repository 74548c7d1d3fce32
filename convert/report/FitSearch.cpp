/*
 * Works out the time one array entry lasts, how far that fixed time strays from the file's own
 * tempo changes, and the array length that keeps a conversion within a byte limit. The figures are
 * derived from a CConversionReport that is already filled, and the report is left unchanged.
 * TempoDrift and MostEntriesWithin both start from LongestArray, which gives 0 for a report
 * without arrays, so the first then finds no drift and the second returns 0.
 */
#include "convert/report/FitSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

double MicrosecondsPerEntry(const CConversionReport& report, std::optional<double> bpm,
                            const CConversionOptions& conversion)
{
    // A grid in milliseconds settles the length alone, so neither the tempo nor bpm counts here:
    // 125 ms gives 125000.
    if (conversion.m_gridMs)
        return *conversion.m_gridMs * 1000.0;
    // A quarter beat divides exactly by 4, as it always has.
    const double perQuarter = conversion.m_step == 0.25f ? 4.0 : 1.0 / static_cast<double>(conversion.m_step);
    // At 120 beats per minute a quarter lasts 500000 us; a step of 0.5 puts 2 entries in it, so
    // each lasts 250000 us.
    return bpm ? 60e6 / *bpm / perQuarter : report.Tempo() / perQuarter;
}

double SecondsPerEntry(const CConversionReport& report, std::optional<double> bpm, const CConversionOptions& conversion)
{
    if (conversion.m_step == 0.25f && !conversion.m_gridMs)
        return bpm ? 60.0 / *bpm / 4.0 : report.Tempo() / 4e6;
    return MicrosecondsPerEntry(report, bpm, conversion) / 1e6;
}

std::optional<CTempoDrift> TempoDrift(const CConversionReport& report, double beatsPerEntry,
                                      std::optional<double> gridMs)
{
    if (gridMs || report.TempoChanges() == 0 || report.Headers().empty())
        return std::nullopt;
    const std::uint16_t division = report.Headers().front().m_division;
    const std::uint32_t entries = LongestArray(report);
    if (division == 0 || entries == 0)
        return std::nullopt;
    CTempoDrift drift;
    drift.m_changes = report.TempoChanges();
    drift.m_firstTempoMsPerEntry = report.Tempo() * beatsPerEntry / 1000.0;
    drift.m_secondsAtFirstTempo = entries * drift.m_firstTempoMsPerEntry / 1000.0;
    // The tempo map works in ticks, so the span of the longest array is turned into them: 192
    // entries of 0.25 beat at division 480 are 23040 ticks.
    const double ticks = std::round(entries * beatsPerEntry * division);
    drift.m_seconds =
        CTimingMap::OfTempi(report.Tempi()).Milliseconds(static_cast<std::uint64_t>(ticks), division) / 1000.0;
    // Compared in tenths, as the warning prints them: 4.04 s and 3.96 s both round to 40 tenths
    // and would read as the same length.
    if (std::round(drift.m_secondsAtFirstTempo * 10) == std::round(drift.m_seconds * 10))
        return std::nullopt;
    return drift;
}

std::string TempoDriftText(const CTempoDrift& drift)
{
    char text[300];
    std::snprintf(text, sizeof text,
                  "the arrays last %.1f s at the first tempo but %.1f s with the file's %u tempo change%s, which a "
                  "player with one entry time cannot follow; --grid-ms %g follows them",
                  drift.m_secondsAtFirstTempo, drift.m_seconds, drift.m_changes, drift.m_changes == 1 ? "" : "s",
                  drift.m_firstTempoMsPerEntry);
    return text;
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
    const auto total = [&](std::uint64_t most) {
        std::uint64_t sum = 0;
        for (const auto& a : report.Arrays())
            sum += std::min<std::uint64_t>(a.m_entries, most);
        return sum;
    };
    // A cut to low entries always fits and one above high never does, because the total only grows
    // with the cut. The middle is rounded up so that low = middle makes progress when the two are
    // neighbours. With arrays of 8 and 3 entries and 10 bytes, 7 fits (7 + 3) and 8 does not (8 +
    // 3).
    std::uint64_t low = 0;
    std::uint64_t high = LongestArray(report);
    while (low < high) {
        const std::uint64_t middle = low + (high - low + 1) / 2;
        if (total(middle) <= bytes)
            low = middle;
        else
            high = middle - 1;
    }
    return static_cast<std::uint32_t>(low);
}
