// The conversion options on the command line: how they are spelled, what a
// bad value says, and that each works with the outputs, the report, the
// budget, the preview and --check.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "options/CommandLine.h"
#include "tests/cli/CliTestSupport.h"

using nlohmann::json;

namespace
{
const std::string kExamples = std::string(TALLISK_SOURCE_DIR) + "/examples/";
const std::string kTryHelp = "Try 'tallisk-convert --help' for more information.\n";

// Parses in process, without running the program. An empty string from Parse means success; on an
// error the expectation fails but the options are still returned, so the comparison in the caller
// may fail as well.
CConversionOptions Parsed(const std::vector<std::string>& args)
{
    CConvertOptions options;
    const std::string error = CCommandLine::Parse(args, options);
    EXPECT_EQ(error, "");
    return options.m_conversion;
}
} // namespace

TEST(ConversionOptionsCli, ValuesAreReadAsMusiciansWriteThem)
{
    const auto channels = [](std::vector<std::string> args) {
        args.push_back("in.mid");
        return Parsed(args).m_channels;
    };
    // Channel n is bit n - 1 of the mask: 1, 2, 4, 5 and 6 set bits 0, 1, 3, 4 and 5, which is
    // 0b111011. --no-drums clears channel 10, bit 9, so 0xFFFF becomes 0xFDFF, and 9-11 (0x0700)
    // becomes 0x0500.
    EXPECT_EQ(channels({"--channels", "1,2,4-6"}), 0b111011);
    EXPECT_EQ(channels({"--channels=16"}), 0x8000);
    EXPECT_EQ(channels({"--channels", "1-16"}), 0xFFFF);
    EXPECT_EQ(channels({"--no-drums"}), 0xFDFF);
    EXPECT_EQ(channels({"--channels", "9-11", "--no-drums"}), 0x0500);

    struct CRange
    {
        const char* m_value;
        int m_low, m_high;
    };
    // C4 is key 60 with twelve keys to an octave, so Bb5 is 60 + 12 + 10 = 82. In "C#-1-C0" the
    // first '-' is the sign of the octave and the second parts the two ends. A name and a number
    // may be mixed, as in "A0-127". 1 to 12 is just wide enough: twelve keys give each note of the
    // scale one place.
    for (const CRange& r : std::vector<CRange>{{"C4-C6", 60, 84},
                                               {"60-84", 60, 84},
                                               {"c#4-Bb5", 61, 82},
                                               {"C#-1-C0", 1, 12},
                                               {"A0-127", 21, 127},
                                               {"1-12", 1, 12}}) {
        SCOPED_TRACE(r.m_value);
        const auto options = Parsed({"--range", r.m_value, "in.mid"});
        EXPECT_EQ(options.m_rangeLow, r.m_low);
        EXPECT_EQ(options.m_rangeHigh, r.m_high);
    }
    // A value that starts with '-' is still taken as the value of --transpose and not as another
    // option.
    EXPECT_EQ(Parsed({"--transpose", "-12", "in.mid"}).m_transpose, -12);
    EXPECT_EQ(Parsed({"--transpose=+7", "in.mid"}).m_transpose, 7);
    EXPECT_EQ(Parsed({"--type", "signed char", "in.mid"}).m_type, CConversionOptions::EEntryType::kSignedChar);
    EXPECT_EQ(Parsed({"--voice=lowest", "in.mid"}).m_voice, CConversionOptions::EVoice::kLowest);
    EXPECT_EQ(Parsed({"--prefix", "_Song2", "in.mid"}).m_prefix, "_Song2");
    EXPECT_TRUE(Parsed({"in.mid"}).IsDefault());
}

