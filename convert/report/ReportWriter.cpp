/*
 * Turns a finished conversion report and its CReportInput into a text report, a JSON report or a
 * one-line budget warning. Text and Json walk the same data in much the same order and leave the
 * parts to helpers that return strings, so a new figure usually needs a place in both. Nothing is
 * converted here; only small derived values, such as the entry time and the tempo drift, are
 * worked out on the way. Several JSON helpers return an object that is still open, and Json writes
 * the closing brace.
 */
#include "convert/report/ReportWriter.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "convert/report/FitSearch.h"
#include "convert/report/ShownName.h"

namespace
{
// The result is cut at 255 characters, so this serves short pieces built from numbers; file names,
// option values and the drift warning are joined as strings instead. The attribute lets the
// compiler check the arguments against the format.
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// A file whose division is 0 has no beats: its notes' beats are not numbers.
std::string Beat(float beat)
{
    if (!std::isfinite(beat))
        return "unknown";
    return Format("%g", static_cast<double>(beat));
}

std::string Plural(std::uint64_t n, const char* one, const char* many)
{
    // Only exactly 1 takes the singular, so 0 reads "0 bytes".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Key(int key)
{
    // A key outside 0 to 127 has no name and is shown by its number alone: "key 60 (C4)", but "key
    // 200".
    const std::string name = CReportWriter::KeyName(key);
    return "key " + std::to_string(key) + (name.empty() ? "" : " (" + name + ")");
}

// Exact for the quarter beat: 1000 / 0.25 is 4000.
double MillisecondsPerEntry(std::uint32_t tempo, const CReportInput& input)
{
    // At 500000 us per quarter and 0.25 beat per entry this is 500000 / 4000, or 125 ms.
    return input.m_gridMs ? *input.m_gridMs : tempo / (1000.0 / input.m_beatsPerEntry);
}

std::string FitText(const CFitCost& fit)
{
    std::string out = "fit: " + Plural(fit.m_bytes, "byte", "bytes") + ": ";
    // Without a fit the costs mean nothing, so the line ends here.
    if (!fit.m_fits)
        return out + "not even one entry per array fits\n";
    // Each cost brings its own leading ", ", so that any of them may come first.
    std::string cost;
    if (fit.m_trimmedSilence)
        cost += ", trailing silence trimmed";
    // m_msPerEntry is 0 on a beat grid, which makes it the sign of which unit the step has.
    if (fit.m_coarser)
        cost += fit.m_msPerEntry > 0 ? Format(", coarser steps of %g ms", fit.m_msPerEntry)
                                     : Format(", coarser steps of %g beat", fit.m_beatsPerEntry);
    if (fit.m_secondsCut > 0)
        cost += Format(", %g seconds cut from the end", fit.m_secondsCut);
    // Dropping two characters removes the first separator. Trimmed silence and steps of 0.5 beat
    // give "trailing silence trimmed, coarser steps of 0.5 beat"; no cost at all means that the
    // conversion fitted as it was asked for.
    out += cost.empty() ? "fits as asked" : cost.substr(2);
    out += "; " + Plural(fit.m_noteStartsLost, "note start", "note starts") + " lost\n";
    return out;
}

std::string JsonNumber(double value)
{
    // JSON has no way to write infinity or NaN, and a beat is not finite when the division is 0.
    if (!std::isfinite(value))
        return "null";
    // Nine significant digits are enough to tell any two float values apart.
    return Format("%.9g", value);
}

std::string JsonNotes(std::uint32_t count, const std::vector<CConversionReport::CNote>& notes, bool withCutKey)
{
    // The count covers all such notes while the list may hold only the first of them, so a reader
    // must not take the list's length for the count.
    std::string out = "{\"count\": " + std::to_string(count) + ", \"first\": [";
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const auto& n = notes[i];
        out += (i ? ", " : "");
        out += "{\"tick\": " + std::to_string(n.m_tick) + ", \"beat\": " + JsonNumber(n.m_beat) +
               ", \"key\": " + std::to_string(n.m_key);
        // Only a note start that cut another has a second key to name; for lost notes the member
        // is left out.
        if (withCutKey)
            out += ", \"cut_key\": " + std::to_string(n.m_cutKey);
        out += "}";
    }
    return out + "]}";
}

std::string FitJson(const CFitCost& fit)
{
    // The two step members exclude each other: above 0 ms the beats are null, otherwise the
    // milliseconds are.
    return "{\"bytes\": " + std::to_string(fit.m_bytes) + ", \"fits\": " + (fit.m_fits ? "true" : "false") +
           ", \"trimmed_silence\": " + (fit.m_trimmedSilence ? "true" : "false") +
           ", \"coarser\": " + (fit.m_coarser ? "true" : "false") +
           ", \"beats_per_entry\": " + (fit.m_msPerEntry > 0 ? "null" : JsonNumber(fit.m_beatsPerEntry)) +
           ", \"ms_per_entry\": " + (fit.m_msPerEntry > 0 ? JsonNumber(fit.m_msPerEntry) : "null") +
           ", \"note_starts_lost\": " + std::to_string(fit.m_noteStartsLost) +
           ", \"seconds_cut\": " + JsonNumber(fit.m_secondsCut) + "}";
}
} // namespace

