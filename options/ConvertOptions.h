#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/ConversionOptions.h"

// What one run of tallisk-convert is asked to do.
struct CConvertOptions
{
    enum class EAction { kConvert, kCheck, kHelp, kVersion };
    enum class EReport { kNone, kText, kJson };

    EAction m_action = EAction::kConvert;
    std::string m_input;  // the MIDI file, or the text for --check; "-" is standard input
    std::string m_output; // empty or "-": standard output
    EReport m_report = EReport::kNone;
    std::optional<std::uint64_t> m_budget; // bytes
    std::string m_wav;                     // empty: no preview
    std::optional<double> m_bpm;
    std::optional<std::uint16_t> m_track;
    std::vector<std::uint16_t> m_tracks; // --tracks: the arrays the preview sounds; empty for all
    bool m_usPerEntry = false;           // print the microseconds per entry instead of the text
    // --header: the C header that declares the arrays; empty for none. With
    // -d it is the extension of each output's header, beside the output.
    std::string m_header;
    CConversionOptions m_conversion; // what the arrays keep

    // Many files at once (-d): each input becomes OUTDIR/NAME + m_suffix.
    std::vector<std::string> m_inputs; // every input file named, in order
    std::string m_outDir;              // empty: one input, written to m_output
    std::string m_suffix = ".c";
    std::string m_filesFrom;        // a list of inputs, one a line; "-" is standard input
    std::optional<unsigned> m_jobs; // files converted at a time; empty: one per processor
    bool m_prefixFromName = false;  // name each file's arrays after the file
    // Make dependencies (-M, -MF): "OUT: FILE" for every output written.
    bool m_depend = false;
    std::string m_depFile; // empty: next to each output, with the extension .d
};
