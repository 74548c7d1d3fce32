// The page's way into the converter: tallisk-convert's conversion, report and
// check, bound to JavaScript with embind. Nothing here converts; it hands the
// bytes to the same classes the command-line converter uses and passes their
// results back as JavaScript values.

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/MidiConversion.h"
#include "convert/check/ConvertedText.h"
#include "convert/preview/TrackSelection.h"
#include "convert/report/ConversionReport.h"
#include "convert/report/FitSearch.h"
#include "convert/report/NoteLog.h"
#include "convert/report/ObserverPair.h"
#include "convert/report/ReportWriter.h"
#include "convert/report/SongHeader.h"
#include "options/CommandLine.h"
#include "options/ReportInputOf.h"

using emscripten::val;

namespace
{
// The piano roll's note starts are kept up to this many; the report counts
// every one regardless.
constexpr std::size_t kMaxRollNotes = 1u << 19;
// What became of a note start, for the roll.
enum : std::uint8_t {
    kLost = 1,     // in no entry
    kCutShort = 2, // the next note start cut it short while it was held
    kCutsHeld = 4, // it cut a held key short
};

// A JavaScript copy of `count` values at `data`, as a typed array of T.
template <typename T>
val TypedArray(const T* data, std::size_t count)
{
    return val::global(std::is_same_v<T, float>           ? "Float32Array"
                       : std::is_same_v<T, std::int8_t>   ? "Int8Array"
                       : std::is_same_v<T, std::uint16_t> ? "Uint16Array"
                                                          : "Uint8Array")
        .new_(emscripten::typed_memory_view(count, data));
}

std::vector<unsigned char> BytesOf(const val& array)
{
    std::vector<unsigned char> bytes(array["length"].as<std::size_t>());
    val(emscripten::typed_memory_view(bytes.size(), bytes.data())).call<void>("set", array);
    return bytes;
}

// The options object as tallisk-convert's arguments: {bpm: 90} is --bpm=90,
// {name: true} is --name; false, null and undefined leave an option out.
// The bytes stand where the command line names its input, as standard input.
std::string ReadOptions(const val& options, CConvertOptions& parsed)
{
    std::vector<std::string> args;
    bool preview = false;
    if (options.typeOf().as<std::string>() == "object" && !options.isNull()) {
        const val keys = val::global("Object").call<val>("keys", options);
        const auto count = keys["length"].as<std::size_t>();
        for (std::size_t i = 0; i < count; ++i) {
            const auto key = keys[i].as<std::string>();
            const val value = options[key];
            // These choose where results go, which the caller decides here;
            // the caller names the arrays with prefix, not after a file.
            for (const char* fixed :
                 {"output", "wav", "report", "check", "us-per-entry", "prefix-from-name", "help", "version"})
                if (key == fixed)
                    return "option --" + key + " has no meaning here";
            if (value.isNull() || value.isUndefined() || value.isFalse())
                continue;
            if (value.isTrue())
                args.push_back("--" + key);
            else
                args.push_back("--" + key + "=" + val::global("String")(value).as<std::string>());
            preview = preview || key == "bpm" || key == "track" || key == "tracks" || key == "wav-loops";
        }
    } else if (!options.isUndefined()) {
        return "the options must be an object";
    }
    // The preview's options need --wav; here the preview is the Play button.
    if (preview)
        args.push_back("--wav=-");
    args.push_back("-");
    return CCommandLine::Parse(args, parsed);
}

std::string Plural(std::uint64_t n, const char* one)
{
    return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

// The arrays' keys and loops, for the preview and the roll.
val ArraysOf(const CConversionReport& report)
{
    val arrays = val::array();
    for (const auto& a : report.Arrays()) {
        val array = val::object();
        array.set("number", a.m_number);
        array.set("keys", TypedArray(a.m_keys.data(), a.m_keys.size()));
        if (a.m_loop) {
            val loop = val::array();
            loop.call<void>("push", a.m_loop->first);
            loop.call<void>("push", a.m_loop->second);
            array.set("loop", loop);
        }
        arrays.call<void>("push", array);
    }
    return arrays;
}

// Every note start of the note log with its beats, key, fate and array, for
// the roll.
val RollOf(const CNoteLog& log)
{
    std::vector<float> beats, ends;
    std::vector<std::int8_t> keys;
    std::vector<std::uint8_t> kinds;
    std::vector<std::uint16_t> numbers;
    bool cut = false;
    for (const CNoteLog::CTrack& track : log.Tracks())
        for (std::size_t i = 0; i < track.m_notes.size(); ++i) {
            if (beats.size() == kMaxRollNotes) {
                cut = true;
                break;
            }
            const CNoteLog::CNote& n = track.m_notes[i];
            beats.push_back(n.m_start);
            ends.push_back(n.m_end);
            keys.push_back(static_cast<std::int8_t>(n.m_key));
            kinds.push_back(static_cast<std::uint8_t>((n.m_heard ? 0 : kLost) | (n.m_cutShort ? kCutShort : 0) |
                                                      (i > 0 && track.m_notes[i - 1].m_cutShort ? kCutsHeld : 0)));
            numbers.push_back(track.m_number);
        }
    val roll = val::object();
    roll.set("beat", TypedArray(beats.data(), beats.size()));
    roll.set("endBeat", TypedArray(ends.data(), ends.size()));
    roll.set("key", TypedArray(keys.data(), keys.size()));
    roll.set("kind", TypedArray(kinds.data(), kinds.size()));
    roll.set("array", TypedArray(numbers.data(), numbers.size()));
    roll.set("cut", cut);
    return roll;
}

// The positions in the text's order of the arrays that --track or --tracks
// asks Play to sound, in the order asked; sets `error` ("no array TrackN to
// play") where the text lacks one. Every array when neither is given.
val PlayedOf(const CConversionReport& report, const CConvertOptions& parsed, std::string& error)
{
    std::vector<std::uint16_t> numbers;
    for (const auto& a : report.Arrays())
        numbers.push_back(a.m_number);
    std::vector<std::uint16_t> wanted = parsed.m_tracks;
    if (parsed.m_track)
        wanted.push_back(*parsed.m_track);
    std::vector<std::size_t> chosen;
    if (wanted.empty())
        for (std::size_t i = 0; i < numbers.size(); ++i)
            chosen.push_back(i);
    else
        error = CTrackSelection::Choose(numbers, wanted, chosen);
    val played = val::array();
    for (const std::size_t i : chosen)
        played.call<void>("push", static_cast<double>(i));
    return played;
}

// What tallisk-convert warns on standard error when the text limit left
// track chunks out, or the chunk scan passed over track tags.
void SetWarnings(val& result, const CMidiConversion& conversion)
{
    if (conversion.TextLimitStop().Warns())
        result.set("textLimitWarning", conversion.TextLimitStop().Warning());
    if (const std::string passed = conversion.InputEnd().PassedOverWarning(); !passed.empty())
        result.set("passedOverWarning", passed);
}

// What `tallisk-convert --header NAME.h` writes beside the text of a file
// named `name`.
std::string HeaderOf(const CConversionReport& report, const CConvertOptions& parsed, const CConversionOptions& used,
                     const std::string& name)
{
    CSongHeader::CInput header;
    header.m_song = name;
    header.m_headerName = parsed.m_header;
    header.m_usPerEntry = MicrosecondsPerEntry(report, parsed.m_bpm, used);
    return CSongHeader::Text(report, used, header);
}

// Converts `bytes` as `tallisk-convert [options] -` with --report=json does,
// and returns {text, reportJson, arrays, roll, secondsPerEntry, usPerEntry,
// beatsPerEntry, played: the arrays Play sounds} and {textLimitWarning,
// passedOverWarning, playError} where there are any, with {header}
// for the option header, or {error} for
// options that tallisk-convert refuses. `name` stands for the input in the report.
val Convert(const val& bytes, const val& options, const std::string& name)
{
    val result = val::object();
    CConvertOptions parsed;
    if (const std::string error = ReadOptions(options, parsed); !error.empty()) {
        result.set("error", error);
        return result;
    }

    const std::vector<unsigned char> input = BytesOf(bytes);
    CMidiConversion conversion;
    auto report = std::make_unique<CConversionReport>();
    auto notes = std::make_unique<CNoteLog>();
    // One conversion, with its own report and note log.
    const auto convert = [&](const CFitTry& attempt) {
        report = std::make_unique<CConversionReport>();
        report->KeepEntries();
        notes = std::make_unique<CNoteLog>();
        notes->m_step = attempt.m_options.m_gridMs ? CNoteLog::kGridStep : attempt.m_options.m_step;
        CObserverPair both(*report, *notes);
        conversion.m_text.clear();
        conversion.m_options = attempt.m_options;
        conversion.m_trimTrailingSilence = attempt.m_trim;
        conversion.m_maxEntries = attempt.m_maxEntries;
        conversion.m_observer = &both;
        conversion.m_midiFile.OpenMemory(input.data(), input.size());
        conversion.ReadMidiFile();
        conversion.m_midiFile.Close();
        conversion.m_observer = nullptr;
        return 0;
    };
    CFitTry chosen;
    chosen.m_options = parsed.m_conversion;
    convert(chosen);
    std::optional<CFitCost> fit;
    if (parsed.m_conversion.m_fitBytes)
        FitWithin(*parsed.m_conversion.m_fitBytes, parsed.m_conversion, parsed.m_bpm, chosen, report, convert,
                  fit.emplace());
    const CConversionOptions& used = chosen.m_options;
    // Where nothing fits, tallisk-convert writes no text.
    const bool unfit = fit && !fit->m_fits;
    const std::string_view text = unfit ? std::string_view() : std::string_view(conversion.m_text);
    if (unfit)
        result.set("fitMessage", "the arrays cannot fit in " + Plural(fit->m_bytes, "byte") +
                                     ": even one entry for each of the " + std::to_string(report->Arrays().size()) +
                                     " arrays takes " + Plural(report->Arrays().size(), "byte"));

    const CReportInput reportInput = ReportInputOf(name, conversion, parsed.m_budget, parsed.m_conversion, used, fit);
    result.set("text", TypedArray(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
    result.set("reportJson", CReportWriter::Json(*report, reportInput));
    result.set("secondsPerEntry", SecondsPerEntry(*report, parsed.m_bpm, used));
    result.set("usPerEntry", MicrosecondsPerEntry(*report, parsed.m_bpm, used));
    result.set("beatsPerEntry", used.m_gridMs ? 0.0 : static_cast<double>(used.m_step));

    result.set("arrays", ArraysOf(*report));
    result.set("roll", RollOf(*notes));
    SetWarnings(result, conversion);
    std::string playError;
    result.set("played", PlayedOf(*report, parsed, playError));
    if (!playError.empty())
        result.set("playError", playError);
    if (!parsed.m_header.empty() && !unfit)
        result.set("header", HeaderOf(*report, parsed, used, name));
    return result;
}

// Checks a converted text as `tallisk-convert --check` does: {complete,
// stopLine, arrays, problemCount, problems: [{line, message}]}, the problems
// listed up to CConvertedText::kMaxListedProblems.
val Check(const val& bytes)
{
    const std::vector<unsigned char> input = BytesOf(bytes);
    CConvertedText text;
    const bool complete = text.Check(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
    val problems = val::array();
    for (const auto& p : text.Problems()) {
        val problem = val::object();
        problem.set("line", static_cast<double>(p.m_line));
        problem.set("message", p.m_message);
        problems.call<void>("push", problem);
    }
    val result = val::object();
    result.set("complete", complete);
    result.set("stopLine", static_cast<double>(text.StopLine()));
    result.set("arrays", static_cast<double>(text.ArrayCount()));
    result.set("problemCount", static_cast<double>(text.ProblemCount()));
    result.set("problems", problems);
    return result;
}
} // namespace

EMSCRIPTEN_BINDINGS(tallisk)
{
    emscripten::function("convert", &Convert);
    emscripten::function("check", &Check);
}