std::string CReportWriter::KeyName(int key)
{
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Callers take the empty string as "no name"; the check also keeps the index below from going
    // negative.
    if (key < 0 || key > 127)
        return {};
    // Octaves are numbered so that key 60 is C4: 60 % 12 is 0 and 60 / 12 - 1 is 4. Key 0 is
    // therefore C-1.
    return names[key % 12] + std::to_string(key / 12 - 1);
}

std::string CReportWriter::BudgetWarning(const CConversionReport& report, std::uint64_t budget, const std::string& file)
{
    const std::uint64_t total = report.TotalBytes();
    // Call this only when the total is over the budget: the difference is unsigned and would wrap
    // below zero. A total of 1200 against 1000 reads "200 over".
    return "tallisk-convert: " + (file.empty() ? std::string() : file + ": ") + "warning: the arrays take " +
           Plural(total, "byte", "bytes") + ", " + std::to_string(total - budget) + " over the budget of " +
           Plural(budget, "byte", "bytes") + "\n";
}

namespace
{
// The prefix of the arrays' names (--prefix), empty for none.
std::string ArrayPrefix(const CReportInput& input)
{
    for (const auto& o : input.m_options)
        if (o.m_option == "--prefix")
            return o.m_value;
    return {};
}

bool Given(const CReportInput& input, const char* option)
{
    // The option's presence is what counts, whatever its value, so an empty value is still given.
    for (const auto& o : input.m_options)
        if (o.m_option == option)
            return true;
    return false;
}

// What the note rules did, as lines of the text report.
std::string RuleLines(const CConversionReport& report, const CReportInput& input)
{
    std::string out;
    // Each line depends on its option and not on its count, so that a rule that was asked for but
    // changed nothing still reports 0.
    if (Given(input, "--voice"))
        out += "voice: " + Plural(report.PassedOver(), "note start", "note starts") + " passed over\n";
    // Both options share one count, so giving both still makes one line.
    if (Given(input, "--range") || Given(input, "--transpose"))
        out += "keys moved by octaves: " + std::to_string(report.KeysMoved()) + "\n";
    if (Given(input, "--rearticulate"))
        out += "rearticulated: " + Plural(report.Rearticulated(), "entry", "entries") +
               " silenced before a repeated note\n";
    return out;
}

} // namespace

