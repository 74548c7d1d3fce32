// tallisk-convert -d OUTDIR FILE...: many files in one process, and the Make
// dependency lines of -M and -MF.
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/BatchConvert.h"
#include "tests/cli/CliTestSupport.h"

namespace fs = std::filesystem;

namespace
{
// Runs the converter through RunConvert and compares its exit status, its two output streams and
// the files left in a temporary folder. Expected conversions mostly come from a second run on a
// single file, so the batch path is held to the single-file path rather than to stored text. The
// statuses expected are 0 for success, 1 when a file or folder fails, 2 for a usage error and 3
// when arrays exceed the budget. The last test calls the prefix rule directly, without running the
// converter.
const std::string kExamples = std::string(TALLISK_SOURCE_DIR) + "/examples/";
const std::string kTryHelp = "Try 'tallisk-convert --help' for more information.\n";

// Small files that convert differently: one note, a chord cut short, two
// tracks, and a file with no tracks at all.
std::vector<std::string> Fixtures(const CTempDir& dir)
{
    // Tests pick entries by position: 0 is one.mid, 4 is duet.mid and 5 is melody.mid, so a new
    // fixture belongs at the end. The stems must differ, because each stem becomes an output name
    // in one folder; two.tracks.mid has a second dot to show that only the last extension is
    // replaced.
    return {
        Fixture(dir, "one.mid", MidiFile(0, 96, {{{0, NoteOn(60)}, {96, NoteOff(60)}}})),
        Fixture(dir, "chord.mid",
                MidiFile(0, 480, {{{0, NoteOn(60)}, {0, NoteOn(64)}, {240, NoteOff(64)}, {960, NoteOff(60)}}})),
        Fixture(dir, "two.tracks.mid",
                MidiFile(1, 96, {{{0, TempoEvent(400000)}}, {{0, NoteOn(70)}, {384, NoteOff(70)}}})),
        Fixture(dir, "empty.mid", Bytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 0, 0, 96})),
        kExamples + "duet.mid",
        kExamples + "melody.mid",
    };
}

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more)
{
    // args is a copy, so a caller's list stays as it was. The added arguments go last, which lets
    // calls be nested with the options in front and the inputs behind.
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Converts the same seven inputs with one job, with fewer jobs than files and with more jobs than
// files. The outputs must not depend on how the work was shared out.
TEST(BatchTest, EveryOutputIsItsSingleFileConversionWhateverTheJobs)
{
    CTempDir dir;
    auto inputs = Fixtures(dir);
    inputs.push_back(Fixture(dir, "long.mid", LongControllerTracksAndAMelody()));
    for (const std::string jobs : {"1", "3", "64"}) {
        SCOPED_TRACE("--jobs " + jobs);
        // A fresh folder for each job count, so that files from an earlier round cannot stand in
        // for ones this round failed to write.
        const fs::path out = dir.Path() / ("out" + jobs);
        fs::create_directory(out);
        const CRunResult run = RunConvert(With({"-d", out.string(), "--jobs", jobs}, inputs));
        EXPECT_EQ(run.m_status, 0) << run.m_err;
        EXPECT_EQ(run.m_out, "");
        EXPECT_EQ(run.m_err, "");
        // The whole folder is compared, in alphabetical order and not in input order, so a
        // leftover working file would fail the test as surely as a missing output.
        EXPECT_EQ(FolderNames(out), (std::vector<std::string>{"chord.c", "duet.c", "empty.c", "long.c", "melody.c",
                                                              "one.c", "two.tracks.c"}));
        for (const auto& input : inputs)
            EXPECT_EQ(ReadFileBytes((out / (fs::path(input).stem().string() + ".c")).string()),
                      RunConvert({input}).m_out)
                << input;
    }
}

// Input 0 is named on the command line and inputs 1 to 5 come from the list, so a full set of six
// outputs shows that the two sources are added together.
TEST(BatchTest, ListsFromAFileOrStandardInputAndAnotherSuffix)
{
    CTempDir dir;
    const auto inputs = Fixtures(dir);
    std::string list;
    for (std::size_t i = 1; i < inputs.size(); ++i)
        list += inputs[i] + (i == 3 ? "\n\n" : "\n"); // an empty line names nothing
    // Drops the final newline, so melody.mid must be read from a last line that ends with the
    // file.
    list.pop_back();                                  // the last line without its line end
    const std::string listFile = Fixture(dir, "list", list);
    fs::create_directory(dir / "a");
    fs::create_directory(dir / "b");

    const CRunResult fromFile = RunConvert({"-d", dir / "a", "--suffix", ".h", "--files-from", listFile, inputs[0]});
    EXPECT_EQ(fromFile.m_status, 0) << fromFile.m_err;
    // The second argument is the path of the file to use as standard input, which --files-from -
    // then reads as the list. This run also uses the joined spelling --suffix=.h where the first
    // one used two arguments.
    const CRunResult fromStdin = RunConvert({"-d", dir / "b", "--suffix=.h", "--files-from", "-", inputs[0]}, listFile);
    EXPECT_EQ(fromStdin.m_status, 0) << fromStdin.m_err;
    for (const auto* folder : {"a", "b"}) {
        EXPECT_EQ(FolderNames(dir.Path() / folder).size(), inputs.size());
        for (const auto& input : inputs)
            EXPECT_EQ(ReadFileBytes(dir / (std::string(folder) + "/" + fs::path(input).stem().string() + ".h")),
                      RunConvert({input}).m_out);
    }
}

// Covers three ways to fail: an input that does not exist, an input that is a folder, and an
// output that cannot be put in place. The good file stands between failing ones, so neither an
// earlier nor a later failure may cost its output.
TEST(BatchTest, AFileThatFailsIsNamedAndTheOthersGoOn)
{
    CTempDir dir;
    const std::string good = Fixture(dir, "good.mid", MidiFile(0, 96, {{{0, NoteOn(60)}, {96, NoteOff(60)}}}));
    const std::string missing = dir / "missing.mid";
    fs::create_directory(dir / "folder.mid");
    fs::create_directory(dir / "out");
    // An output that cannot be replaced: a folder in its place.
    const std::string blocked = Fixture(dir, "blocked.mid", MidiFile(0, 96, {{{0, NoteOn(62)}, {96, NoteOff(62)}}}));
    fs::create_directory(dir / "out/blocked.c");
    // Text from before the run, so the later comparison proves that an existing output is replaced
    // in full.
    WriteFileBytes(dir / "out/good.c", "old text");

    const CRunResult run = RunConvert({"-d", dir / "out", missing, good, dir / "folder.mid", blocked});
    EXPECT_EQ(run.m_status, 1);
    // The messages follow the order of the arguments. A failure on the input side names the input
    // alone, while a failure to write names the input and then the output.
    EXPECT_EQ(run.m_err, "tallisk-convert: " + missing + ": " + std::strerror(ENOENT) + "\n" +
                             "tallisk-convert: " + (dir / "folder.mid") + ": " + std::strerror(EISDIR) + "\n" +
                             "tallisk-convert: " + blocked + ": " + (dir / "out/blocked.c") + ": " +
                             std::strerror(EISDIR) + "\n");
    EXPECT_EQ(ReadFileBytes(dir / "out/good.c"), RunConvert({good}).m_out);
    // The name blocked.c is the folder made above, still in its place. The two unreadable inputs
    // leave nothing behind, not even an empty output.
    EXPECT_EQ(FolderNames(dir.Path() / "out"), (std::vector<std::string>{"blocked.c", "good.c"}));
}

// Each row is a command line and the one message it must give. All rows share one output folder,
// which has to be empty after each of them.
TEST(BatchTest, UsageErrorsComeBeforeAnythingIsWritten)
{
    CTempDir dir;
    const std::string a = Fixture(dir, "song.mid", MidiFile(0, 96, {{{0, NoteOn(60)}, {96, NoteOff(60)}}}));
    fs::create_directory(dir / "sub");
    // Same stem as song.mid but another folder and another case of extension, so both inputs map
    // to out/song.c.
    const std::string b = Fixture(dir, "sub/song.MID", MidiFile(0, 96, {{{0, NoteOn(60)}, {96, NoteOff(60)}}}));
    const std::string c = Fixture(dir, "other.mid", MidiFile(0, 96, {{{0, NoteOn(60)}, {96, NoteOff(60)}}}));
    const std::string list = Fixture(dir, "list", b + "\n");
    // This name and the next give different outputs, 'a b.c' and 'a-b.c', but the space and the
    // hyphen both turn into an underscore. They clash only when --prefix-from-name is given, as
    // a_b_.
    const std::string spaced = Fixture(dir, "a b.mid", MidiFile(0, 96, {{{0, NoteOn(60)}, {96, NoteOff(60)}}}));
    const std::string dashed = Fixture(dir, "a-b.mid", MidiFile(0, 96, {{{0, NoteOn(60)}, {96, NoteOff(60)}}}));
    fs::create_directory(dir / "out");
    const std::string out = dir / "out";
    // The rows with /x/1.mid and /y/_1.mid name paths that the test never creates. The clash of
    // prefixes must be reported rather than a missing file, so the check has to come before the
    // inputs are opened.
    const struct
    {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"-d", out, c, a, b}, "'" + a + "' and '" + b + "' would both write " + out + "/song.c"},
        {{"-d", out, c, a, "--files-from", list}, "'" + a + "' and '" + b + "' would both write " + out + "/song.c"},
        {{"-d", out, a, "-"}, "option -d needs named input files: standard input has no name (use -o)"},
        {{"-d", out, "-o", "x.c", a}, "option -d takes none of -o, --wav, --bpm, --track and --us-per-entry"},
        {{"-d", out, "--wav", "x.wav", a}, "option -d takes none of -o, --wav, --bpm, --track and --us-per-entry"},
        {{"-d", out}, "no input file"},
        {{"-d", out, "--fit", "2048", a}, "option --fit converts one file at a time: it takes no -d"},
        {{"-d", out, "--jobs", "0", a}, "option --jobs needs a number of files from 1 to 4096, not '0'"},
        {{"-d", out, "-j", "many", a}, "option --jobs needs a number of files from 1 to 4096, not 'many'"},
        {{"-d", out, "--suffix", "x/.c", a}, "option --suffix needs an extension such as .h, not 'x/.c'"},
        {{"-d", out, "--suffix", ".d", "-M", a},
         "option -M would write its rules over the outputs: name another file with -MF"},
        {{a, c}, "more than one input file ('" + a + "' and '" + c + "')"},
        {{"--suffix", ".h", a}, "option --suffix needs -d"},
        {{"--files-from", list}, "option --files-from needs -d"},
        {{"-j4", a}, "option --jobs needs -d"},
        {{"-M", a}, "option -M needs -o OUT or -d OUTDIR: the dependency line names the output"},
        {{"-MF", "x.d", a}, "option -MF needs -o OUT or -d OUTDIR: the dependency line names the output"},
        {{"-M", "-o", "song.d", a}, "option -M would write its rule over the output: name another file with -MF"},
        {{"-Mx", "-o", "x.c", a}, "unknown option '-Mx'"},
        {{"--check", a, "-d", out}, "option --check takes no other options"},
        {{"-d", out, "--prefix", "x_", "--prefix-from-name", a},
         "options --prefix and --prefix-from-name cannot be given together"},
        {{"-d", out, "--voice", "loudest", a}, "option --voice takes 'last', 'highest' or 'lowest', not 'loudest'"},
        {{"-d", out, "--prefix-from-name", a, spaced, dashed},
         "'" + spaced + "' and '" + dashed + "' would both name their arrays a_b_Track...: rename one of them"},
        {{"-d", out, "--prefix-from-name", "--files-from", list, c, "/x/1.mid", "/y/_1.mid"},
         "'/x/1.mid' and '/y/_1.mid' would both name their arrays _1_Track...: rename one of them"},
    };
    for (const auto& test : cases) {
        std::string shown;
        for (const auto& arg : test.args)
            shown += arg + " ";
        // Shows the row's command line when one of its checks fails, since the rows have no names.
        SCOPED_TRACE(shown);
        const CRunResult run = RunConvert(test.args);
        EXPECT_EQ(run.m_status, 2);
        EXPECT_EQ(run.m_err, "tallisk-convert: " + test.error + "\n" + kTryHelp);
        EXPECT_EQ(FolderNames(dir.Path() / "out"), std::vector<std::string>{});
    }
    // The output folder must be there.
    const CRunResult noFolder = RunConvert({"-d", dir / "nowhere", a});
    // A missing output folder counts as a failure of the file system, not of usage: the status is
    // 1 and the hint about --help is absent.
    EXPECT_EQ(noFolder.m_status, 1);
    EXPECT_EQ(noFolder.m_err, "tallisk-convert: " + (dir / "nowhere") + ": " + std::strerror(ENOENT) + "\n");
}

