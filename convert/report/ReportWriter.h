#pragma once
#include <cstdint>
#include <string>

#include "convert/report/ConversionReport.h"
#include "convert/report/ReportInput.h"

// The report of one conversion as text for people or as JSON for scripts.
class CReportWriter
{
public:
    static std::string Text(const CConversionReport& report, const CReportInput& input);
    static std::string Json(const CConversionReport& report, const CReportInput& input);
    // The warning line of a budget that the arrays exceed; a non-empty file
    // name (as shown in messages) says whose arrays they are.
    static std::string BudgetWarning(const CConversionReport& report, std::uint64_t budget,
                                     const std::string& file = {});
    // "C4" for key 60; keys outside 0 to 127 have no name and give "".
    static std::string KeyName(int key);
};
