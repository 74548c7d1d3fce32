#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/ConversionOptions.h"
#include "convert/InputEnd.h"

// What a report tells beyond the conversion's own figures.
struct CReportInput
{
    std::string m_file;                                   // as named on the command line
    std::size_t m_textLength = 0;                         // characters of the converted text
    std::optional<std::uint64_t> m_budget;                // --budget, in bytes
    std::vector<CConversionOptions::SInEffect> m_options; // the conversion options in effect
    SInputEnd m_inputEnd;                                 // the chunks met, and where the input ended
};