// Reports go to standard error, one line of JSON for each converted file, and must keep the order
// of the arguments. The second half checks how the budget of 40 bytes shows up in the status and
// in the text.
TEST(BatchTest, JsonReportIsOneDocumentPerLineInTheOrderGiven)
{
    CTempDir dir;
    const auto inputs = Fixtures(dir);
    fs::create_directory(dir / "out");
    const std::string missing = dir / "missing.mid";
    const CRunResult run =
        RunConvert(With({"-d", dir / "out", "--report=json", "--budget", "40", inputs[4], missing}, inputs));
    // duet.mid twice would write one output twice.
    EXPECT_EQ(run.m_status, 2);

    // The missing file comes first, so its plain message is the first line and the JSON documents
    // follow it.
    const CRunResult ok = RunConvert(With({"-d", dir / "out", "--report=json", "--budget", "40", missing}, inputs));
    EXPECT_EQ(ok.m_status, 1) << "a failed file outweighs the budget";
    std::istringstream lines(ok.m_err);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "tallisk-convert: " + missing + ": " + std::strerror(ENOENT));
    for (const auto& input : inputs) {
        ASSERT_TRUE(std::getline(lines, line));
        const auto json = nlohmann::json::parse(line);
        EXPECT_EQ(json["file"], input);
        EXPECT_EQ(json["output"], dir / ("out/" + fs::path(input).stem().string() + ".c"));
        // The document holds what the single-file report holds.
        const CRunResult single = RunConvert({"--report=json", "--budget", "40", input});
        auto alone = nlohmann::json::parse(single.m_err);
        // The output path is the one field taken over from the batch document, because the single
        // run has no output folder. Everything else must match, the budget fields included.
        alone["output"] = json["output"];
        EXPECT_EQ(json, alone);
    }
    // Nothing may follow the last document, so with a report the budget gives no separate warning
    // lines.
    EXPECT_FALSE(std::getline(lines, line));

    // The text reports, in the order given, with the budget's warnings.
    const CRunResult text = RunConvert({"-d", dir / "out", "--report", "--budget", "40", inputs[0], inputs[4]});
    EXPECT_EQ(text.m_status, 3);
    // The batch text is the two single-file reports joined together, with no heading or separator
    // of its own.
    EXPECT_EQ(text.m_err, RunConvert({"--report", "--budget", "40", inputs[0]}).m_err +
                              RunConvert({"--report", "--budget", "40", inputs[4]}).m_err);

    // Over the budget and nothing failed: 3, as for one file.
    EXPECT_EQ(RunConvert(With({"-d", dir / "out", "--budget", "40"}, inputs)).m_status, 3);

    // Without a report, each warning names the file whose arrays are over.
    const CRunResult bare = RunConvert({"-d", dir / "out", "--budget", "40", inputs[0], inputs[4], inputs[5]});
    EXPECT_EQ(bare.m_status, 3);
    // The excess is the size less the budget: 72 - 40 = 32 for duet.mid and 64 - 40 = 24 for
    // melody.mid. one.mid fits, so it is not mentioned.
    EXPECT_EQ(bare.m_err, "tallisk-convert: " + inputs[4] +
                              ": warning: the arrays take 72 bytes, 32 over the budget of 40 bytes\n"
                              "tallisk-convert: " +
                              inputs[5] + ": warning: the arrays take 64 bytes, 24 over the budget of 40 bytes\n");
}

