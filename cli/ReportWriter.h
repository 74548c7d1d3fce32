#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "cli/ConversionReport.h"

// The report of one conversion as text for people or as JSON for scripts.
struct CReportInput
{
    std::string m_file;                    // as named on the command line
    std::size_t m_textLength = 0;          // characters of the converted text
    std::optional<std::uint64_t> m_budget; // --budget, in bytes
};

std::string FormatReportText(const CConversionReport& report, const CReportInput& input);
std::string FormatReportJson(const CConversionReport& report, const CReportInput& input);
// The warning line of a budget that the arrays exceed.
std::string FormatBudgetWarning(const CConversionReport& report, std::uint64_t budget);
// "C4" for key 60; keys outside 0 to 127 have no name and give "".
std::string KeyName(int key);
