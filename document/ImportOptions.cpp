#include "document/ImportOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "convert/MidiConversion.h"
#include "convert/report/ConversionReport.h"
#include "framework/core/File.h"
#include "framework/core/FileException.h"
#include "framework/core/WinApp.h"

namespace ImportOptions
{
namespace
{

constexpr std::string_view kSection = "Import Options";
constexpr const char* kVoices[] = {"last", "highest", "lowest"};
constexpr const char* kTypes[] = {"char", "signed char", "unsigned char", "uint8_t"};
constexpr const char* kSteps[] = {"0.25", "0.125", "0.5", "1"};

// The settings' entry of each field, in field order.
constexpr const char* kEntries[kFieldCount] = {"voice", "channels", "no-drums", "transpose", "range",   "rearticulate",
                                               "type",  "progmem",  "loop",     "step",      "grid-ms", "bpm"};

// The same readings as the command line's.
bool ParseUnsigned(const std::string& text, std::uint64_t max, std::uint64_t& value)
{
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || v > max)
        return false;
    value = v;
    return true;
}

bool ParseSigned(const std::string& text, int limit, int& value)
{
    std::string digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.erase(0, 1);
    }
    std::uint64_t magnitude = 0;
    if (!ParseUnsigned(digits, static_cast<std::uint64_t>(limit), magnitude))
        return false;
    value = negative ? -static_cast<int>(magnitude) : static_cast<int>(magnitude);
    return true;
}

// A number 0-127 or a note name (C4 = 60).
bool ParseKey(const std::string& text, int& key)
{
    std::uint64_t number = 0;
    if (ParseUnsigned(text, 127, number)) {
        key = static_cast<int>(number);
        return true;
    }
    static const int kSemitones[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (text.empty())
        return false;
    const char letter = static_cast<char>(text[0] & ~0x20);
    if (letter < 'A' || letter > 'G')
        return false;
    int semitone = kSemitones[letter - 'A'];
    std::size_t at = 1;
    if (at < text.size() && (text[at] == '#' || text[at] == 'b')) {
        semitone += text[at] == '#' ? 1 : -1;
        ++at;
    }
    int octave = 0;
    if (!ParseSigned(text.substr(at), 9, octave) || octave < -1 || text[at] == '+')
        return false;
    key = (octave + 1) * 12 + semitone;
    return key >= 0 && key <= 127;
}

std::optional<std::uint16_t> ParseChannels(const std::string& value)
{
    std::uint16_t channels = 0;
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = value.find(',', at);
        const std::string item = value.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const std::size_t dash = item.find('-');
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        if (!ParseUnsigned(item.substr(0, dash), 16, first) ||
            !ParseUnsigned(dash == std::string::npos ? item : item.substr(dash + 1), 16, last) || first < 1 ||
            last < first)
            return std::nullopt;
        for (std::uint64_t channel = first; channel <= last; ++channel)
            channels = static_cast<std::uint16_t>(channels | 1u << (channel - 1));
        if (comma == std::string::npos)
            return channels;
        at = comma + 1;
    }
}

// As --bpm reads it: a positive decimal number.
std::optional<double> ParseBpm(const std::string& text)
{
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

int IndexOf(const std::string& value, std::span<const char* const> names)
{
    for (std::size_t i = 0; i < names.size(); ++i)
        if (value == names[i])
            return static_cast<int>(i);
    return 0;
}

std::vector<std::string> Names(std::span<const char* const> names)
{
    return {names.begin(), names.end()};
}

std::string WithThousands(std::uint64_t n)
{
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

} // namespace

std::vector<CFormField> LoadFields(CWinApp& app)
{
    using EKind = CFormField::EKind;
    auto entry = [&](EField field, std::string_view fallback) {
        return app.GetProfileString(kSection, kEntries[field], fallback);
    };
    auto flag = [&](EField field) { return entry(field, "0") == "1" ? 1 : 0; };
    int transpose = 0;
    if (!ParseSigned(entry(kTranspose, "0"), 127, transpose))
        transpose = 0;
    std::vector<CFormField> fields(kFieldCount);
    fields[kVoice] = {
        EKind::kChoice, "voice", "&Voice:", Names(kVoices), 0, 0, IndexOf(entry(kVoice, ""), kVoices), {}};
    fields[kChannels] = {EKind::kText, "channels", "&Channels:", {}, 0, 0, 0, entry(kChannels, "1-16")};
    fields[kNoDrums] = {EKind::kCheck, "no-drums", "Leave out the &drums (channel 10)", {}, 0, 0, flag(kNoDrums), {}};
    fields[kTranspose] = {EKind::kNumber, "transpose", "&Transpose (semitones):", {}, -127, 127, transpose, {}};
    fields[kRange] = {EKind::kText,     "range", "&Range (such as C4-C6; empty: all keys):", {}, 0, 0, 0,
                      entry(kRange, "")};
    fields[kRearticulate] = {EKind::kCheck,
                             "rearticulate",
                             "Strike &repeated notes again (a silent entry first)",
                             {},
                             0,
                             0,
                             flag(kRearticulate),
                             {}};
    fields[kType] = {
        EKind::kChoice, "type", "T&ype of the arrays:", Names(kTypes), 0, 0, IndexOf(entry(kType, ""), kTypes), {}};
    fields[kProgmem] = {EKind::kCheck, "progmem", "Arrays in &PROGMEM", {}, 0, 0, flag(kProgmem), {}};
    fields[kLoop] = {EKind::kCheck, "loop", "&Loop lines for arrays with loop markers", {}, 0, 0, flag(kLoop), {}};
    fields[kStep] = {
        EKind::kChoice, "step", "&Step (beats per entry):", Names(kSteps), 0, 0, IndexOf(entry(kStep, ""), kSteps), {}};
    fields[kGridMs] = {EKind::kText,      "grid-ms", "Time &grid (ms per entry; empty: the beat grid):", {}, 0, 0, 0,
                       entry(kGridMs, "")};
    fields[kBpm] = {EKind::kText,   "bpm", "Tempo of &Play (beats per minute; empty: the file's):", {}, 0, 0, 0,
                    entry(kBpm, "")};
    return fields;
}

void SaveFields(CWinApp& app, const std::vector<CFormField>& fields)
{
    if (fields.size() != kFieldCount)
        return;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const CFormField& field = fields[i];
        std::string value;
        switch (field.kind) {
        case CFormField::EKind::kChoice:
            value = field.choices.at(static_cast<std::size_t>(field.number));
            break;
        case CFormField::EKind::kCheck:
        case CFormField::EKind::kNumber:
            value = std::to_string(field.number);
            break;
        case CFormField::EKind::kText:
            value = field.text;
            break;
        }
        app.WriteProfileString(kSection, kEntries[i], value);
    }
}