namespace
{
// The text report's line of the tempo.
std::string TempoLine(const CConversionReport& report, const CReportInput& input)
{
    std::string out;
    const std::uint32_t tempo = report.Tempo();
    out += "tempo: " + std::to_string(tempo) + " us per quarter";
    // A tempo of 0 would divide by zero; 500000 us per quarter gives 120 beats per minute.
    if (tempo > 0)
        out += Format(" (%g beats per minute)", 60e6 / tempo);
    out += report.FirstTempo() ? "" : ", the default: the file sets none";
    out += Format(", %g ms per entry", MillisecondsPerEntry(tempo, input));
    out += input.m_gridMs ? " following every tempo change; " : "; ";
    out += Plural(report.TempoChanges(), "tempo change follows", "tempo changes follow") + "\n";
    // On a grid in milliseconds TempoDrift returns nothing, so this warning never follows the
    // words "following every tempo change".
    if (const auto drift = TempoDrift(report, input.m_beatsPerEntry, input.m_gridMs))
        out += "tempo warning: " + TempoDriftText(*drift) + "\n";

    return out;
}

// The text report's lines of one array.
std::string ArrayLines(const CConversionReport::CArray& a, const CReportInput& input)
{
    std::string out;
    // The entry count is printed as the size too, because an entry takes one byte.
    out += ArrayPrefix(input) + "Track" + std::to_string(a.m_number) + " (track chunk " +
           std::to_string(a.m_trackChunk) + "): " + Plural(a.m_entries, "entry", "entries") + ", " +
           Plural(a.m_entries, "byte", "bytes") + "\n";
    // No key range means that no entry carries a key.
    out += a.m_keyRange ? "  keys: " + Key(a.m_keyRange->first) + " to " + Key(a.m_keyRange->second) + "\n"
                        : std::string("  keys: none, silent throughout\n");
    out += "  note starts: " + std::to_string(a.m_noteStarts) +
           ", in an entry: " + std::to_string(a.m_noteStartsHeard) + "\n";
    out += "  lost to the grid: " + std::to_string(a.m_lostCount) + "\n";
    for (const auto& n : a.m_lost)
        out += "    " + Key(n.m_key) + " at tick " + std::to_string(n.m_tick) + " (beat " + Beat(n.m_beat) + ")\n";
    // The list may stop before the count does: with 12 lost notes and 10 listed, the line reads
    // "and 2 more".
    if (a.m_lostCount > a.m_lost.size())
        out += "    and " + std::to_string(a.m_lostCount - a.m_lost.size()) + " more\n";
    out += "  cut short a held key: " + std::to_string(a.m_cutCount) + "\n";
    for (const auto& n : a.m_cut)
        out += "    " + Key(n.m_key) + " at tick " + std::to_string(n.m_tick) + " (beat " + Beat(n.m_beat) + ") cut " +
               Key(n.m_cutKey) + "\n";
    if (a.m_cutCount > a.m_cut.size())
        out += "    and " + std::to_string(a.m_cutCount - a.m_cut.size()) + " more\n";
    // A loop is worded in two ways. Without m_loopCutShortOf the array repeats the song's whole
    // loop; with it, the array ended first, and the value is the entry where the song's loop ends.
    if (a.m_loop && !a.m_loopCutShortOf)
        out += "  loop: entries " + std::to_string(a.m_loop->first) + " to " + std::to_string(a.m_loop->second) +
               " repeat, the song's loop (the same entries in every array that reaches them)\n";
    else if (a.m_loop)
        out += "  loop: entries " + std::to_string(a.m_loop->first) + " to " + std::to_string(a.m_loop->second) +
               " repeat, cut short at the array's end: the song's loop ends at entry " +
               std::to_string(*a.m_loopCutShortOf) + ", so this voice falls out of step on every repeat\n";
    return out;
}

// The text report's line of the text limit.
std::string TextLimitLine(const CConversionReport& report, const CReportInput& input)
{
    std::string out;
    if (!report.TextLimitReached())
        out += "text limit: not reached (" + std::to_string(input.m_textLength) + " characters)\n";
    else {
        out += "text limit: reached at " + std::to_string(input.m_textLength) + " characters";
        // The chunk where the conversion stopped is named apart from those left out, since part of
        // it was read.
        if (report.CutTrackChunk())
            out += "; track chunk " + std::to_string(*report.CutTrackChunk()) +
                   ", where it stopped, was not read to its end";
        // Without a header nobody knows how many chunks were announced, so an empty list cannot be
        // worded as "none was left out". For several chunks only the first and last numbers are
        // printed, which relies on the list being in order and without gaps.
        const auto leftOut = report.TrackChunksLeftOut();
        if (leftOut.empty())
            out += report.Headers().empty() ? "; any later track chunks were left out"
                                            : "; no track chunk the header announces was left out";
        else if (leftOut.size() == 1)
            out += "; track chunk " + std::to_string(leftOut.front()) + " was left out";
        else
            out += "; track chunks " + std::to_string(leftOut.front()) + " to " + std::to_string(leftOut.back()) +
                   " were left out";
        out += "\n";
    }
    return out;
}
} // namespace

