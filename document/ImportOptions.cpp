/*
 * Carries the import settings between three forms: text entries in the settings file, the list of
 * form fields, and CConversionOptions. LoadFields and SaveFields convert between the first two,
 * and FromFields checks a list and turns it into options. Load and Describe both go through
 * FromFields, so stored and typed values meet the same checks. The list is indexed by EField, and
 * kEntries must keep that order too. Play's tempo and arrays are checked along with the rest but
 * have no place in the options, so LoadPlayBpm and LoadPlayTracks read them from the settings.
 */
#include "document/ImportOptions.h"

#include <cstdlib>

#include "convert/MidiConversion.h"
#include "convert/preview/TrackSelection.h"
#include "convert/report/ConversionReport.h"
#include "framework/core/File.h"
#include "framework/core/FileException.h"
#include "framework/core/WinApp.h"

namespace ImportOptions
{
namespace
{

constexpr std::string_view kSection = "Import Options";
// A field holds the position of its choice in these lists. FromFields casts the positions in
// kVoices and kTypes straight to EVoice and EEntryType, so their order must match those enums. The
// first name of a list is its default.
constexpr const char* kVoices[] = {"last", "highest", "lowest"};
constexpr const char* kTypes[] = {"char", "signed char", "unsigned char", "uint8_t"};
constexpr const char* kSteps[] = {"0.25", "0.125", "0.5", "1"};
constexpr const char* kChunkScans[] = {"by-steps", "by-length"};

// The settings' entry of each field, in field order.
constexpr const char* kEntries[kFieldCount] = {"voice",        "channels", "no-drums", "transpose", "range",
                                               "rearticulate", "type",     "progmem",  "loop",      "step",
                                               "grid-ms",      "chunks",   "bpm",      "tracks"};

// A missing or unknown value gives 0, the first name, so a misspelt type entry is read as "char".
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
        // A comma goes in where the digits left are a multiple of three: for 1234567 at i = 1 (six
        // left) and i = 4 (three left), giving 1,234,567. The test for i > 0 keeps 123 from
        // becoming ",123".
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
    // Just the exact text "1" ticks a box; "yes" or "true" counts as unticked.
    auto flag = [&](EField field) { return entry(field, "0") == "1" ? 1 : 0; };
    const int transpose = CConversionOptions::ParseSigned(entry(kTranspose, "0"), 127).value_or(0);
    // The list gets its full size first and is then filled by index, so the position of a field
    // follows from EField and not from the order of these statements. Text fields take the stored
    // text unchecked; FromFields judges it later.
    std::vector<CFormField> fields(kFieldCount);
    fields[kVoice] = {
        EKind::kChoice, "voice", "&Voice:", Names(kVoices), 0, 0, IndexOf(entry(kVoice, ""), kVoices), {}};
    // The fallback is "1-16" and not empty because FromFields parses the channels even when the
    // text is empty, unlike the range, grid, tempo and array texts.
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
    fields[kChunks] = {EKind::kChoice,
                       "chunks",
                       "C&hunks of unknown types, passed over (by-steps: four bytes at a time):",
                       Names(kChunkScans),
                       0,
                       0,
                       IndexOf(entry(kChunks, ""), kChunkScans),
                       {}};
    fields[kBpm] = {EKind::kText,   "bpm", "Tempo of &Play (beats per minute; empty: the file's):", {}, 0, 0, 0,
                    entry(kBpm, "")};
    fields[kTracks] = {EKind::kText,      "tracks", "&Arrays Play sounds (such as 0,2; empty: all):", {}, 0, 0, 0,
                       entry(kTracks, "")};
    return fields;
}

void SaveFields(CWinApp& app, const std::vector<CFormField>& fields)
{
    // With another size the positions would no longer agree with kEntries, so nothing is written.
    if (fields.size() != kFieldCount)
        return;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const CFormField& field = fields[i];
        std::string value;
        switch (field.m_kind) {
        case CFormField::EKind::kChoice:
            // Stores the spelling, not the position, which is what IndexOf looks up on loading.
            // at() throws when the position is outside the choices.
            value = field.m_choices.at(static_cast<std::size_t>(field.m_number));
            break;
        case CFormField::EKind::kCheck:
        case CFormField::EKind::kNumber:
            value = std::to_string(field.m_number);
            break;
        case CFormField::EKind::kText:
            value = field.m_text;
            break;
        }
        // Values are written without a check, so text that FromFields rejects can end up in the
        // settings; Load deals with that.
        app.WriteProfileString(kSection, kEntries[i], value);
    }
}