std::optional<CConversionOptions> FromFields(const std::vector<CFormField>& fields, std::string& error)
{
    if (fields.size() != kFieldCount)
        return std::nullopt;
    CConversionOptions options;
    options.m_voice = static_cast<CConversionOptions::EVoice>(fields[kVoice].number);
    const std::optional<std::uint16_t> channels = ParseChannels(fields[kChannels].text);
    if (!channels) {
        error = "Channels: from 1 to 16, such as 1,2,4-6.";
        return std::nullopt;
    }
    options.m_channels = *channels;
    if (fields[kNoDrums].number != 0)
        options.m_channels = static_cast<std::uint16_t>(options.m_channels & ~(1u << 9));
    if (options.m_channels == 0) {
        error = "Channels: these leave no channel to convert.";
        return std::nullopt;
    }
    options.m_transpose = fields[kTranspose].number;
    if (const std::string& range = fields[kRange].text; !range.empty()) {
        bool read = false;
        for (std::size_t dash = range.find('-', 1); dash != std::string::npos && !read;
             dash = range.find('-', dash + 1)) {
            int low = 0;
            int high = 0;
            if (!ParseKey(range.substr(0, dash), low) || !ParseKey(range.substr(dash + 1), high))
                continue;
            if (low < 1 || high < low + 11) {
                error = "Range: keys from 1 to 127, at least an octave apart (such as C4-C6 or 60-84).";
                return std::nullopt;
            }
            options.m_rangeLow = static_cast<std::uint8_t>(low);
            options.m_rangeHigh = static_cast<std::uint8_t>(high);
            read = true;
        }
        if (!read) {
            error = "Range: LOW-HIGH, keys from 1 to 127 or note names (such as C4-C6 or 60-84).";
            return std::nullopt;
        }
    }
    options.m_rearticulate = fields[kRearticulate].number != 0;
    options.m_type = static_cast<CConversionOptions::EEntryType>(fields[kType].number);
    options.m_progmem = fields[kProgmem].number != 0;
    options.m_loop = fields[kLoop].number != 0;
    options.m_step = std::strtof(kSteps[fields[kStep].number], nullptr);
    if (const std::string& grid = fields[kGridMs].text; !grid.empty()) {
        char* end = nullptr;
        const double ms = std::strtod(grid.c_str(), &end);
        if (grid.find_first_not_of("0123456789.") != std::string::npos || *end != '\0' || !std::isfinite(ms) ||
            ms <= 0 || ms > 60000) {
            error = "Time grid: milliseconds above 0, up to 60000.";
            return std::nullopt;
        }
        options.m_gridMs = ms;
    }
    if (const std::string& bpm = fields[kBpm].text; !bpm.empty() && !ParseBpm(bpm)) {
        error = "Tempo of Play: beats per minute above 0, such as 120.";
        return std::nullopt;
    }
    return options;
}

std::optional<double> LoadPlayBpm(CWinApp& app)
{
    return ParseBpm(app.GetProfileString(kSection, kEntries[kBpm], ""));
}

CConversionOptions Load(CWinApp& app)
{
    std::string error;
    return FromFields(LoadFields(app), error).value_or(CConversionOptions{});
}

CFormStatus Describe(const std::vector<CFormField>& fields, const std::string& lastImport)
{
    std::string error;
    const std::optional<CConversionOptions> options = FromFields(fields, error);
    if (!options)
        return {false, error};
    if (lastImport.empty())
        return {true, "No file imported yet: the arrays' size shows here for the last imported file."};
    const std::size_t slash = lastImport.rfind('/');
    const std::string name = slash == std::string::npos ? lastImport : lastImport.substr(slash + 1);
    CFile file;
    try {
        file.OpenForRead(lastImport);
    } catch (const CFileException&) {
        return {true, name + " can no longer be read."};
    }
    CMidiConversion conversion;
    CConversionReport report;
    conversion.m_options = *options;
    conversion.m_observer = &report;
    conversion.m_midiFile.Attach(file.GetDescriptor());
    conversion.ReadMidiFile();
    conversion.m_midiFile.Close();
    const std::uint64_t bytes = report.TotalBytes();
    const std::size_t arrays = report.Arrays().size();
    return {true, name + ": " + std::to_string(arrays) + (arrays == 1 ? " array, " : " arrays, ") +
                      WithThousands(bytes) + (bytes == 1 ? " byte" : " bytes") + " with these options."};
}

} // namespace ImportOptions
