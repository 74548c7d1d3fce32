/*
 * Runs tallisk-convert with its report and budget options on MIDI files built in a temporary
 * folder and on the examples, and compares what it prints on standard error with expected figures.
 * ReportCases supplies a table of files and figures that several tests share; ReportOf makes the
 * JSON report and parses it, while the tests of the text form look for exact lines. The JSON runs
 * parse the whole of standard error, so a stray line beside the document fails them. Several tests
 * also compare standard output with a plain run or with the in-process conversion, because a
 * report must not alter the text.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/cli/CliTestSupport.h"

using nlohmann::json;

namespace
{
const std::string kExamples = std::string(TALLISK_SOURCE_DIR) + "/examples/";

// One row of a report's list of lost or cut notes. In a cut row m_key is the note that did the
// cutting and m_cutKey the held key it ended: {0, 0, 64, 60} says that key 64 at tick 0 cut key
// 60.
struct CNote
{
    std::uint64_t m_tick;
    // The tick divided by the file's division: tick 30 at division 100 is beat 0.3.
    double m_beat;
    int m_key;
    int m_cutKey; // for cut notes only
};

// Expected figures of one array. Note starts minus those in entries gives the number of lost
// notes, as in the chord between steps: 3 - 1 = 2. Being cut is counted apart from being lost:
// there key 65 cuts key 62 and is itself lost.
struct CArrayFigures
{
    int m_noteStarts;
    int m_inEntries;
    std::vector<CNote> m_lost;
    std::vector<CNote> m_cut;
    // Also the expected size in bytes, as an entry takes one byte.
    int m_entries;
};

// The rows are initialised by position, so a new field belongs at the end, with a default, or
// every row must change. The last three fields matter only where the text limit is reached.
struct CReportCase
{
    const char* m_name;
    std::string m_midi;
    std::uint32_t m_tempo;
    bool m_tempoFromFile;
    // Counts changes of value after the first tempo: 400000, 400000, 600000, 300000 makes two.
    int m_tempoChanges;
    std::vector<CArrayFigures> m_arrays;
    bool m_limitReached = false;
    // Held as json so that it can be null, when the limit was not reached, or a track chunk's
    // number, counted from 0.
    json m_stoppedInTrackChunk = nullptr;
    std::vector<int> leftOut = {};
};

std::vector<CReportCase> ReportCases()
{
    // A note that lasts 4000 beats fills the text past its limit in one catch-up.
    const auto longNote = Join({Note(60, 0, 4000 * 96), Note(62, 4000 * 96 + 96, 4000 * 96 + 192)});
    // Entries come four to a beat, up to the last note's end: 200 ticks at division 100 are 2
    // beats and 8 entries, 288 ticks at division 96 are 3 beats and 12 entries. An end between
    // steps adds none: with the last note off at beat 0.45, only steps 0 and 0.25 give entries.
    return {
        // Division 100. Key 60 takes step 0 and, at its end, step 0.25. Key 62
        // sounds from beat 0.3 to 0.45, between the steps 0.25 and 0.5: no step
        // samples it. Key 64 at beat 1 comes after two silent steps.
        {"a note between two steps is lost",
         MidiFile(0, 100, {Join({Note(60, 0, 30), Note(62, 30, 45), Note(64, 100, 200)})}),
         500000,
         false,
         0,
         {{3, 2, {{30, 0.3, 62, 0}}, {}, 8}}},
        // Keys 60 and 64 at tick 0: 60 takes the step, 64 cuts it and is sampled.
        {"a chord keeps one key",
         MidiFile(0, 96, {{{0, NoteOn(60)}, {0, NoteOn(64)}, {96, NoteOff(60)}, {96, NoteOff(64)}}}),
         500000,
         false,
         0,
         {{2, 2, {}, {{0, 0, 64, 60}}, 4}}},
        // Both keys of a chord between two steps: neither is heard.
        {"a chord between steps is lost whole",
         MidiFile(0, 100, {Join({Note(60, 0, 30), {{30, NoteOn(62)}, {30, NoteOn(65)}, {45, NoteOff(62)}}})}),
         500000,
         false,
         0,
         {{3, 1, {{30, 0.3, 62, 0}, {30, 0.3, 65, 0}}, {{30, 0.3, 65, 62}}, 2}}},
        // The first note at beat 2: eight silent entries, then the note's own.
        {"a leading rest", MidiFile(0, 96, {Note(60, 192, 288)}), 500000, false, 0, {{1, 1, {}, {}, 12}}},
        // A tempo track that changes the tempo twice (and repeats one value,
        // which is no change), then a note track.
        {"two tempo changes",
         MidiFile(
             1, 96,
             {{{0, TempoEvent(400000)}, {96, TempoEvent(400000)}, {192, TempoEvent(600000)}, {288, TempoEvent(300000)}},
              Note(69, 0, 384)}),
         400000,
         true,
         2,
         {{1, 1, {}, {}, 16}}},
        // The text limit stops the conversion inside track chunk 0; the header
        // announces two more.
        {"the text limit cuts the file",
         MidiFile(1, 96, {longNote, Note(60, 0, 96), Note(60, 0, 96)}),
         500000,
         false,
         0,
         {{1, 1, {}, {}, 16000}},
         true,
         0,
         {1, 2}},
    };
}

// Parses all of standard error; json::parse throws if anything but one JSON document is there,
// which fails the calling test. The run itself goes back through result, so that the caller can
// check its status and text too.
json ReportOf(const std::string& path, CRunResult& result)
{
    result = RunConvert({"--report=json", path});
    return json::parse(result.m_err);
}
} // namespace

TEST(ConvertReport, FiguresOfSmallFiles)
{
    CTempDir dir;
    for (const CReportCase& c : ReportCases()) {
        SCOPED_TRACE(c.m_name);
        const std::string path = Fixture(dir, "case.mid", c.m_midi);
        CRunResult result;
        const json report = ReportOf(path, result);
        EXPECT_EQ(result.m_status, 0);
        EXPECT_EQ(result.m_out, ConvertInProcess(path));

        EXPECT_EQ(report["tempo"]["us_per_quarter"], c.m_tempo);
        EXPECT_EQ(report["tempo"]["from_file"], c.m_tempoFromFile);
        // Four entries share a quarter note, and a millisecond has 1000 microseconds: 500000 /
        // 4000 = 125 ms.
        EXPECT_DOUBLE_EQ(report["tempo"]["ms_per_entry"].get<double>(), c.m_tempo / 4000.0);
        EXPECT_EQ(report["tempo"]["changes"], c.m_tempoChanges);
        EXPECT_EQ(report["text_limit"]["reached"], c.m_limitReached);
        // The length is checked against what was really written to standard output, not against a
        // figure in the table.
        EXPECT_EQ(report["text_limit"]["text_length"], result.m_out.size());
        EXPECT_EQ(report["text_limit"]["stopped_in_track_chunk"], c.m_stoppedInTrackChunk);
        // With nothing left out this expects an empty array, not null.
        EXPECT_EQ(report["text_limit"]["track_chunks_left_out"], json(c.leftOut));

        const json& arrays = report["arrays"];
        // This must stop the test on a mismatch: indexing a const json array past its end, as the
        // loop would, is undefined. The same holds for the two lists of notes below.
        ASSERT_EQ(arrays.size(), c.m_arrays.size());
        int totalBytes = 0;
        for (std::size_t i = 0; i < c.m_arrays.size(); ++i) {
            SCOPED_TRACE("array " + std::to_string(i));
            const CArrayFigures& want = c.m_arrays[i];
            const json& got = arrays[i];
            EXPECT_EQ(got["name"], "Track" + std::to_string(i));
            EXPECT_EQ(got["note_starts"], want.m_noteStarts);
            EXPECT_EQ(got["note_starts_in_entries"], want.m_inEntries);
            EXPECT_EQ(got["entries"], want.m_entries);
            EXPECT_EQ(got["bytes"], want.m_entries);
            // The report's count is the length line's.
            EXPECT_NE(
                result.m_out.find("TrackLength" + std::to_string(i) + "[]={" + std::to_string(want.m_entries) + "};"),
                std::string::npos);
            totalBytes += want.m_entries;

            EXPECT_EQ(got["lost"]["count"], want.m_lost.size());
            ASSERT_EQ(got["lost"]["first"].size(), want.m_lost.size());
            for (std::size_t k = 0; k < want.m_lost.size(); ++k) {
                EXPECT_EQ(got["lost"]["first"][k]["tick"], want.m_lost[k].m_tick);
                // Compared as float, because a beat such as 0.3 has no exact binary form and tiny
                // differences should not count.
                EXPECT_FLOAT_EQ(got["lost"]["first"][k]["beat"].get<float>(),
                                static_cast<float>(want.m_lost[k].m_beat));
                EXPECT_EQ(got["lost"]["first"][k]["key"], want.m_lost[k].m_key);
            }
            EXPECT_EQ(got["cut"]["count"], want.m_cut.size());
            ASSERT_EQ(got["cut"]["first"].size(), want.m_cut.size());
            for (std::size_t k = 0; k < want.m_cut.size(); ++k) {
                EXPECT_EQ(got["cut"]["first"][k]["tick"], want.m_cut[k].m_tick);
                EXPECT_EQ(got["cut"]["first"][k]["key"], want.m_cut[k].m_key);
                EXPECT_EQ(got["cut"]["first"][k]["cut_key"], want.m_cut[k].m_cutKey);
            }
        }
        EXPECT_EQ(report["total_bytes"], totalBytes);
    }
}

// Many lost notes: the first ten are listed, all are counted.
TEST(ConvertReport, ListsTheFirstTenLostNotes)
{
    std::vector<CTimedEvent> events;
    // Note i starts at tick 100 * (i + 1) + 30 and ends ten ticks later. The first sounds from 130
    // to 140, between the steps at ticks 125 and 150, so no step samples it.
    for (std::uint32_t i = 0; i < 25; ++i) {
        // At 100 ticks per beat, each note sounds in the first tenth of a beat
        // after step 0.25's neighbourhood has passed.
        const std::uint32_t beat = 100 * (i + 1);
        events.push_back({beat + 30, NoteOn(70)});
        events.push_back({beat + 40, NoteOff(70)});
    }
    CTempDir dir;
    const std::string path = Fixture(dir, "many.mid", MidiFile(0, 100, {Join({Note(60, 0, 30), events})}));
    CRunResult result;
    const json report = ReportOf(path, result);
    const json& lost = report["arrays"][0]["lost"];
    // Key 60 at the start of the track is sampled at step 0 and is not among the 25.
    EXPECT_EQ(lost["count"], 25);
    ASSERT_EQ(lost["first"].size(), 10u);
    // The list keeps the order of the track, so index 9 is the note with i = 9: 100 * 10 + 30 =
    // 1030.
    EXPECT_EQ(lost["first"][9]["tick"], 1030);

    // The text form stops at the same ten. Its tenth line must be followed directly by the rest:
    // 25 - 10 = 15.
    const CRunResult text = RunConvert({"--report", path});
    EXPECT_NE(text.m_err.find("  lost to the grid: 25\n"), std::string::npos) << text.m_err;
    EXPECT_NE(text.m_err.find("    key 70 (A#4) at tick 1030 (beat 10.3)\n    and 15 more\n"), std::string::npos)
        << text.m_err;
}

// The human-readable form, whole, for one small file.
TEST(ConvertReport, TextForm)
{
    CTempDir dir;
    const std::string path =
        Fixture(dir, "chord.mid",
                MidiFile(1, 96,
                         {{{0, TempoEvent(600000)}},
                          {{0, NoteOn(60)}, {0, NoteOn(64)}, {96, NoteOff(60)}, {96, NoteOff(64)}}}));
    const CRunResult result = RunConvert({"--report", path});
    EXPECT_EQ(result.m_status, 0);
    // The whole of standard error is compared, so any new or reworded report line must be added
    // here. The first track chunk holds only a tempo and gives no array, which is why Track0 comes
    // from track chunk 1 and the last line says 1 of 2. A quarter of 600000 us makes 60000000 /
    // 600000 = 100 beats per minute and 600 / 4 = 150 ms per entry.
    EXPECT_EQ(result.m_err, "Report on " + path +
                                "\n"
                                "header: format 1, 2 tracks, division 96\n"
                                "tempo: 600000 us per quarter (100 beats per minute), 150 ms per entry; "
                                "0 tempo changes follow\n"
                                "Track0 (track chunk 1): 4 entries, 4 bytes\n"
                                "  keys: key 60 (C4) to key 64 (E4)\n"
                                "  note starts: 2, in an entry: 2\n"
                                "  lost to the grid: 0\n"
                                "  cut short a held key: 1\n"
                                "    key 64 (E4) at tick 0 (beat 0) cut key 60 (C4)\n"
                                "text limit: not reached (" +
                                std::to_string(result.m_out.size()) +
                                " characters)\n"
                                "arrays: 1 of 2 track chunks, 4 bytes in all\n");
}

// The report changes nothing in the text, whichever form it takes.
TEST(ConvertReport, TextIsUnchanged)
{
    CTempDir dir;
    std::vector<std::string> inputs = {kExamples + "melody.mid", kExamples + "duet.mid"};
    // All files are written before any is converted, so each needs its own name. The number is the
    // current size of the list: after the two examples the first is 2.mid.
    for (const CReportCase& c : ReportCases())
        inputs.push_back(Fixture(dir, std::to_string(inputs.size()) + ".mid", c.m_midi));
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        const CRunResult plain = RunConvert({input});
        ASSERT_EQ(plain.m_status, 0);
        // The budget is far above the largest array here, 16000 bytes; an exceeded one would end
        // with status 3 instead of 0.
        for (const auto& extra : {std::vector<std::string>{"--report"}, std::vector<std::string>{"--report=json"},
                                  std::vector<std::string>{"--budget", "1000000"},
                                  std::vector<std::string>{"--wav", dir / "preview.wav"}}) {
            SCOPED_TRACE(extra[0]);
            std::vector<std::string> args = extra;
            args.push_back(input);
            const CRunResult reported = RunConvert(args);
            EXPECT_EQ(reported.m_status, 0);
            // Comparing inside EXPECT_TRUE keeps a failure from printing two texts that can be
            // tens of thousands of characters long.
            EXPECT_TRUE(reported.m_out == plain.m_out);
        }
    }
}

TEST(ConvertReport, Budget)
{
    // The duet's two arrays take 36 bytes each.
    const std::string duet = kExamples + "duet.mid";
    const std::string text = RunConvert({duet}).m_out;
    struct Case
    {
        std::vector<std::string> m_args;
        int m_status;
        const char* m_warning;
    };
    // A budget equal to the size is kept: 72 bytes fit in 72 and exceed 71 by 1. A budget of 0 is
    // a real limit, not a way to switch the check off. The rows use both spellings, with a space
    // and with an equals sign.
    const Case cases[] = {
        {{"--budget", "72"}, 0, ""},
        {{"--budget=71"}, 3, "tallisk-convert: warning: the arrays take 72 bytes, 1 over the budget of 71 bytes\n"},
        {{"--budget", "0"}, 3, "tallisk-convert: warning: the arrays take 72 bytes, 72 over the budget of 0 bytes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_args[0] + (c.m_args.size() > 1 ? " " + c.m_args[1] : ""));
        auto args = c.m_args;
        args.push_back(duet);
        const CRunResult result = RunConvert(args);
        EXPECT_EQ(result.m_status, c.m_status);
        EXPECT_EQ(result.m_err, c.m_warning);
        // Going over the budget changes the exit status and adds the warning, but the full text is
        // still written.
        EXPECT_TRUE(result.m_out == text);
    }
    // In JSON the verdict is a field; standard error stays one JSON document.
    const CRunResult asJson = RunConvert({"--report=json", "--budget", "71", duet});
    EXPECT_EQ(asJson.m_status, 3);
    const auto report = json::parse(asJson.m_err);
    // The objects are compared whole: a further field under "budget" would fail this, while the
    // order of the fields does not matter.
    EXPECT_EQ(report["budget"], json::parse(R"({"bytes": 71, "exceeded": true})"));
    EXPECT_EQ(report["total_bytes"], 72);
}

TEST(ConvertReport, TextLimitLine)
{
    CTempDir dir;
    // Only rows that reach the limit are run. The expected line names track chunks 0, 1 and 2
    // literally, so a further row of that kind must stop in chunk 0 of three or this check must
    // change.
    for (const CReportCase& c : ReportCases()) {
        if (!c.m_limitReached)
            continue;
        const std::string path = Fixture(dir, "limit.mid", c.m_midi);
        const CRunResult result = RunConvert({"--report", path});
        EXPECT_NE(result.m_err.find("text limit: reached at " + std::to_string(result.m_out.size()) +
                                    " characters; track chunk 0, where it stopped, was not read to its end; "
                                    "track chunks 1 to 2 were left out\n"),
                  std::string::npos)
            << result.m_err;
    }
}

// Any file name gives valid JSON: quotes, control characters, UTF-8 and
// bytes that are not UTF-8.
TEST(ConvertReport, JsonNamesAnyFile)
{
    CTempDir dir;
    const std::string midi = MidiFile(0, 96, {{{0, NoteOn(60)}, {96, NoteOff(60)}}});
    struct Case
    {
        const char* m_name;
        std::string m_file;
        std::string m_shown; // as the parsed JSON gives it back
    };
    // In the last row 0xff never occurs in UTF-8, and 0xc3 opens a two-byte character that the dot
    // after it does not complete. Each of the two bytes comes back as its own U+FFFD, the bytes ef
    // bf bd.
    const Case cases[] = {
        {"quote and backslash", "a\"b\\c.mid", "a\"b\\c.mid"},
        {"tab and newline", "a\tb\nc.mid", "a\tb\nc.mid"},
        {"UTF-8", "m\xc3\xa9lodie.mid", "m\xc3\xa9lodie.mid"},
        {"not UTF-8", "bad\xff\xc3.mid", "bad\xef\xbf\xbd\xef\xbf\xbd.mid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        const std::string path = Fixture(dir, c.m_file, midi);
        const CRunResult result = RunConvert({"--report=json", path});
        ASSERT_EQ(result.m_status, 0);
        const json report = json::parse(result.m_err);
        // Parsing undoes the JSON escapes, so a valid name must come back byte for byte.
        EXPECT_EQ(report["file"], dir.Path().string() + "/" + c.m_shown);
    }
}

// Each array's lowest and highest sounding key, after the note rules, so
// that a user can see which voice of a player suits it; silence counts for
// nothing.
TEST(ConvertReport, KeyRangeOfEveryArray)
{
    CTempDir dir;
    // The expected keys are those after the options have been applied. With --range C4-C6, keys 60
    // to 84, notes move by whole octaves: 30 + 36 = 66 and 100 - 24 = 76. Key 0 counts as silence,
    // so an array holding nothing else has null for its keys.
    struct CCase
    {
        const char* m_name;
        std::vector<CTimedEvent> m_track;
        std::vector<std::string> m_options;
        json m_keys;
        const char* m_line;
    } cases[] = {
        {"one key", Note(69, 0, 96), {}, {{"lowest", 69}, {"highest", 69}}, "  keys: key 69 (A4) to key 69 (A4)\n"},
        {"a rest between two keys",
         Join({Note(72, 0, 96), Note(48, 192, 288)}),
         {},
         {{"lowest", 48}, {"highest", 72}},
         "  keys: key 48 (C3) to key 72 (C5)\n"},
        {"moved by --transpose",
         Join({Note(72, 0, 96), Note(48, 96, 192)}),
         {"--transpose", "-12"},
         {{"lowest", 36}, {"highest", 60}},
         "  keys: key 36 (C2) to key 60 (C4)\n"},
        {"folded by --range",
         Join({Note(30, 0, 96), Note(100, 96, 192)}),
         {"--range", "C4-C6"},
         {{"lowest", 66}, {"highest", 76}},
         "  keys: key 66 (F#4) to key 76 (E5)\n"},
        {"the highest of a chord",
         Join({{{0, NoteOn(60)}, {0, NoteOn(67)}}, {{96, NoteOff(60)}, {96, NoteOff(67)}}}),
         {"--voice", "highest"},
         {{"lowest", 67}, {"highest", 67}},
         "  keys: key 67 (G4) to key 67 (G4)\n"},
        {"key 0 is silence", Note(0, 0, 96), {}, nullptr, "  keys: none, silent throughout\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_name);
        const std::string path = Fixture(dir, "keys.mid", MidiFile(0, 96, {c.m_track}));
        std::vector<std::string> args = c.m_options;
        // The report option must stay second to last, with the path after it: the text run below
        // replaces it by that position.
        args.insert(args.end(), {"--report=json", path});
        const CRunResult result = RunConvert(args);
        ASSERT_EQ(result.m_status, 0) << result.m_err;
        const json report = json::parse(result.m_err);
        ASSERT_EQ(report["arrays"].size(), 1u);
        EXPECT_EQ(report["arrays"][0]["keys"], c.m_keys);
        args[args.size() - 2] = "--report";
        const std::string text = RunConvert(args).m_err;
        // The neighbouring text in the search pins the line's place, straight after the array's
        // size and before its note starts, and shows that nothing else stands between them.
        EXPECT_NE(text.find(" bytes\n" + std::string(c.m_line) + "  note starts:"), std::string::npos) << text;
    }
}

// The text limit stops a conversion before track chunks: standard error
// says how many were left out and what brings them in; the exit status and
// the text stay as they are.
TEST(ConvertReport, TextLimitWarnsOfTrackChunksLeftOut)
{
    CTempDir dir;
    // 16000 entries: more text than the limit.
    const auto longNote = Note(60, 0, 4000 * 96);
    // One beat gives four entries, so this track is far from the limit by itself.
    const auto shortNote = Note(62, 0, 96);
    const std::string firstLong = MidiFile(1, 96, {longNote, shortNote, shortNote});
    // With the long note last, the limit stops the conversion in the final track chunk and nothing
    // remains to be left out, so no warning is due.
    const std::string lastLong = MidiFile(1, 96, {shortNote, shortNote, longNote});
    // The same track chunks without the header chunk (14 bytes) before them.
    const std::string headless = firstLong.substr(14);
    const std::string headlessLastLong = lastLong.substr(14);
    struct CCase
    {
        const char* m_name;
        std::string m_midi;
        std::vector<std::string> m_options;
        std::string m_warning; // empty: no warning
    };
    // Without a header the number of track chunks is unknown, so the warning speaks of any later
    // ones; it still stays away when the long chunk ends the file. With --step 1 the long note
    // takes one entry per beat, 4000 instead of 16000, and at five characters each the text stays
    // below 60000.
    const CCase cases[] = {
        {"two of three track chunks left out",
         firstLong,
         {},
         "2 of the 3 track chunks that the header announces were left out"},
        {"the same with a text report",
         firstLong,
         {"--report"},
         "2 of the 3 track chunks that the header announces were left out"},
        {"the limit in the last track chunk", lastLong, {}, ""},
        {"no header to tell", headless, {}, "any later track chunks were left out"},
        {"no header, the limit in the last track chunk", headlessLastLong, {}, ""},
        {"shorter arrays bring them in", firstLong, {"--step", "1"}, ""},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        const std::string path = Fixture(dir, "limit.mid", c.m_midi);
        std::vector<std::string> args = c.m_options;
        args.push_back(path);
        const CRunResult result = RunConvert(args);
        EXPECT_EQ(result.m_status, 0);
        // A run without the row's options is compared here, because an option such as --step
        // changes the text.
        EXPECT_EQ(RunConvert({path}).m_out, ConvertInProcess(path));
        // The report's own line begins "text limit:" without "warning:", so this finds the warning
        // alone even when --report puts both on standard error.
        const std::size_t at = result.m_err.find("warning: the text limit");
        if (c.m_warning.empty()) {
            EXPECT_EQ(at, std::string::npos) << result.m_err;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << result.m_err;
        // Cuts out just the warning's line, so that the two checks below cannot be met by text
        // from the report.
        const std::string line = result.m_err.substr(at, result.m_err.find('\n', at) - at);
        EXPECT_NE(line.find(c.m_warning), std::string::npos) << line;
        // The warning must also name the options that shorten the arrays.
        EXPECT_NE(line.find("--step 0.5 or 1, a coarser --grid-ms, or --fit BYTES"), std::string::npos) << line;
    }
    // The JSON report carries it instead: standard error stays one JSON document.
    const std::string path = Fixture(dir, "limit.mid", firstLong);
    const CRunResult asJson = RunConvert({"--report=json", path});
    EXPECT_EQ(asJson.m_status, 0);
    // Track chunks are numbered from 0: the conversion stopped in chunk 0, so 1 and 2 were left
    // out.
    EXPECT_EQ(json::parse(asJson.m_err)["text_limit"]["track_chunks_left_out"], json::array({1, 2}));
}
