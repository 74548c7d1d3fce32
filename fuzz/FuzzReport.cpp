// libFuzzer target over the report of a conversion: any bytes as a MIDI file,
// converted with a CConversionReport listening. The JSON report must parse,
// and it, the text report and the converted text must agree: one array per
// `const char TrackN[]`, in order, each with the entries of its length line,
// and the total bytes their sum.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// What the checks read of the JSON report, taken while it is parsed (with
// every rule of JSON) rather than from a tree of all of it, whose nodes,
// for a report that lists thousands of track chunks, took a fifth of the
// target's time.
class CJsonFacts final : public nlohmann::json_sax<nlohmann::json>
{
public:
    struct CArray
    {
        std::optional<std::string> m_name;
        std::optional<std::uint64_t> m_entries;
        std::optional<std::uint64_t> m_bytes;
    };
    std::optional<std::vector<CArray>> m_arrays;
    std::optional<std::uint64_t> m_totalBytes;
    std::optional<std::uint64_t> m_textLength;
    std::optional<bool> m_budgetExceeded;
    std::string m_error;

    bool null() override { return Scalar(); }
    bool boolean(bool value) override
    {
        if (m_member == EMember::kExceeded)
            m_budgetExceeded = value;
        return Scalar();
    }
    bool number_integer(number_integer_t) override { return Scalar(); }
    bool number_unsigned(number_unsigned_t value) override
    {
        if (m_member == EMember::kEntries)
            m_arrays->back().m_entries = value;
        else if (m_member == EMember::kBytes)
            m_arrays->back().m_bytes = value;
        else if (m_member == EMember::kTotalBytes)
            m_totalBytes = value;
        else if (m_member == EMember::kTextLength)
            m_textLength = value;
        return Scalar();
    }
    bool number_float(number_float_t, const string_t&) override { return Scalar(); }
    bool string(string_t& value) override
    {
        if (m_member == EMember::kName)
            m_arrays->back().m_name = value;
        return Scalar();
    }
    bool binary(binary_t&) override { return Scalar(); }
    bool start_object(std::size_t) override
    {
        // The report, an array of "arrays", "text_limit" and "budget".
        EIn in = EIn::kOther;
        if (m_open.empty())
            in = EIn::kReport;
        else if (m_member == EMember::kArrays) {
            m_arrays->emplace_back();
            in = EIn::kArray;
        } else if (m_member == EMember::kTextLimit)
            in = EIn::kTextLimit;
        else if (m_member == EMember::kBudget)
            in = EIn::kBudget;
        m_open.push_back(in);
        m_member = EMember::kOther;
        return true;
    }
    bool key(string_t& name) override
    {
        m_member = MemberOf(name);
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override
    {
        if (m_member == EMember::kArrays)
            m_arrays.emplace();
        // The items of "arrays" are the arrays; the items of any other are
        // nothing to the checks.
        m_open.push_back(m_member == EMember::kArrays ? EIn::kArrays : EIn::kOther);
        return true;
    }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override
    {
        m_error = e.what();
        return false;
    }

private:
    // The containers the checks read in, and the members of theirs they read.
    enum class EIn : std::uint8_t { kReport, kArrays, kArray, kTextLimit, kBudget, kOther };
    enum class EMember : std::uint8_t {
        kArrays,
        kTotalBytes,
        kTextLimit,
        kBudget,
        kName,
        kEntries,
        kBytes,
        kTextLength,
        kExceeded,
        kOther
    };
    struct CMemberName
    {
        EIn m_in;
        std::string_view m_name;
        EMember m_member;
    };
    static constexpr CMemberName kMembers[] = {
        {EIn::kReport, "arrays", EMember::kArrays},
        {EIn::kReport, "total_bytes", EMember::kTotalBytes},
        {EIn::kReport, "text_limit", EMember::kTextLimit},
        {EIn::kReport, "budget", EMember::kBudget},
        {EIn::kArray, "name", EMember::kName},
        {EIn::kArray, "entries", EMember::kEntries},
        {EIn::kArray, "bytes", EMember::kBytes},
        {EIn::kTextLimit, "text_length", EMember::kTextLength},
        {EIn::kBudget, "exceeded", EMember::kExceeded},
    };

    // (Through the C library's memcmp: the sanitizer's would pass every
    // comparison to libFuzzer.)
    EMember MemberOf(const std::string& name) const
    {
        for (const CMemberName& m : kMembers)
            if (m.m_in == m_open.back() && Bytes(name) == Bytes(m.m_name))
                return m.m_member;
        return EMember::kOther;
    }
    // The next value of an array is its item, of an object a member not
    // yet named.
    bool Scalar()
    {
        m_member = m_open.back() == EIn::kArrays ? EMember::kArrays : EMember::kOther;
        return true;
    }
    bool Close()
    {
        m_open.pop_back();
        return m_open.empty() || Scalar();
    }

    std::vector<EIn> m_open;
    EMember m_member = EMember::kOther;
};

template <typename T>
const T& Need(const std::optional<T>& value)
{
    if (!value)
        Fail("a member of the JSON report is missing");
    return *value;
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

    CJsonFacts json;
    if (!nlohmann::json::sax_parse(CReportWriter::Json(report, input), &json)) {
        std::fprintf(stderr, "%s\n", json.m_error.c_str());
        Fail("the JSON report does not parse");
    }
    const auto& list = Need(json.m_arrays);
    if (list.size() != arrays.m_arrayNumbers.size())
        Fail("the JSON report lists another number of arrays");
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::uint64_t entries = Need(list[i].m_entries);
        if (Need(list[i].m_name) != "Track" + std::to_string(arrays.m_arrayNumbers[i]) ||
            entries != arrays.m_lengths[i] || Need(list[i].m_bytes) != entries)
            Fail("an array of the JSON report differs from the text");
        total += entries;
    }
    if (Need(json.m_totalBytes) != total || Need(json.m_textLength) != text.size())
        Fail("the JSON report's totals differ from the text");
    if (input.m_budget && Need(json.m_budgetExceeded) != (total > *input.m_budget))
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
