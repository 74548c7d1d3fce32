// tallisk-convert on files that hold no MIDI chunk or end inside one: the
// text and the exit status are those of any other file, and a warning on
// standard error, the --report line and the JSON "input" field say where the
// input ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/cli/CliTestSupport.h"

using nlohmann::json;

namespace
{

// Header (14 bytes), then one track chunk whose tag lies at byte 14 and
// whose body starts at byte 22.
const std::string kWhole = MidiFile(0, 96, {{{0, NoteOn(60)}, {96, NoteOff(60)}}});
const std::string kTrackLength = std::to_string(kWhole.size() - 22);

struct CCase
{
    const char* m_name;
    std::string m_bytes;
    std::string m_warning; // after "FILE: warning: "; empty for none
    std::string m_piped;   // the same read from a pipe, where positions are not known
};

std::vector<CCase> Cases()
{
    const std::string noChunk = "no MIDI header or track chunk found; the text is empty";
    return {
        {"an empty file", "", noChunk, noChunk},
        {"random bytes", Bytes({0x93, 0x1F, 0xE2, 0x07, 0x55, 0xC4, 0x00, 0x81, 0x3A, 0x6E, 0xF0, 0x12, 0x7D}), noChunk,
         noChunk},
        {"a header only", kWhole.substr(0, 14), "", ""},
        {"cut inside the header's length", kWhole.substr(0, 6),
         "the input ends inside the length field of a header chunk (at byte 0); the text is empty",
         "the input ends inside a header chunk; the text is empty"},
        {"cut inside the header", kWhole.substr(0, 10),
         "the input ends 2 bytes into a header chunk of 6 bytes (at byte 0)",
         "the input ends inside a header chunk of 6 bytes"},
        {"cut inside a track's length", kWhole.substr(0, 20),
         "the input ends inside the length field of a track chunk (at byte 14)", "the input ends inside a track chunk"},
        {"cut inside a track", kWhole.substr(0, 26),
         "the input ends 4 bytes into a track chunk of " + kTrackLength + " bytes (at byte 14)",
         "the input ends inside a track chunk of " + kTrackLength + " bytes"},
        {"an event running on past its chunk", kWhole.substr(0, 14) + "MTrk" + Bytes({0, 0, 0, 3, 0x00, 0x90, 60}),
         "the input ends inside an event that runs past the end of a track chunk of 3 bytes (at byte 14)",
         "the input ends inside a track chunk of 3 bytes"},
        {"a whole file", kWhole, "", ""},
        {"a whole file and a stray byte", kWhole + Bytes({0x00}), "", ""},
    };
}

std::string WarningLine(const std::string& file, const std::string& warning)
{
    return warning.empty() ? "" : "tallisk-convert: " + file + ": warning: " + warning + "\n";
}

} // namespace

TEST(InputEnd, WarnsOnStandardErrorAndConvertsAsBefore)
{
    CTempDir dir;
    for (const CCase& c : Cases()) {
        SCOPED_TRACE(c.m_name);
        const std::string input = Fixture(dir, "in.mid", c.m_bytes);
        const std::string expected = ConvertInProcess(input);

        const CRunResult byName = RunConvert({input});
        EXPECT_EQ(byName.m_status, 0);
        EXPECT_EQ(byName.m_out, expected);
        EXPECT_EQ(byName.m_err, WarningLine(input, c.m_warning));

        const std::string out = dir / "out.c";
        const CRunResult toFile = RunConvert({"-o", out, input});
        EXPECT_EQ(toFile.m_status, 0);
        EXPECT_EQ(toFile.m_err, WarningLine(input, c.m_warning));
        EXPECT_EQ(ReadFileBytes(out), expected);

        // Standard input that is a file knows its positions; a pipe does not.
        const CRunResult redirected = RunConvert({"-"}, input);
        EXPECT_EQ(redirected.m_out, expected);
        EXPECT_EQ(redirected.m_err, WarningLine("standard input", c.m_warning));
        const std::string err = dir / "err.txt";
        EXPECT_EQ(RunShell("cat '" + input + "' | '" TALLISK_CONVERT_PATH "' - >'" + out + "' 2>'" + err + "'"), 0);
        EXPECT_EQ(ReadFileBytes(out), expected);
        EXPECT_EQ(ReadFileBytes(err), WarningLine("standard input", c.m_piped));
    }
}