TEST(BatchTest, DependencyLinesForMake)
{
    CTempDir dir;
    const std::string spaced = Fixture(dir, "my song$1.mid", MidiFile(0, 96, {{{0, NoteOn(60)}, {96, NoteOff(60)}}}));
    const std::string plain = kExamples + "melody.mid";
    fs::create_directory(dir / "out");
    // Escapes spaces in the temporary folder's path, so the expected rules hold wherever that
    // folder lies. The path of the examples is used unescaped below, so it must contain no space
    // or dollar sign.
    const std::string escapedDir = [&] {
        std::string s;
        for (char ch : dir.Path().string())
            s += ch == ' ' ? std::string("\\ ") : std::string(1, ch);
        return s;
    }();

    // One output: next to it, or in -MF's file.
    CRunResult run = RunConvert({"-M", "-o", dir / "out/one.c", spaced});
    EXPECT_EQ(run.m_status, 0) << run.m_err;
    // With -M alone the rule's file takes the output's name with .d in place of .c.
    EXPECT_EQ(ReadFileBytes(dir / "out/one.d"), escapedDir + "/out/one.c: " + escapedDir + "/my\\ song$$1.mid\n");
    // The path would lead back to an existing folder, but deps itself does not exist, so opening
    // the file fails.
    run = RunConvert({"-o", dir / "two.c", "-MF", dir / "deps/../two.dep", plain});
    EXPECT_NE(run.m_status, 0) << "the folder of -MF is not made";
    // -MF is enough by itself to ask for a rule; -M is not needed beside it.
    run = RunConvert({"-o", dir / "two.c", "-MF", dir / "two.dep", plain});
    EXPECT_EQ(run.m_status, 0) << run.m_err;
    EXPECT_EQ(ReadFileBytes(dir / "two.dep"), escapedDir + "/two.c: " + plain + "\n");

    // Many: one .d beside each output, or all lines in one file, for the
    // files that were written.
    fs::create_directory(dir / "many");
    run = RunConvert({"-d", dir / "many", "-M", spaced, plain, dir / "missing.mid"});
    EXPECT_EQ(run.m_status, 1);
    // missing.mid has neither an output nor a .d file, so Make never sees a rule for something
    // that was not written. File names keep the space and the dollar as they are; only the rule's
    // text escapes them.
    EXPECT_EQ(FolderNames(dir.Path() / "many"),
              (std::vector<std::string>{"melody.c", "melody.d", "my song$1.c", "my song$1.d"}));
    EXPECT_EQ(ReadFileBytes(dir / "many/melody.d"), escapedDir + "/many/melody.c: " + plain + "\n");
    run = RunConvert({"-d", dir / "many", "-MF", dir / "all.d", spaced, plain});
    EXPECT_EQ(run.m_status, 0) << run.m_err;
    // One file collects a rule for each output, in the order of the inputs.
    EXPECT_EQ(ReadFileBytes(dir / "all.d"), escapedDir + "/many/my\\ song$$1.c: " + escapedDir + "/my\\ song$$1.mid\n" +
                                                escapedDir + "/many/melody.c: " + plain + "\n");
}