std::string CReportWriter::Text(const CConversionReport& report, const CReportInput& input)
{
    std::string out = "Report on " + ShownName(input.m_file) + "\n";
    if (!input.m_options.empty()) {
        out += "options:";
        for (const auto& o : input.m_options)
            out += " " + o.m_option + (o.m_value.empty() ? "" : " " + o.m_value);
        // Every rule line needs a given option, so without options there is nothing for RuleLines
        // to say.
        out += "\n" + RuleLines(report, input);
    }
    if (report.Headers().empty())
        out += "header: none\n";
    // Every header met is printed, though TempoDrift takes its division from the first alone.
    for (const auto& h : report.Headers())
        out += "header: format " + std::to_string(h.m_format) + ", " + Plural(h.m_tracks, "track", "tracks") +
               ", division " + std::to_string(h.m_division) + "\n";

    out += TempoLine(report, input);
    for (const auto& a : report.Arrays())
        out += ArrayLines(a, input);
    out += TextLimitLine(report, input);
    out += "arrays: " + std::to_string(report.Arrays().size()) + " of " +
           Plural(report.TrackChunks(), "track chunk", "track chunks") + ", " +
           Plural(report.TotalBytes(), "byte", "bytes") + " in all";
    // Arrays that take exactly the budget are within it; one byte more marks it as exceeded.
    if (input.m_budget)
        out += ", budget " + Plural(*input.m_budget, "byte", "bytes") +
               (report.TotalBytes() > *input.m_budget ? " EXCEEDED" : "");
    out += "\n";
    if (input.m_fit)
        out += FitText(*input.m_fit);
    // Only an input cut short or without MIDI data adds a line.
    const CInputEnd& end = input.m_inputEnd;
    // This case comes first: with no chunk found there is no count worth giving, and the line
    // about where the input ends is skipped.
    if (end.m_chunksFound == 0)
        out += "input: no MIDI header or track chunk found\n";
    else if (end.m_endedInside != CInputEnd::EChunk::kNone)
        out +=
            "input: " + Plural(end.m_chunksFound, "chunk", "chunks") + " found; the input ends " + end.Where() + "\n";
    if (end.m_trackTagsPassedOver > 0)
        out += "chunk scan: " + end.PassedOverWarning() + "\n";
    return out;
}

