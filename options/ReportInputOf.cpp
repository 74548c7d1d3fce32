/*
 * Fills the report's record from a conversion already made, without converting anything again.
 */
#include "options/ReportInputOf.h"

CReportInput ReportInputOf(const std::string& name, const CMidiConversion& doc, std::optional<std::uint64_t> budget,
                           const CConversionOptions& asked, const CConversionOptions& used,
                           const std::optional<CFitCost>& fit)
{
    CReportInput input;
    input.m_file = name;
    input.m_textLength = doc.m_text.size();
    input.m_budget = budget;
    // Step and grid come from used, m_options from asked, so the record keeps both outcome and
    // request.
    input.m_beatsPerEntry = used.m_step;
    input.m_gridMs = used.m_gridMs;
    input.m_fit = fit;
    input.m_options = asked.InEffect();
    input.m_inputEnd = doc.InputEnd();
    return input;
}
