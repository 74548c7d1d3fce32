// No output of a run replaces one of its inputs, and no two outputs of a run
// are one file: such runs stop before anything is written.
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>

#include "tests/cli/CliTestSupport.h"

namespace fs = std::filesystem;

namespace
{
const std::string kMelody = std::string(TALLISK_SOURCE_DIR) + "/examples/melody.mid";

// Every entry under the folder: links as their targets, files as bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(e.path(), folder).string();
        // This has to be asked first: is_symlink looks at the entry itself, while is_regular_file
        // follows a link, so the other way round a link to song.mid would be recorded by its
        // target's bytes.
        if (e.is_symlink())
            entries[name] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            entries[name] = ReadFileBytes(e.path().string());
        else
            entries[name] = "folder";
    }
    return entries;
}

// The text to replace must not be empty: find would then match at every position and the loop
// would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    // Each search starts after the text just put in. With "/tmp/D/" for "D/", searching again from
    // the same place would find the new "D/" and never finish.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// One command line that must be refused. "D/" is replaced wherever it occurs, so no argument or
// message may contain those two characters for another reason.
struct CHostileRun
{
    const char* m_name;
    // Runs once the common files are in place and before the first snapshot, so the links and
    // copies it makes count as part of the untouched state.
    std::function<void(const fs::path&)> m_setup; // beyond D/song.mid and D/songs/{a,b}.mid
    std::vector<std::string> m_args;              // "D/" stands for the folder
    std::string m_message;                        // after "tallisk-convert: "
};