namespace
{
// The JSON report's object of one array.
std::string ArrayJson(const CConversionReport::CArray& a, const CReportInput& input)
{
    std::string out;
    // The name is put together as in the text report, so an array can be matched between the two.
    // Entries and bytes hold the same number, at one byte per entry.
    out += "{\"name\": \"" + ArrayPrefix(input) + "Track" + std::to_string(a.m_number) +
           "\", \"track_chunk\": " + std::to_string(a.m_trackChunk) +
           ", \"note_starts\": " + std::to_string(a.m_noteStarts) +
           ", \"note_starts_in_entries\": " + std::to_string(a.m_noteStartsHeard) +
           ",\n     \"lost\": " + JsonNotes(a.m_lostCount, a.m_lost, false) +
           ",\n     \"cut\": " + JsonNotes(a.m_cutCount, a.m_cut, true) +
           ",\n     \"entries\": " + std::to_string(a.m_entries) + ", \"bytes\": " + std::to_string(a.m_entries) +
           ", \"keys\": " +
           (a.m_keyRange ? "{\"lowest\": " + std::to_string(a.m_keyRange->first) +
                               ", \"highest\": " + std::to_string(a.m_keyRange->second) + "}"
                         : std::string("null"));
    // "song" is true when the array repeats the song's whole loop. When the array's end cut it
    // short, "song" is false and "songEnd" gives the entry where the song's loop ends.
    if (a.m_loop)
        out += ", \"loop\": {\"start\": " + std::to_string(a.m_loop->first) +
               ", \"end\": " + std::to_string(a.m_loop->second) +
               (a.m_loopCutShortOf ? ", \"song\": false, \"songEnd\": " + std::to_string(*a.m_loopCutShortOf)
                                   : std::string(", \"song\": true")) +
               "}";
    out += "}";
    return out;
}

// The JSON report's members of the text limit, up to its closing brace.
std::string TextLimitJson(const CConversionReport& report, const CReportInput& input)
{
    std::string out;
    out += "  \"text_limit\": {\"reached\": " + std::string(report.TextLimitReached() ? "true" : "false") +
           ", \"text_length\": " + std::to_string(input.m_textLength) + ", \"stopped_in_track_chunk\": " +
           (report.CutTrackChunk() ? std::to_string(*report.CutTrackChunk()) : "null") +
           ", \"track_chunks_left_out\": ";
    // Null says that the chunks left out are unknown, as no header announced a number; an empty
    // list says that none was.
    if (report.TextLimitReached() && report.Headers().empty())
        out += "null";
    else {
        // Up to 65,535 numbers: each written in place, without a string of its own.
        out += "[";
        const auto leftOut = report.TrackChunksLeftOut();
        for (std::size_t i = 0; i < leftOut.size(); ++i) {
            // The separator stands ready in front and the digits go after it, in the ten
            // characters that remain. The first number is appended from its digits on and later
            // ones from the separator, so 7 and 8 come out as "7, 8". The end pointer marks the
            // length, because to_chars writes no terminating zero.
            char number[12] = {',', ' '};
            const auto end = std::to_chars(number + 2, number + sizeof number, leftOut[i]).ptr;
            out.append(i ? number : number + 2, end);
        }
        out += "]";
    }
    return out;
}

// The JSON report's member of how the input ended, up to its closing brace.
std::string InputJson(const CReportInput& input)
{
    std::string out;
    const CInputEnd& end = input.m_inputEnd;
    // Starts with the comma that parts it from the member before, as Json may or may not have
    // written a budget or a fit.
    out += ",\n  \"input\": {\"chunks_found\": " + std::to_string(end.m_chunksFound) + ", \"ended_inside\": ";
    if (end.m_endedInside == CInputEnd::EChunk::kNone)
        out += "null";
    else {
        // An offset or count below 0 is not known and becomes null, as does the length when
        // LengthKnown denies it.
        out += std::string("{\"chunk\": \"") + end.ChunkName() +
               "\", \"offset\": " + (end.m_chunkOffset >= 0 ? std::to_string(end.m_chunkOffset) : "null") +
               ", \"length\": " + (end.LengthKnown() ? std::to_string(end.m_chunkLength) : "null") +
               ", \"in_length_field\": " + (end.m_inLength ? "true" : "false") +
               ", \"bytes_into\": " + (end.m_bytesInto >= 0 ? std::to_string(end.m_bytesInto) : "null") + "}";
    }
    // Only a scan that passed over an MTrk tag adds its members.
    if (end.m_trackTagsPassedOver > 0)
        out += ", \"track_tags_passed_over\": " + std::to_string(end.m_trackTagsPassedOver) +
               ", \"first_passed_over_at\": " +
               (end.m_firstPassedOver >= 0 ? std::to_string(end.m_firstPassedOver) : "null");
    return out;
}
} // namespace

