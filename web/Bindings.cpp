// The page's way into the converter: tallisk-convert's conversion, report and
// check, bound to JavaScript with embind. Nothing here converts; it hands the
// bytes to the same classes the command-line converter uses and passes their
// results back as JavaScript values.

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"
#include "convert/MidiConversion.h"
#include "convert/check/ConvertedText.h"
#include "convert/report/ConversionReport.h"
#include "convert/report/ReportWriter.h"

using emscripten::val;

namespace
{
// The piano roll's note starts are kept up to this many; the report counts
// every one regardless.
constexpr std::size_t kMaxRollNotes = 1u << 19;

// The report, and beside it every note start for the piano roll, with what
// became of it. A note start counts as in an entry exactly as the report
// counts it: when it took the next grid step itself, or when a catch-up
// sampled it before the next note event of its track.
class CPageObserver final : public CConversionReport
{
public:
    enum : std::uint8_t {
        kLost = 1,     // in no entry
        kCutShort = 2, // the next note start cut it short while it was held
        kCutsHeld = 4, // it cut a held key short
    };
    struct CRollNote
    {
        float m_beat;
        float m_endBeat;
        std::int8_t m_key;
        std::uint8_t m_kind;
        std::uint16_t m_array;
    };

    void OnTrackStart(std::uint32_t chunkIndex) override
    {
        CConversionReport::OnTrackStart(chunkIndex);
        m_trackFirst = m_notes.size();
        m_entriesSinceNoteEvent = 0;
        m_held = kNone;
        m_lastBeat = 0;
    }
    void OnEntry(int key) override
    {
        CConversionReport::OnEntry(key);
        ++m_entriesSinceNoteEvent;
    }
    void OnNoteStart(std::uint64_t tick, float beat, int key, int heldBefore, bool tookStep) override
    {
        CConversionReport::OnNoteStart(tick, beat, key, heldBefore, tookStep);
        const std::uint32_t catchUp = m_entriesSinceNoteEvent - (tookStep && m_entriesSinceNoteEvent > 0 ? 1 : 0);
        Release(beat, catchUp > 0, heldBefore != 0);
        m_lastBeat = beat;
        if (m_notes.size() >= kMaxRollNotes) {
            m_rollCut = true;
            return;
        }
        m_held = m_notes.size();
        m_heldHeard = tookStep;
        m_notes.push_back(
            {beat, beat, static_cast<std::int8_t>(key), static_cast<std::uint8_t>(heldBefore != 0 ? kCutsHeld : 0), 0});
    }
    void OnNoteEnd(std::uint64_t tick, float beat, int key) override
    {
        CConversionReport::OnNoteEnd(tick, beat, key);
        Release(beat, m_entriesSinceNoteEvent > 0, false);
        m_lastBeat = beat;
    }
    void OnTrackFinished(bool wroteArray, std::uint16_t arrayNumber, std::uint32_t entries) override
    {
        CConversionReport::OnTrackFinished(wroteArray, arrayNumber, entries);
        // A note still held at the end sounds to the end of its array.
        Release(std::max(m_lastBeat, static_cast<float>(entries) * 0.25f), false, false);
        if (!wroteArray) {
            m_notes.resize(m_trackFirst);
            return;
        }
        for (std::size_t i = m_trackFirst; i < m_notes.size(); ++i)
            m_notes[i].m_array = arrayNumber;
    }

    const std::vector<CRollNote>& Notes() const { return m_notes; }
    bool RollCut() const { return m_rollCut; }

private:
    static constexpr std::size_t kNone = SIZE_MAX;

    // The held note stops sounding at `beat`; heard tells whether entries
    // sampled it since the last note event.
    void Release(float beat, bool heard, bool cut)
    {
        m_entriesSinceNoteEvent = 0;
        if (m_held == kNone)
            return;
        CRollNote& note = m_notes[m_held];
        note.m_endBeat = beat;
        if (!(m_heldHeard || heard))
            note.m_kind |= kLost;
        if (cut)
            note.m_kind |= kCutShort;
        m_held = kNone;
    }

    std::vector<CRollNote> m_notes;
    std::size_t m_trackFirst = 0;
    std::size_t m_held = kNone;
    bool m_heldHeard = false;
    bool m_rollCut = false;
    std::uint32_t m_entriesSinceNoteEvent = 0;
    float m_lastBeat = 0;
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
            // These choose where results go, which the caller decides here.
            for (const char* fixed : {"output", "wav", "report", "check", "us-per-entry", "help", "version"})
                if (key == fixed)
                    return "option --" + key + " has no meaning here";
            if (value.isNull() || value.isUndefined() || value.isFalse())
                continue;
            if (value.isTrue())
                args.push_back("--" + key);
            else
                args.push_back("--" + key + "=" + val::global("String")(value).as<std::string>());
            preview = preview || key == "bpm" || key == "track";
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

// Converts `bytes` as `tallisk-convert [options] -` with --report=json does,
// and returns {text, reportJson, arrays, roll}, or {error} for options that
// tallisk-convert refuses. `name` stands for the input in the report.
val Convert(const val& bytes, const val& options, const std::string& name)
{
    val result = val::object();
    CConvertOptions parsed;
    if (const std::string error = ReadOptions(options, parsed); !error.empty()) {
        result.set("error", error);
        return result;
    }

    std::vector<unsigned char> input = BytesOf(bytes);
    CPageObserver report;
    report.KeepEntries();
    CMidiConversion conversion;
    conversion.m_observer = &report;
    conversion.m_midiFile.OpenMemory(input.data(), input.size());
    conversion.ReadMidiFile();
    conversion.m_midiFile.Close();
    conversion.m_observer = nullptr;
    const std::string& text = conversion.m_text;

    result.set("text", TypedArray(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
    result.set("reportJson", CReportWriter::Json(report, {name, text.size(), parsed.m_budget}));
    result.set("secondsPerEntry",
               parsed.m_bpm ? 60.0 / *parsed.m_bpm / 4.0 : static_cast<double>(report.Tempo()) / 4e6);

    val arrays = val::array();
    for (const auto& a : report.Arrays()) {
        val array = val::object();
        array.set("number", a.m_number);
        array.set("keys", TypedArray(a.m_keys.data(), a.m_keys.size()));
        arrays.call<void>("push", array);
    }
    result.set("arrays", arrays);

    const auto& notes = report.Notes();
    std::vector<float> beats, ends;
    std::vector<std::int8_t> keys;
    std::vector<std::uint8_t> kinds;
    std::vector<std::uint16_t> numbers;
    for (const auto& n : notes) {
        beats.push_back(n.m_beat);
        ends.push_back(n.m_endBeat);
        keys.push_back(n.m_key);
        kinds.push_back(n.m_kind);
        numbers.push_back(n.m_array);
    }
    val roll = val::object();
    roll.set("beat", TypedArray(beats.data(), beats.size()));
    roll.set("endBeat", TypedArray(ends.data(), ends.size()));
    roll.set("key", TypedArray(keys.data(), keys.size()));
    roll.set("kind", TypedArray(kinds.data(), kinds.size()));
    roll.set("array", TypedArray(numbers.data(), numbers.size()));
    roll.set("cut", report.RollCut());
    result.set("roll", roll);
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