TEST(ConversionOptionsCli, BadValuesExitWithTwoNamingTheOptionAndWhatItTakes)
{
    struct CCase
    {
        std::vector<std::string> m_args;
        std::string m_message;
    };
    // This and the three stems below end at an open quote; the cases add the rejected value and
    // the closing quote.
    const std::string channels = "option --channels needs channels from 1 to 16 such as '1,2,4-6', not '";
    const std::string range = "option --range needs LOW-HIGH, keys from 1 to 127 or note names (such as 'C4-C6' or "
                              "'60-84'), not '";
    // The two --range messages part what cannot be read from what reads but breaks a rule. H4 and
    // 128 are no keys at all and get the message above; 0-60, C6-C4 and C4-A4, whose 10 keys are
    // less than an octave, get this one.
    const std::string narrow =
        "option --range needs keys from 1 to 127, at least an octave apart (such as 'C4-C6' or '60-84'), not '";
    const std::string prefix =
        "option --prefix needs the start of a C name: letters, digits and '_', not starting with a digit, not '";
    // Some options are fine alone and fail only in combination: --channels 10 with --no-drums
    // leaves an empty mask, --progmem refuses char, and --step and --grid-ms exclude each other.
    const std::vector<CCase> cases = {
        {{"--voice", "top"}, "option --voice takes 'last', 'highest' or 'lowest', not 'top'"},
        {{"--channels", "0"}, channels + "0'"},
        {{"--channels", "17"}, channels + "17'"},
        {{"--channels", ""}, channels + "'"},
        {{"--channels", "1,,2"}, channels + "1,,2'"},
        {{"--channels", "6-4"}, channels + "6-4'"},
        {{"--channels", "10", "--no-drums"}, "options --channels and --no-drums leave no channel to convert"},
        {{"--transpose", "128"}, "option --transpose needs a number of semitones from -127 to 127, not '128'"},
        {{"--transpose", "1.5"}, "option --transpose needs a number of semitones from -127 to 127, not '1.5'"},
        {{"--range", "C6-C4"}, narrow + "C6-C4'"},
        {{"--range", "C4-A4"}, narrow + "C4-A4'"},
        {{"--range", "0-60"}, narrow + "0-60'"},
        {{"--range", "C4"}, range + "C4'"},
        {{"--range", "H4-C6"}, range + "H4-C6'"},
        {{"--range", "60-128"}, range + "60-128'"},
        {{"--type", "int"}, "option --type takes 'char', 'signed char', 'unsigned char' or 'uint8_t', not 'int'"},
        {{"--progmem", "--type", "char"}, "option --progmem takes --type 'unsigned char' or 'uint8_t' only"},
        {{"--prefix", "9lives"}, prefix + "9lives'"},
        {{"--prefix", "a-b"}, prefix + "a-b'"},
        {{"--prefix="}, prefix + "'"},
        {{"--step", "0.3"}, "option --step takes 0.125, 0.25, 0.5 or 1 beats, not '0.3'"},
        {{"--grid-ms", "0"}, "option --grid-ms needs a number of milliseconds from 0.001 to 60000, not '0'"},
        {{"--grid-ms", "0.0000001"},
         "option --grid-ms needs a number of milliseconds from 0.001 to 60000, not '0.0000001'"},
        {{"--grid-ms", "60000.5"},
         "option --grid-ms needs a number of milliseconds from 0.001 to 60000, not '60000.5'"},
        {{"--step", "0.5", "--grid-ms", "20"}, "options --step and --grid-ms cannot be given together"},
        {{"--wav-loops", "2"}, "option --wav-loops needs --wav and --loop"},
        {{"--fit", "-1"}, "option --fit needs a number of bytes, not '-1'"},
        {{"--voice", "highest", "--voice", "lowest"}, "option --voice given more than once"},
    };
    for (const CCase& c : cases) {
        std::vector<std::string> args = c.m_args;
        args.push_back("in.mid");
        SCOPED_TRACE(c.m_message);
        const CRunResult result = RunConvert(args);
        // Bad usage has a status of its own, apart from the 1 of a file that --check cannot read
        // and the 3 of an exceeded budget.
        EXPECT_EQ(result.m_status, 2);
        EXPECT_EQ(result.m_out, "");
        EXPECT_EQ(result.m_err, "tallisk-convert: " + c.m_message + "\n" + kTryHelp);
    }
}

// Every option set, with every output at once: the text passes --check,
// the report names the options, the preview is written.
TEST(ConversionOptionsCli, EachOptionWorksWithTheOutputsTheReportTheBudgetThePreviewAndTheCheck)
{
    struct CCase
    {
        // The first argument must be the option that the report lists first, since the JSON check
        // below compares m_args[0] with the first entry of options.
        std::vector<std::string> m_args;
        std::string m_named; // in the text report's options line
    };
    // The report writes options in its own form, not as typed: "1,2,4-6" comes back as "1-2,4-6",
    // with the neighbours 1 and 2 joined into a range.
    const std::vector<CCase> cases = {
        {{"--voice", "highest"}, "--voice highest"},
        {{"--voice", "lowest", "--rearticulate"}, "--voice lowest --rearticulate"},
        {{"--channels", "1,2,4-6"}, "--channels 1-2,4-6"},
        {{"--no-drums"}, "--no-drums"},
        {{"--transpose", "-7", "--range", "C4-C6"}, "--transpose -7 --range C4-C6"},
        {{"--type", "unsigned char"}, "--type unsigned char"},
        {{"--type", "uint8_t", "--progmem"}, "--type uint8_t --progmem"},
        {{"--prefix", "duet_"}, "--prefix duet_"},
    };
    CTempDir dir;
    const std::string midi = kExamples + "duet.mid";
    const CRunResult plainWav = RunConvert({"--wav", dir / "plain.wav", "-o", dir / "plain.c", midi});
    ASSERT_EQ(plainWav.m_status, 0);
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_named);
        std::vector<std::string> args = c.m_args;
        for (const std::string& a : {std::string("-o"), dir / "out.c", std::string("--budget"), std::string("100000"),
                                     std::string("--wav"), dir / "out.wav", midi})
            args.push_back(a);
        // The copy is taken before --report=json goes into args, so each run gets one form of
        // report. Both runs write the same out.c and out.wav, and the file checks below see those
        // of the JSON run.
        std::vector<std::string> text = args;
        text.push_back("--report");
        const CRunResult withText = RunConvert(text);
        ASSERT_EQ(withText.m_status, 0) << withText.m_err;
        EXPECT_NE(withText.m_err.find("options: " + c.m_named + "\n"), std::string::npos) << withText.m_err;

        args.push_back("--report=json");
        const CRunResult withJson = RunConvert(args);
        ASSERT_EQ(withJson.m_status, 0) << withJson.m_err;
        // The JSON report has standard error to itself: json::parse throws on any other text
        // before or after it, which fails the test.
        const json report = json::parse(withJson.m_err);
        // report is const, and operator[] on a const JSON array has undefined behaviour when the
        // index is out of range, so an empty list must end the test here.
        ASSERT_FALSE(report["options"].empty());
        EXPECT_EQ(report["options"][0]["option"], c.m_args[0]);
        EXPECT_TRUE(report.contains("note_rules"));
        EXPECT_GT(ReadFileBytes(dir / "out.wav").size(), 44u);

        const CRunResult check = RunConvert({"--check", dir / "out.c"});
        EXPECT_EQ(check.m_status, 0) << check.m_out << check.m_err;
    }
    // A budget the arrays exceed still exits with 3.
    EXPECT_EQ(RunConvert({"--voice", "highest", "--budget", "1", "-o", dir / "out.c", midi}).m_status, 3);
    // A plain run's report names no options, as before.
    EXPECT_EQ(RunConvert({"--report", "-o", dir / "out.c", midi}).m_err.find("options:"), std::string::npos);
}

