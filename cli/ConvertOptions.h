#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "convert/ConversionOptions.h"

// What one run of tallisk-convert is asked to do.
struct CConvertOptions
{
    enum class EAction { Convert, Check, Help, Version };
    enum class EReport { None, Text, Json };

    EAction m_action = EAction::Convert;
    std::string m_input;  // the MIDI file, or the text for --check; "-" is standard input
    std::string m_output; // empty or "-": standard output
    EReport m_report = EReport::None;
    std::optional<std::uint64_t> m_budget; // bytes
    std::string m_wav;                     // empty: no preview
    std::optional<double> m_bpm;
    std::optional<std::uint16_t> m_track;
    bool m_usPerEntry = false;       // print the microseconds per entry instead of the text
    CConversionOptions m_conversion; // what the arrays keep
};