TEST(RunFiles, AnOutputThatIsAnInputOrAnotherOutputStopsTheRunBeforeAnyWrite)
{
    // Rows without extra files still need something to call: an empty std::function would throw
    // std::bad_function_call.
    const auto none = [](const fs::path&) {};
    // Some clashes do not show in the arguments. With -o D/song.c, -M writes D/song.d; with -d
    // D/songs, the input D/song.mid becomes D/songs/song.c. A hard link has no target to resolve,
    // so only the file's identity gives it away, while D/new.c and the dangling link to it have no
    // file yet to identify. D/list.txt is not created, so that row also needs the clash to be
    // reported ahead of a missing input.
    const std::vector<CHostileRun> rows = {
        {"-o over the input", none, {"-o", "D/song.mid", "D/song.mid"}, "'D/song.mid' (-o) and 'D/song.mid' (input)"},
        {"-MF over the input",
         none,
         {"-o", "D/out.c", "-MF", "D/song.mid", "D/song.mid"},
         "'D/song.mid' (-MF) and 'D/song.mid' (input)"},
        {"--wav over the input",
         none,
         {"-o", "D/out.c", "--wav", "D/song.mid", "D/song.mid"},
         "'D/song.mid' (--wav) and 'D/song.mid' (input)"},
        {"--wav over -o, neither there yet",
         none,
         {"-o", "D/both.c", "--wav", "D/both.c", "D/song.mid"},
         "'D/both.c' (--wav) and 'D/both.c' (-o)"},
        {"-MF over -o",
         none,
         {"-o", "D/both.c", "-MF", "D/./both.c", "D/song.mid"},
         "'D/./both.c' (-MF) and 'D/both.c' (-o)"},
        {"-M beside -o over the input",
         [](const fs::path& d) { fs::copy_file(d / "song.mid", d / "song.d"); },
         {"-o", "D/song.c", "-M", "D/song.d"},
         "'D/song.d' (-M) and 'D/song.d' (input)"},
        {"-o through a symbolic link",
         [](const fs::path& d) { fs::create_symlink("song.mid", d / "link.c"); },
         {"-o", "D/link.c", "D/song.mid"},
         "'D/link.c' (-o) and 'D/song.mid' (input)"},
        {"-o through a hard link",
         [](const fs::path& d) { fs::create_hard_link(d / "song.mid", d / "hard.c"); },
         {"-o", "D/hard.c", "D/song.mid"},
         "'D/hard.c' (-o) and 'D/song.mid' (input)"},
        {"--wav through a dangling link onto -o",
         [](const fs::path& d) { fs::create_symlink("new.c", d / "dangling.wav"); },
         {"-o", "D/new.c", "--wav", "D/dangling.wav", "D/song.mid"},
         "'D/dangling.wav' (--wav) and 'D/new.c' (-o)"},
        {"-d with --suffix .mid over its inputs",
         none,
         {"-d", "D/songs", "--suffix", ".mid", "D/songs/a.mid", "D/songs/b.mid"},
         "'D/songs/a.mid' (-d) and 'D/songs/a.mid' (input)"},
        {"-d over a symbolic link to an input",
         [](const fs::path& d) { fs::create_symlink("../song.mid", d / "songs" / "song.c"); },
         {"-d", "D/songs", "D/song.mid"},
         "'D/songs/song.c' (-d) and 'D/song.mid' (input)"},
        {"-d over its list of files",
         [](const fs::path& d) { WriteFileBytes((d / "songs/list.mid").string(), (d / "song.mid").string() + "\n"); },
         {"-d", "D/songs", "--suffix", ".mid", "--files-from", "D/songs/list.mid", "D/list.txt"},
         "'D/songs/list.mid' (-d) and 'D/songs/list.mid' (input)"},
        {"-d -M over an input",
         [](const fs::path& d) { fs::copy_file(d / "song.mid", d / "songs" / "a.d"); },
         {"-d", "D/songs", "-M", "D/song.mid", "D/songs/a.d"},
         "'D/songs/a.d' (-M) and 'D/songs/a.d' (input)"},
        {"-d -MF over an output",
         none,
         {"-d", "D/songs", "-MF", "D/songs/song.c", "D/song.mid"},
         "'D/songs/song.c' (-MF) and 'D/songs/song.c' (-d)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.m_name);
        CTempDir dir;
        fs::copy_file(kMelody, dir / "song.mid");
        fs::create_directory(dir / "songs");
        fs::copy_file(kMelody, dir / "songs/a.mid");
        fs::copy_file(kMelody, dir / "songs/b.mid");
        row.m_setup(dir.Path());
        const auto before = Snapshot(dir.Path());
        std::vector<std::string> args;
        for (const auto& a : row.m_args)
            args.push_back(Replace(a, "D/", dir.Path().string() + "/"));
        const CRunResult run = RunConvert(args);
        EXPECT_EQ(run.m_status, 2);
        EXPECT_EQ(run.m_out, "");
        EXPECT_EQ(run.m_err, "tallisk-convert: " + Replace(row.m_message, "D/", dir.Path().string() + "/") +
                                 " are the same file\n");
        // Names are compared as well as contents, so a new output or a temporary file left behind
        // fails the row, not just a damaged input.
        EXPECT_EQ(Snapshot(dir.Path()), before);
    }
}

// Standard output redirected into the input is the input too; the outputs
// that share one descriptor follow each other there, and devices are
// written as they are.
TEST(RunFiles, DescriptorsAndDevices)
{
    CTempDir dir;
    fs::copy_file(kMelody, dir / "song.mid");
    const std::string song = dir / "song.mid";
    // Appending matters: with ">" the shell would empty song.mid before the converter started, and
    // the comparison below would fail whatever the converter did.
    const int intoInput = RunShell("'" + std::string(TALLISK_CONVERT_PATH) + "' '" + song + "' >>'" + song + "' 2>'" +
                                   (dir / "err") + "'");
    EXPECT_EQ(intoInput, 2);
    EXPECT_EQ(ReadFileBytes(dir / "err"), "tallisk-convert: '-' (-o) and '" + song + "' (input) are the same file\n");
    EXPECT_EQ(ReadFileBytes(song), ReadFileBytes(kMelody));

    struct CRow
    {
        std::vector<std::string> m_args;
    };
    // The first two rows give both outputs one name, which the test above sees refused for a
    // regular path; a device or the shared standard output is accepted.
    for (const auto& row : std::vector<CRow>{
             {{"-o", "/dev/null", "--wav", "/dev/null", song}},
             {{"-o", "/dev/stdout", "-MF", "/dev/stdout", song}},
             {{"-o", dir / "a.c", "--wav", "/dev/null", song}},
         }) {
        // Positions 1 and 3 are the two output names, so a new row has to keep the order option,
        // name, option, name.
        SCOPED_TRACE(row.m_args[1] + " " + row.m_args[3]);
        const CRunResult run = RunConvert(row.m_args, "/dev/null", dir / "stdout");
        EXPECT_EQ(run.m_status, 0) << run.m_err;
        EXPECT_EQ(run.m_err, "");
    }

    // Standard input read from a file is that file: no output replaces it.
    struct CStdinRow
    {
        std::vector<std::string> m_args;
        std::string m_output; // as the message names it, with its option
    };
    // Descriptor 0 is open on song.mid in each row, so /dev/stdin and /dev/fd/0 lead to the same
    // file as its own path.
    for (const auto& row : std::vector<CStdinRow>{
             {{"-o", song, "-"}, "'" + song + "' (-o)"},
             {{"-o", "/dev/stdin", "-"}, "'/dev/stdin' (-o)"},
             {{"-o", "/dev/fd/0", "-"}, "'/dev/fd/0' (-o)"},
             {{"--loop", "-o", song, "-"}, "'" + song + "' (-o)"},
             {{"-o", dir / "b.c", "--header", song, "-"}, "'" + song + "' (--header)"},
             {{"-o", dir / "b.c", "-M", "-MF", song, "-"}, "'" + song + "' (-MF)"},
         }) {
        SCOPED_TRACE(row.m_output);
        const CRunResult run = RunConvert(row.m_args, song);
        EXPECT_EQ(run.m_status, 2);
        EXPECT_EQ(run.m_err, "tallisk-convert: " + row.m_output + " and '-' (input) are the same file\n");
        // The rows share one song.mid, so it is checked after each run; damage would otherwise be
        // carried into the next row's input.
        EXPECT_EQ(ReadFileBytes(song), ReadFileBytes(kMelody));
    }
    // Standard output appended to it is refused too; from another file, the
    // same run converts.
    const int appended = RunShell("'" + std::string(TALLISK_CONVERT_PATH) + "' - <'" + song + "' >>'" + song + "' 2>'" +
                                  (dir / "err") + "'");
    EXPECT_EQ(appended, 2);
    EXPECT_EQ(ReadFileBytes(dir / "err"), "tallisk-convert: '-' (-o) and '-' (input) are the same file\n");
    EXPECT_EQ(ReadFileBytes(song), ReadFileBytes(kMelody));
    const CRunResult apart = RunConvert({"-o", dir / "c.c", "-"}, song);
    EXPECT_EQ(apart.m_status, 0) << apart.m_err;
    EXPECT_EQ(ReadFileBytes(dir / "c.c"), ConvertInProcess(kMelody));
}
} // namespace