std::string CReportWriter::Json(const CConversionReport& report, const CReportInput& input)
{
    std::string out = "{\n  \"file\": " + JsonString(input.m_file) + ",\n";
    // Without options both "options" and "note_rules" are missing from the object, so a reader has
    // to allow for that.
    if (!input.m_options.empty()) {
        out += "  \"options\": [";
        for (std::size_t i = 0; i < input.m_options.size(); ++i)
            out += (i ? ", " : "") + std::string("{\"option\": ") + JsonString(input.m_options[i].m_option) +
                   ", \"value\": " + JsonString(input.m_options[i].m_value) + "}";
        out += "],\n  \"note_rules\": {\"passed_over\": " + std::to_string(report.PassedOver()) +
               ", \"keys_moved\": " + std::to_string(report.KeysMoved()) +
               ", \"rearticulated\": " + std::to_string(report.Rearticulated()) + "},\n";
    }
    out += "  \"headers\": [";
    for (std::size_t i = 0; i < report.Headers().size(); ++i) {
        const auto& h = report.Headers()[i];
        // Three small numbers stay far below Format's limit.
        out += (i ? ", " : "") +
               Format("{\"format\": %u, \"tracks\": %u, \"division\": %u}", h.m_format, h.m_tracks, h.m_division);
    }
    out += "],\n";
    const std::uint32_t tempo = report.Tempo();
    // The tempo is present even when the file sets none; "from_file" false then marks it as the
    // default.
    out += "  \"tempo\": {\"us_per_quarter\": " + std::to_string(tempo) +
           ", \"from_file\": " + (report.FirstTempo() ? "true" : "false") +
           ", \"ms_per_entry\": " + JsonNumber(MillisecondsPerEntry(tempo, input)) +
           ", \"changes\": " + std::to_string(report.TempoChanges());
    // The numbers stand beside the same sentence that the text report prints, and "grid_ms" is the
    // value to pass to --grid-ms.
    if (const auto drift = TempoDrift(report, input.m_beatsPerEntry, input.m_gridMs))
        out += ", \"drift\": {\"seconds_at_first_tempo\": " + JsonNumber(drift->m_secondsAtFirstTempo) +
               ", \"seconds\": " + JsonNumber(drift->m_seconds) +
               ", \"grid_ms\": " + JsonNumber(drift->m_firstTempoMsPerEntry) +
               ", \"warning\": " + JsonString(TempoDriftText(*drift)) + "}";
    out += "},\n";
    out += "  \"track_chunks\": " + std::to_string(report.TrackChunks()) + ",\n  \"arrays\": [";
    for (std::size_t i = 0; i < report.Arrays().size(); ++i) {
        out += (i ? ",\n    " : "\n    ");
        out += ArrayJson(report.Arrays()[i], input);
    }
    // With arrays the bracket goes on a line of its own; an empty list closes on the line where it
    // opened.
    out += report.Arrays().empty() ? "],\n" : "\n  ],\n";
    out += TextLimitJson(report, input);
    // The leading brace closes the object that TextLimitJson left open.
    out += "},\n  \"total_bytes\": " + std::to_string(report.TotalBytes());
    if (input.m_budget)
        out += ",\n  \"budget\": {\"bytes\": " + std::to_string(*input.m_budget) +
               ", \"exceeded\": " + (report.TotalBytes() > *input.m_budget ? "true" : "false") + "}";
    if (input.m_fit)
        out += ",\n  \"fit\": " + FitJson(*input.m_fit);
    out += InputJson(input);
    // Closes the "input" object of InputJson; the brace for the whole report follows.
    out += "}";
    return out + "\n}\n";
}