// Checks run from top to bottom and stop at the first failure, so error names one problem at a
// time. On success error keeps what it held before.
std::optional<CConversionOptions> FromFields(const std::vector<CFormField>& fields, std::string& error)
{
    // Here error is left untouched, unlike in the failures below.
    if (fields.size() != kFieldCount)
        return std::nullopt;
    CConversionOptions options;
    options.m_voice = static_cast<CConversionOptions::EVoice>(fields[kVoice].m_number);
    const std::optional<std::uint16_t> channels = CConversionOptions::ParseChannels(fields[kChannels].m_text);
    if (!channels) {
        error = "Channels: from 1 to 16, such as 1,2,4-6.";
        return std::nullopt;
    }
    options.m_channels = *channels;
    // Channel n is bit n - 1, so channel 10 is bit 9. Channels "1,10" give 0x0201, and leaving out
    // the drums makes that 0x0001.
    if (fields[kNoDrums].m_number != 0)
        options.m_channels = static_cast<std::uint16_t>(options.m_channels & ~(1u << 9));
    // Has to follow the removal of the drums: channel 10 alone is a valid text but leaves an empty
    // mask once the box is ticked.
    if (options.m_channels == 0) {
        error = "Channels: these leave no channel to convert.";
        return std::nullopt;
    }
    options.m_transpose = fields[kTranspose].m_number;
    if (const std::string& range = fields[kRange].m_text; !range.empty()) {
        const std::optional<CConversionOptions::CKeyRange> keys = CConversionOptions::ParseRange(range);
        if (!keys) {
            error = "Range: LOW-HIGH, keys from 1 to 127 or note names (such as C4-C6 or 60-84).";
            return std::nullopt;
        }
        // Text that parses can still be unusable, and gets a message of its own. The keys are
        // narrowed to eight bits only after this test.
        if (!CConversionOptions::IsUsableRange(*keys)) {
            error = "Range: keys from 1 to 127, at least an octave apart (such as C4-C6 or 60-84).";
            return std::nullopt;
        }
        options.m_rangeLow = static_cast<std::uint8_t>(keys->m_low);
        options.m_rangeHigh = static_cast<std::uint8_t>(keys->m_high);
    }
    options.m_rearticulate = fields[kRearticulate].m_number != 0;
    options.m_type = static_cast<CConversionOptions::EEntryType>(fields[kType].m_number);
    options.m_progmem = fields[kProgmem].m_number != 0;
    options.m_loop = fields[kLoop].m_number != 0;
    // The number comes from the spelling in kSteps, so the list is the one place that defines the
    // steps: position 2 gives 0.5. The position must be from 0 to 3, as it is not checked here.
    options.m_step = std::strtof(kSteps[fields[kStep].m_number], nullptr);
    if (const std::string& grid = fields[kGridMs].m_text; !grid.empty()) {
        const std::optional<double> ms = CConversionOptions::ParsePositive(grid);
        // An empty text skips this block and leaves m_gridMs at its default.
        if (!ms || *ms < 0.001 || *ms > 60000) {
            error = "Time grid: milliseconds from 0.001 to 60000.";
            return std::nullopt;
        }
        options.m_gridMs = *ms;
    }
    // Position 1 in kChunkScans is "by-length".
    options.m_chunksByLength = fields[kChunks].m_number == 1;
    // The tempo is parsed just to reject bad text while the form is open; the value is dropped.
    if (const std::string& bpm = fields[kBpm].m_text; !bpm.empty() && !CConversionOptions::ParsePositive(bpm)) {
        error = "Tempo of Play: beats per minute above 0, such as 120.";
        return std::nullopt;
    }
    std::vector<std::uint16_t> tracks;
    // Parse returns a message when it fails and an empty string when it succeeds. The parsed
    // numbers are not kept.
    if (const std::string& list = fields[kTracks].m_text;
        !list.empty() && !CTrackSelection::Parse(list, tracks).empty()) {
        error = "Arrays Play sounds: array numbers, each once, such as 0,2.";
        return std::nullopt;
    }
    return options;
}

std::optional<double> LoadPlayBpm(CWinApp& app)
{
    return CConversionOptions::ParsePositive(app.GetProfileString(kSection, kEntries[kBpm], ""));
}

std::vector<std::uint16_t> LoadPlayTracks(CWinApp& app)
{
    std::vector<std::uint16_t> tracks;
    // clear() drops whatever Parse may have added before it failed, so a bad entry means all
    // arrays and not some part of the list.
    if (const std::string list = app.GetProfileString(kSection, kEntries[kTracks], ""); !list.empty())
        if (!CTrackSelection::Parse(list, tracks).empty())
            tracks.clear();
    return tracks;
}

// One entry that FromFields rejects, such as an unusable range, makes the whole result the
// defaults, the readable entries included. Unknown choices and an unreadable transpose do not
// cause this, since LoadFields has already replaced them.
CConversionOptions Load(CWinApp& app)
{
    std::string error;
    return FromFields(LoadFields(app), error).value_or(CConversionOptions{});
}

// The flag in the status says whether the fields are valid, not whether a size could be found: a
// missing or unreadable file still gives true. The fields are checked first, so their errors show
// even before any import.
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
    // The size comes from a real conversion with the options of the form. Options, observer and
    // file must be in place before ReadMidiFile runs, as the report learns of the arrays through
    // the observer. The converted text is discarded with the local object.
    CMidiConversion conversion;
    CConversionReport report;
    conversion.m_options = *options;
    conversion.m_observer = &report;
    conversion.m_midiFile.Attach(file.GetDescriptor());
    conversion.ReadMidiFile();
    conversion.m_midiFile.Close();
    const std::uint64_t bytes = report.TotalBytes();
    const std::size_t arrays = report.Arrays().size();
    // Reads, for example, "song.mid: 1 array, 1,234 bytes with these options."
    return {true, name + ": " + std::to_string(arrays) + (arrays == 1 ? " array, " : " arrays, ") +
                      WithThousands(bytes) + (bytes == 1 ? " byte" : " bytes") + " with these options."};
}

} // namespace ImportOptions