TEST(InputEnd, ReportsTellWhereTheInputEnded)
{
    CTempDir dir;
    for (const CCase& c : Cases()) {
        SCOPED_TRACE(c.m_name);
        const std::string input = Fixture(dir, "in.mid", c.m_bytes);
        const std::string expected = ConvertInProcess(input);

        // The text report keeps its lines and adds one only for such a file;
        // the warning comes first, as without the report.
        const CRunResult text = RunConvert({"--report", input});
        EXPECT_EQ(text.m_status, 0);
        EXPECT_EQ(text.m_out, expected);
        const std::string warningLine = WarningLine(input, c.m_warning);
        ASSERT_TRUE(text.m_err.starts_with(warningLine + "Report on " + input + "\n")) << text.m_err;
        const std::string report = text.m_err.substr(warningLine.size());
        const auto lastLine = report.substr(report.rfind('\n', report.size() - 2) + 1);
        if (c.m_warning.empty())
            EXPECT_TRUE(lastLine.starts_with("arrays: ")) << lastLine;
        else if (c.m_bytes.find("MThd") == std::string::npos)
            EXPECT_EQ(lastLine, "input: no MIDI header or track chunk found\n");
        else
            EXPECT_TRUE(lastLine.starts_with("input: ") && lastLine.find("found; the input ends ") != std::string::npos)
                << lastLine;

        // The JSON report alone is on standard error, the warning in it.
        const CRunResult asJson = RunConvert({"--report=json", input});
        EXPECT_EQ(asJson.m_status, 0);
        EXPECT_EQ(asJson.m_out, expected);
        const json parsed = json::parse(asJson.m_err);
        ASSERT_TRUE(parsed.contains("input"));
        const json& end = parsed["input"];
        EXPECT_EQ(end["ended_inside"].is_null(), c.m_warning.empty() || c.m_warning.starts_with("no MIDI"));
        EXPECT_EQ(end["chunks_found"] == 0, c.m_warning.starts_with("no MIDI"));
    }
}

TEST(InputEnd, JsonFieldsOfAFileCutInsideATrack)
{
    CTempDir dir;
    const std::string input = Fixture(dir, "cut.mid", kWhole.substr(0, 26));
    const json end = json::parse(RunConvert({"--report=json", input}).m_err)["input"];
    EXPECT_EQ(end, json::parse(R"({"chunks_found": 2, "ended_inside": {"chunk": "track", "offset": 14, "length": )" +
                               kTrackLength + R"(, "in_length_field": false, "bytes_into": 4}})"));
    const json header = json::parse(RunConvert({"--report=json", Fixture(dir, "h.mid", kWhole.substr(0, 6))}).m_err);
    EXPECT_EQ(header["input"], json::parse(R"({"chunks_found": 1, "ended_inside": {"chunk": "header", "offset": 0,
                                               "length": null, "in_length_field": true, "bytes_into": null}})"));
}

// In a batch every file's warning names the file; the others say nothing.
TEST(InputEnd, BatchWarningsNameTheirFiles)
{
    CTempDir dir;
    const std::string empty = Fixture(dir, "empty.mid", "");
    const std::string whole = Fixture(dir, "whole.mid", kWhole);
    const std::string cut = Fixture(dir, "cut.mid", kWhole.substr(0, 26));
    const std::string out = dir / "out";
    std::filesystem::create_directory(out);
    const CRunResult run = RunConvert({"-d", out, "--jobs", "2", empty, whole, cut});
    EXPECT_EQ(run.m_status, 0);
    EXPECT_EQ(run.m_out, "");
    EXPECT_EQ(run.m_err, WarningLine(empty, "no MIDI header or track chunk found; the text is empty") +
                             WarningLine(cut, "the input ends 4 bytes into a track chunk of " + kTrackLength +
                                                  " bytes (at byte 14)"));
    EXPECT_EQ(ReadFileBytes(out + "/cut.c"), ConvertInProcess(cut));
    EXPECT_EQ(ReadFileBytes(out + "/empty.c"), "");
}

// --check of the empty text of such a file keeps its verdict.
TEST(InputEnd, CheckOfAnEmptyTextCountsNoArrays)
{
    CTempDir dir;
    const std::string text = dir / "empty.c";
    ASSERT_EQ(RunConvert({"-o", text, Fixture(dir, "empty.mid", "")}).m_status, 0);
    const CRunResult check = RunConvert({"--check", text});
    EXPECT_EQ(check.m_status, 0);
    EXPECT_EQ(check.m_out, text + ": 0 arrays checked, all agree with their length lines\n");
    EXPECT_EQ(check.m_err, "");
}

