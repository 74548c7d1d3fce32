#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/ConversionOptions.h"
#include "convert/InputEnd.h"

// What --fit gave up to make the arrays fit.
struct CFitCost
{
    std::uint64_t m_bytes = 0;          // the --fit value
    bool m_fits = false;                // false: not even one entry per array fits
    bool m_trimmedSilence = false;      // trailing silence left out of every array
    double m_beatsPerEntry = 0;         // the step taken, in beats (0 on a grid in milliseconds)
    double m_msPerEntry = 0;            // the step taken, in milliseconds (0 on a beat grid)
    bool m_coarser = false;             // the step is coarser than the one asked for
    std::uint64_t m_noteStartsLost = 0; // note starts no entry carries any more
    double m_secondsCut = 0;            // played time cut from the end of the longest array
};

// A beat grid that meets tempo changes: a player with one entry time plays
// every entry at the first tempo, so the song lasts another time than the
// file does.
struct CTempoDrift
{
    std::uint32_t m_changes = 0;       // tempo changes after the first tempo
    double m_secondsAtFirstTempo = 0;  // the longest array at one entry time
    double m_seconds = 0;              // the same entries as the tempo changes place them
    double m_firstTempoMsPerEntry = 0; // one entry at the first tempo, for --grid-ms
};

// What a report tells beyond the conversion's own figures.
struct CReportInput
{
    std::string m_file;                                   // as named on the command line
    std::size_t m_textLength = 0;                         // characters of the converted text
    std::optional<std::uint64_t> m_budget;                // --budget, in bytes
    std::vector<CConversionOptions::CInEffect> m_options; // the conversion options in effect
    double m_beatsPerEntry = 0.25;                        // --step
    std::optional<double> m_gridMs;                       // --grid-ms: entries of this many milliseconds
    std::optional<CFitCost> m_fit;                        // --fit
    CInputEnd m_inputEnd;                                 // the chunks met, and where the input ended

    // The input of a report on a conversion made with `options` (no --fit).
    static CReportInput Of(std::string file, std::size_t textLength, std::optional<std::uint64_t> budget,
                           const CConversionOptions& options)
    {
        CReportInput input;
        input.m_file = std::move(file);
        input.m_textLength = textLength;
        input.m_budget = budget;
        input.m_options = options.InEffect();
        input.m_beatsPerEntry = options.m_step;
        input.m_gridMs = options.m_gridMs;
        return input;
    }
};
