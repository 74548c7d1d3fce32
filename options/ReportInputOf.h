#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "convert/ConversionOptions.h"
#include "convert/MidiConversion.h"
#include "convert/report/ReportInput.h"

// What the report on the conversion `doc` tells beyond the conversion's own
// figures. `name` stands for the input; `asked` holds the conversion options
// as given and `used` those of the conversion taken, which --fit (at the
// cost `fit`) may have made coarser. The text's length is the converted
// text's, whether it is written or not.
CReportInput ReportInputOf(const std::string& name, const CMidiConversion& doc, std::optional<std::uint64_t> budget,
                           const CConversionOptions& asked, const CConversionOptions& used,
                           const std::optional<CFitCost>& fit = std::nullopt);