// The preview plays the arrays: a transposed text previews differently, one
// that only renames the arrays the same.
TEST(ConversionOptionsCli, ThePreviewPlaysWhatTheArraysHold)
{
    CTempDir dir;
    const std::string midi = kExamples + "duet.mid";
    ASSERT_EQ(RunConvert({"--wav", dir / "plain.wav", "-o", dir / "plain.c", midi}).m_status, 0);
    ASSERT_EQ(RunConvert({"--prefix", "x", "--wav", dir / "named.wav", "-o", dir / "named.c", midi}).m_status, 0);
    ASSERT_EQ(RunConvert({"--transpose", "12", "--wav", dir / "up.wav", "-o", dir / "up.c", midi}).m_status, 0);
    // Equal bytes show that the array names do not reach the preview, and that two runs over the
    // same notes write the same file.
    EXPECT_EQ(ReadFileBytes(dir / "named.wav"), ReadFileBytes(dir / "plain.wav"));
    EXPECT_NE(ReadFileBytes(dir / "up.wav"), ReadFileBytes(dir / "plain.wav"));
}

// The report counts what each rule did: a C-E-G chord under --voice
// highest passes two note starts over, a legato repeat is one silenced
// entry, and --range moves the keys outside it.
TEST(ConversionOptionsCli, TheReportCountsWhatTheRulesDid)
{
    CTempDir dir;
    // The chord takes ticks 0 to 4 and is followed by a gap, then key 60 sounds from 6 to 8 and
    // again from 8 to 10. At tick 8 the note-off comes before the note-on, so the two notes touch
    // without overlapping, and this is the one repeat that needs a silenced entry.
    const std::string midi = Fixture(dir, "song.mid",
                                     MidiFile(0, 4,
                                              {{{0, NoteOn(60)},
                                                {0, NoteOn(64)},
                                                {0, NoteOn(67)},
                                                {4, NoteOff(60)},
                                                {4, NoteOff(64)},
                                                {4, NoteOff(67)},
                                                {6, NoteOn(60)},
                                                {8, NoteOff(60)},
                                                {8, NoteOn(60)},
                                                {10, NoteOff(60)}}}));
    const CRunResult text =
        RunConvert({"--voice", "highest", "--rearticulate", "--range", "C3-B3", "--report", "-o", dir / "out.c", midi});
    ASSERT_EQ(text.m_status, 0) << text.m_err;
    // C3-B3 is keys 48 to 59, so all five note starts lie above it and move down an octave: 60 to
    // 48, 64 to 52, 67 to 55. The two that --voice passes over are counted as moved too. The
    // options come in the report's order, with --range before --rearticulate, not in that of the
    // command line.
    EXPECT_NE(text.m_err.find("options: --voice highest --range C3-B3 --rearticulate\n"
                              "voice: 2 note starts passed over\n"
                              "keys moved by octaves: 5\n"
                              "rearticulated: 1 entry silenced before a repeated note\n"),
              std::string::npos)
        << text.m_err;
    const CRunResult withJson = RunConvert(
        {"--voice", "highest", "--rearticulate", "--range", "C3-B3", "--report=json", "-o", dir / "out.c", midi});
    const auto report = json::parse(withJson.m_err);
    // The whole object is compared, so a rule missing from it or added to it fails the test as
    // surely as a wrong count.
    EXPECT_EQ(report["note_rules"], json::parse(R"({"passed_over": 2, "keys_moved": 5, "rearticulated": 1})"));
    EXPECT_EQ(report["arrays"][0]["cut"]["count"], 0) << "the passed-over keys cut nothing short";
}
