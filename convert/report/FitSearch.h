#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/ConversionOptions.h"
#include "convert/report/ConversionReport.h"
#include "convert/report/ReportInput.h"

// How long one entry lasts, and the search of --fit, shared by
// tallisk-convert and the browser page so that both give the same figures
// and choose the same conversion.

// The microseconds that one entry lasts: its beats at the file's first tempo
// (or at `bpm`), or the milliseconds of --grid-ms.
double MicrosecondsPerEntry(const CConversionReport& report, std::optional<double> bpm,
                            const CConversionOptions& conversion);
// The same in seconds, as the preview plays it: a quarter beat is worked out
// as it always has been, so that its samples stay the same to the last bit.
double SecondsPerEntry(const CConversionReport& report, std::optional<double> bpm,
                       const CConversionOptions& conversion);

// How far a conversion on a beat grid of `beatsPerEntry` drifts from the
// file's own timing at one entry time; nothing on a grid in milliseconds
// (`gridMs`), without tempo changes, or when the two lengths round to the
// same tenth of a second.
std::optional<CTempoDrift> TempoDrift(const CConversionReport& report, double beatsPerEntry,
                                      std::optional<double> gridMs);
// "the arrays last 48.0 s at the first tempo but 23.0 s with the file's 3
// tempo changes, which a player with one entry time cannot follow; --grid-ms
// 125 follows them"
std::string TempoDriftText(const CTempoDrift& drift);

// One conversion that --fit tries.
struct CFitTry
{
    CConversionOptions m_options;
    bool m_trim = false;
    std::optional<std::uint32_t> m_maxEntries;
};

std::uint64_t LostNoteStarts(const CConversionReport& report);
std::uint32_t LongestArray(const CConversionReport& report);
// The most entries per array that keep the arrays within `bytes`, as their
// lengths stand; 0 when not even one fits.
std::uint32_t MostEntriesWithin(const CConversionReport& report, std::uint64_t bytes);

// The last step of --fit: every array cut to the most entries that fit.
// Arrays cut shorter write less text, so the text limit may now let in
// tracks that it left out before, and the arrays may take more than the
// cut was worked out for: each cut is converted, and a cut that does not
// fit gives the next, shorter one from the arrays as they came out. The
// bytes the arrays take never shrink below what the arrays of the last
// report take at a cut, so no longer cut can fit and each is tried once.
template <typename TReport, typename TConvert>
int CutToFit(std::uint64_t bytes, CFitTry& chosen, const std::unique_ptr<TReport>& report, TConvert&& convert,
             bool& fits)
{
    for (std::uint32_t most = MostEntriesWithin(*report, bytes); most > 0;
         most = std::min(most - 1, MostEntriesWithin(*report, bytes))) {
        chosen.m_maxEntries = most;
        if (const int error = convert(chosen))
            return error;
        if (report->TotalBytes() <= bytes) {
            fits = true;
            return 0;
        }
    }
    return 0;
}

// --fit: after the conversion as asked (`chosen`, already in `report`),
// tries the conversion without trailing silence, then at coarser steps, and
// last with every array cut to the most entries that fit, and stops at the
// first that fits. `convert(try)` converts into `report` and returns 0 or an
// errno. `chosen` ends as the try taken and `report` as its report; returns
// 0, or the errno of a failed conversion.
template <typename TReport, typename TConvert>
int FitWithin(std::uint64_t bytes, const CConversionOptions& asked, std::optional<double> bpm, CFitTry& chosen,
              const std::unique_ptr<TReport>& report, TConvert&& convert, CFitCost& fit)
{
    fit.m_bytes = bytes;
    const std::uint64_t lostAsAsked = LostNoteStarts(*report);
    std::vector<CFitTry> tries;
    CFitTry next = chosen;
    next.m_trim = true;
    tries.push_back(next);
    if (next.m_options.m_gridMs) {
        for (int i = 0; i < 2; ++i) {
            *next.m_options.m_gridMs *= 2;
            tries.push_back(next);
        }
    } else {
        for (const float step : {0.5f, 1.0f})
            if (step > next.m_options.m_step) {
                next.m_options.m_step = step;
                tries.push_back(next);
            }
    }
    bool fits = report->TotalBytes() <= bytes;
    for (std::size_t i = 0; i < tries.size() && !fits; ++i) {
        chosen = tries[i];
        if (const int error = convert(chosen))
            return error;
        fits = report->TotalBytes() <= bytes;
    }
    std::uint32_t longestBeforeCut = 0;
    if (!fits) {
        longestBeforeCut = LongestArray(*report);
        if (const int error = CutToFit(bytes, chosen, report, convert, fits))
            return error;
    }
    fit.m_fits = fits;
    fit.m_trimmedSilence = chosen.m_trim;
    fit.m_coarser = chosen.m_options.m_step != asked.m_step || chosen.m_options.m_gridMs != asked.m_gridMs;
    fit.m_beatsPerEntry = chosen.m_options.m_gridMs ? 0 : chosen.m_options.m_step;
    fit.m_msPerEntry = chosen.m_options.m_gridMs.value_or(0);
    const std::uint64_t lost = LostNoteStarts(*report);
    fit.m_noteStartsLost = lost > lostAsAsked ? lost - lostAsAsked : 0;
    if (chosen.m_maxEntries)
        fit.m_secondsCut =
            (longestBeforeCut - LongestArray(*report)) * MicrosecondsPerEntry(*report, bpm, chosen.m_options) / 1e6;
    return 0;
}