namespace
{
// Many writers at once to an output with a second hard link, which is
// rewritten in place: each takes the file in turn, so it ends as one whole
// text, the last writer's.
TEST(RunFiles, ParallelWritersOfAHardLinkedOutputTakeTurns)
{
    CTempDir dir;
    const std::string a = dir / "a.mid";
    const std::string b = dir / "b.mid";
    fs::copy_file(kMelody, a);
    fs::copy_file(std::string(TALLISK_SOURCE_DIR) + "/examples/duet.mid", b);
    const std::string textA = RunConvert({a}).m_out;
    const std::string textB = RunConvert({b}).m_out;
    const std::string out = dir / "out.c";
    // The file has to exist before it can get a second link, and "old" is neither text, so a first
    // round that wrote nothing would fail.
    WriteFileBytes(out, "old");
    fs::create_hard_link(out, dir / "link.c");
    // Every writer runs in the background, 25 on each input: odd i takes a, even i takes b. A
    // failed one leaves a line in the failures file, because the shell's wait without operands
    // returns 0 whatever its jobs returned.
    std::string writers;
    for (int i = 0; i < 50; ++i)
        writers += "'" + std::string(TALLISK_CONVERT_PATH) + "' -o '" + out + "' '" + (i % 2 ? a : b) +
                   "' || echo failed >>'" + (dir / "failures") + "' &\n";
    // Whether writers collide depends on scheduling, so the 50 are started 20 times, 1000 runs in
    // all. The failures file is not removed between rounds: one failure also fails the rounds
    // after it.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(RunShell(writers + "wait"), 0);
        EXPECT_FALSE(fs::exists(dir / "failures"));
        const std::string text = ReadFileBytes(out);
        // A mix of two writers' texts, or a short text with the tail of a longer one behind it,
        // equals neither.
        EXPECT_TRUE(text == textA || text == textB) << text.size() << " bytes";
        // Renaming a new file over out.c would leave it with one link, and link.c with the former
        // text.
        EXPECT_EQ(fs::hard_link_count(out), 2u);
    }
}
} // namespace