// A plain conversion of a large file lets other threads scout its long
// silent tracks; the warning is the same whether the end of the input cuts
// a later track or the long one itself.
TEST(InputEnd, LongSilentTracksScoutedAhead)
{
    std::vector<CTimedEvent> controllers;
    for (std::uint32_t i = 0; i < 100000; ++i)
        controllers.push_back({i, Bytes({0xB0, 7, static_cast<int>(i % 128)})});
    const std::string file = MidiFile(1, 96, {controllers, {{0, NoteOn(60)}, {96, NoteOff(60)}}, controllers});
    const auto lengthAt = [&file](std::size_t at) {
        std::size_t n = 0;
        for (std::size_t i = at; i < at + 4; ++i)
            n = n << 8 | static_cast<unsigned char>(file[i]);
        return n;
    };
    const std::size_t longLength = lengthAt(18);
    const std::size_t secondTag = 22 + longLength;
    const std::size_t thirdTag = secondTag + 8 + lengthAt(secondTag + 4);
    ASSERT_EQ(file.substr(secondTag, 4), "MTrk");
    ASSERT_EQ(file.substr(thirdTag, 4), "MTrk");
    ASSERT_GT(longLength, 256u * 1024);

    CTempDir dir;
    const struct
    {
        const char* name;
        std::size_t size;
        std::string warning;
    } rows[] = {
        {"whole", file.size(), ""},
        {"cut inside the last long track", thirdTag + 8 + 1000,
         "the input ends 1000 bytes into a track chunk of " + std::to_string(longLength) + " bytes (at byte " +
             std::to_string(thirdTag) + ")"},
        {"cut inside the melody after a long track", secondTag + 8 + 5,
         "the input ends 5 bytes into a track chunk of " + kTrackLength + " bytes (at byte " +
             std::to_string(secondTag) + ")"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string input = Fixture(dir, "long.mid", file.substr(0, row.size));
        const CRunResult run = RunConvert({input});
        EXPECT_EQ(run.m_status, 0);
        EXPECT_EQ(run.m_out, ConvertInProcess(input));
        EXPECT_EQ(run.m_err, WarningLine(input, row.warning));
    }
}

// A chunk of an unknown type whose length is no multiple of four puts the
// MTrk tag after it off the chunk scan's four-byte steps: the default
// passes over it, as it always has, and says so; --chunks=by-length skips
// the unknown chunk by its length and converts the track.
TEST(InputEnd, TrackTagsPassedOverAfterAnUnknownChunk)
{
    CTempDir dir;
    const auto unknown = [](std::size_t length) {
        std::string chunk = "XFIH" + Bytes({0, 0, 0, static_cast<int>(length)});
        return chunk + std::string(length, 'x');
    };
    const std::string header = kWhole.substr(0, 14);
    const std::string track = kWhole.substr(14);
    // A loop start and end around the note, for the first pass of --loop.
    const std::string looped = MidiFile(0, 96,
                                        {{{0, std::string("\xFF\x06\x01[", 4)},
                                          {0, NoteOn(60)},
                                          {384, NoteOff(60)},
                                          {384, std::string("\xFF\x06\x01]", 4)}}});
    struct CRow
    {
        const char* m_name;
        std::string m_bytes;
        std::vector<std::string> m_options;
        std::string m_warning; // after "warning: "; empty for none
        std::string m_textAs;  // the file whose plain text it must write
    };
    const std::string oneOff = "an MTrk tag at byte 49 was passed over: off the four-byte steps";
    const CRow rows[] = {
        {"27 bytes put the track off the steps", header + unknown(27) + track, {}, oneOff, header},
        {"by length the track converts", header + unknown(27) + track, {"--chunks=by-length"}, "", kWhole},
        {"28 bytes keep the steps", header + unknown(28) + track, {}, "", kWhole},
        {"two tracks passed over",
         header + unknown(25) + track + unknown(2) + track,
         {},
         "2 MTrk tags, the first at byte 47, were passed over",
         header},
        {"by length, an unknown chunk cut short",
         header + track + "XFIH" + Bytes({0, 0, 9}),
         {"--chunks=by-length"},
         "",
         kWhole},
        {"by length, the loop of the track after it",
         looped.substr(0, 14) + unknown(1) + looped.substr(14),
         {"--chunks=by-length", "--loop"},
         "",
         ""},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.m_name);
        const std::string path = Fixture(dir, "unknown.mid", row.m_bytes);
        std::vector<std::string> args = row.m_options;
        args.push_back(path);
        const CRunResult result = RunConvert(args);
        EXPECT_EQ(result.m_status, 0);
        if (row.m_warning.empty())
            EXPECT_EQ(result.m_err, "");
        else
            EXPECT_EQ(result.m_err.find(path + ": warning: " + row.m_warning), std::string("tallisk-convert: ").size())
                << result.m_err;
        if (!row.m_textAs.empty())
            EXPECT_EQ(result.m_out, RunConvert({Fixture(dir, "as.mid", row.m_textAs)}).m_out);
        else
            EXPECT_NE(result.m_out.find("const int TrackLoop0[]={0,16};"), std::string::npos) << result.m_out;
    }
    // The report says it too.
    const std::string path = Fixture(dir, "unknown.mid", header + unknown(27) + track);
    const CRunResult text = RunConvert({"--report", path});
    EXPECT_NE(text.m_err.find("chunk scan: " + oneOff), std::string::npos) << text.m_err;
    const json report = json::parse(RunConvert({"--report=json", path}).m_err);
    EXPECT_EQ(report["input"]["track_tags_passed_over"], 1);
    EXPECT_EQ(report["input"]["first_passed_over_at"], 49);
    EXPECT_FALSE(json::parse(RunConvert({"--report=json", Fixture(dir, "whole.mid", kWhole)}).m_err)["input"].contains(
        "track_tags_passed_over"));
}