TEST(BatchTest, ConversionOptionsAndPrefixFromNameApplyToEveryFile)
{
    CTempDir dir;
    const auto inputs = Fixtures(dir);
    fs::create_directory(dir / "out");
    // The value -3 begins with a dash and must still be read as the value of --transpose, not as
    // another option.
    const std::vector<std::string> conversion{"--transpose", "-3", "--type", "unsigned char"};
    const CRunResult run = RunConvert(With(With({"-d", dir / "out", "--prefix-from-name"}, conversion), inputs));
    ASSERT_EQ(run.m_status, 0) << run.m_err;
    for (const auto& input : inputs) {
        // The expected prefix is worked out here and passed with --prefix, so --prefix-from-name
        // must equal giving each file its own prefix by hand.
        const std::string prefix = CBatchConvert::PrefixFromName(input);
        const std::string single = RunConvert(With(With({"--prefix", prefix}, conversion), {input})).m_out;
        EXPECT_EQ(ReadFileBytes(dir / ("out/" + fs::path(input).stem().string() + ".c")), single) << input;
        // One file names its arrays after itself too.
        EXPECT_EQ(RunConvert(With(With({"--prefix-from-name"}, conversion), {input})).m_out, single);
    }
    // The loop compares the converter with itself, so this fixed text makes sure that the type and
    // the prefix really reach the output.
    EXPECT_NE(ReadFileBytes(dir / "out/two.tracks.c").find("const unsigned char two_tracks_Track0[]"),
              std::string::npos);
}

TEST(BatchTest, PrefixFromName)
{
    // The folder and the last extension go, other characters outside letters, digits and
    // underscores become underscores, and one underscore is added at the end. A leading digit gets
    // an underscore before it, since a C name cannot start with one. The replacement is by byte:
    // the two bytes C3 A9 give two underscores, and the closing one makes caf___. A name that is
    // just .mid has no extension to drop.
    const std::pair<const char*, const char*> cases[] = {
        {"bill-bailey.mid", "bill_bailey_"},
        {"songs/1up.mid", "_1up_"},
        {"a.b.mid", "a_b_"},
        {"Theme_2.MID", "Theme_2_"},
        {"caf\xC3\xA9.mid", "caf___"},
        {"noext", "noext_"},
        {".mid", "_mid_"},
    };
    for (const auto& [path, prefix] : cases)
        EXPECT_EQ(CBatchConvert::PrefixFromName(path), prefix) << path;
}
} // namespace
