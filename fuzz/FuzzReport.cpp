// libFuzzer target over the report of a conversion: any bytes as a MIDI file,
// converted with a CConversionReport listening. The JSON report must parse,
// and it, the text report and the converted text must agree: one array per
// `const char TrackN[]`, in order, each with the entries of its length line,
// and the total bytes their sum.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "convert/report/ConversionReport.h"
#include "convert/report/ReportWriter.h"
#include "fuzz/FuzzBytes.h"
#include "fuzz/FuzzSupport.h"

namespace
{
[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "report fuzz target: %s\n", what);
    std::abort();
}

// The number after `prefix` in `text` from `at` on; `at` moves past it.
std::uint64_t NumberAfter(std::string_view text, std::string_view prefix, std::size_t& at)
{
    at = text.find(prefix, at);
    if (at == std::string_view::npos)
        Fail("a line of the text report is missing");
    at += prefix.size();
    return FuzzReadNumber(text, at);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static CFuzzConversion conversion;
    CConversionReport report;
    const std::string& text = conversion.Convert(data, size, &report);
    const CFuzzArrays arrays = FuzzFindArrays(text);
    if (arrays.m_arrayNumbers != arrays.m_lengthNumbers)
        Fail("the arrays and the length lines differ");

    // The input's first bytes name the file, so that the names' escaping
    // meets any bytes; odd sizes set a budget.
    CReportInput input;
    input.m_file.assign(reinterpret_cast<const char*>(data), size < 24 ? size : 24);
    input.m_textLength = text.size();
    if (size % 2 == 1)
        input.m_budget = size * 8;

    nlohmann::json json;
    try {
        json = nlohmann::json::parse(CReportWriter::Json(report, input));
    } catch (const nlohmann::json::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        Fail("the JSON report does not parse");
    }
    const auto& list = json.at("arrays");
    if (list.size() != arrays.m_arrayNumbers.size())
        Fail("the JSON report lists another number of arrays");
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto entries = list[i].at("entries").get<std::uint64_t>();
        if (list[i].at("name").get<std::string>() != "Track" + std::to_string(arrays.m_arrayNumbers[i]) ||
            entries != arrays.m_lengths[i] || list[i].at("bytes").get<std::uint64_t>() != entries)
            Fail("an array of the JSON report differs from the text");
        total += entries;
    }
    if (json.at("total_bytes").get<std::uint64_t>() != total ||
        json.at("text_limit").at("text_length").get<std::uint64_t>() != text.size())
        Fail("the JSON report's totals differ from the text");
    if (input.m_budget && json.at("budget").at("exceeded").get<bool>() != (total > *input.m_budget))
        Fail("the JSON report's budget is wrong");

    // The text report: one line per array, then the count and the total.
    const std::string people = CReportWriter::Text(report, input);
    std::size_t at = std::string_view("Report on ").size() + input.m_file.size();
    for (std::size_t i = 0; i < arrays.m_arrayNumbers.size(); ++i) {
        if (NumberAfter(people, "\nTrack", at) != arrays.m_arrayNumbers[i] ||
            NumberAfter(people, "): ", at) != arrays.m_lengths[i])
            Fail("an array of the text report differs from the text");
    }
    if (NumberAfter(people, "\narrays: ", at) != arrays.m_arrayNumbers.size() ||
        people.find(" " + std::to_string(total) + (total == 1 ? " byte in all" : " bytes in all"), at) ==
            std::string::npos)
        Fail("the text report's totals differ from the text");
    return 0;
}
