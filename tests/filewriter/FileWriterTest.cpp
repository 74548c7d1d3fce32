// CFileWriter: which way each kind of target is written, what the file keeps
// (contents, links, owner, mode), and what a failure or a signal leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "filewriter/FileWriter.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace
{
// The ids need no account behind them: chown, setgid and setuid take plain numbers. What matters
// is that they differ from root's 0, so files given to them belong to someone other than the user
// running the test.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Hidden names are listed too, so a temporary file left behind shows up in the comparison. A
// directory is read in no particular order, hence the sort before comparing with a fixed list.
std::vector<std::string> FilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions returning
// void. After a failed stat the caller gets a zeroed struct, so its own checks usually fail as
// well.
struct stat StatOf(const std::string& path)
{
    struct stat st
    {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// Runs body in a child process, as user when the test runs as root, and
// returns the child's exit status (body's result), or -1 when it did not exit.
int InChild(const std::function<int()>& body, uid_t user = ::geteuid(), gid_t group = ::getegid())
{
    // fork copies whatever is still buffered; without the flush, pending test output could be
    // printed by both processes.
    std::cout.flush();
    const pid_t child = ::fork();
    // The child must not get back into gtest. _exit ends it without static destructors or the
    // fixture's destructor, so the temporary folder stays for the parent. Objects inside body are
    // still destroyed when it returns.
    if (child == 0) {
        // The group goes first: once setuid has given up root, setgid to another group would be
        // refused. Status 100 marks a failed switch, apart from the small codes the bodies return.
        if (::geteuid() == 0 && (::setgid(group) != 0 || ::setuid(user) != 0))
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    // A child killed by a signal also gives -1, so no caller can mistake it for a result. An exit
    // status carries only eight bits, so body should return 0 to 255.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Writes text to path with the writer and commits; 0 on success, otherwise
// the errno, with the writer's mode in *mode.
int WriteWhole(const std::string& path, const std::string& text, CFileWriter::EMode* mode = nullptr,
               const CFileWriterOptions& options = {})
{
    CFileWriter writer;
    const bool opened = writer.Open(path, options);
    // Read before Commit and even after a failed Open, so a caller sees the way chosen for the
    // target whatever happens next.
    if (mode != nullptr)
        *mode = writer.Mode();
    // The chain stops at the first step that fails. A failure without an errno becomes -1, so that
    // 0 can only mean that all three steps succeeded.
    if (!opened || !writer.Write(text.data(), text.size()) || !writer.Commit())
        return writer.Error() != 0 ? writer.Error() : -1;
    return 0;
}

class FileWriter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::chmod(dir.Path().c_str(), 0755);
        // With this mask a file created with 0666 ends up as 0644, whatever mask the test was
        // started with. The mask belongs to the whole process, so TearDown puts the old one back.
        m_mask = ::umask(022);
    }
    void TearDown() override { ::umask(m_mask); }
    static void NeedRoot()
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to set up files of another user";
    }

    CTempDir dir;
    mode_t m_mask = 0;
};

TEST_F(FileWriter, EachKindOfTargetIsWrittenItsWay)
{
    const std::string path = dir / "song.c";
    const std::string other = dir / "other-name.c";
    CFileWriter::EMode mode{};

    // A new file and a plain existing one are replaced through a new file.
    ASSERT_EQ(WriteWhole(path, "first", &mode), 0);
    EXPECT_EQ(mode, CFileWriter::EMode::kReplace);
    EXPECT_EQ(StatOf(path).st_mode & 07777, 0644u);
    ::chmod(path.c_str(), 0600);
    // The inode number tells the two ways apart: a replacement puts another file under the name, a
    // rewrite in place keeps the number. The mode 0600 differs from the 0644 of a new file, so it
    // shows that the mode was carried over.
    const ino_t before = StatOf(path).st_ino;
    ASSERT_EQ(WriteWhole(path, "second", &mode), 0);
    EXPECT_EQ(mode, CFileWriter::EMode::kReplace);
    EXPECT_NE(StatOf(path).st_ino, before);
    EXPECT_EQ(StatOf(path).st_mode & 07777, 0600u);

    // A file with a second hard link is rewritten in place: both names see
    // the new text, and it is still one file.
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    const ino_t linked = StatOf(path).st_ino;
    ASSERT_EQ(WriteWhole(path, "third, longer", &mode), 0);
    EXPECT_EQ(mode, CFileWriter::EMode::kInPlace);
    EXPECT_EQ(ReadFileBytes(other), "third, longer");
    EXPECT_EQ(StatOf(path).st_ino, linked);
    // Written through one name and read through the other. Three bytes go over thirteen, so
    // without cutting the file the result would be "4thrd, longer".
    ASSERT_EQ(WriteWhole(other, "4th", &mode), 0); // shorter: nothing of the old text stays
    EXPECT_EQ(ReadFileBytes(path), "4th");

    // A pipe is written as it is.
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The read end has to be open first, since opening a pipe for writing waits for a reader or
    // fails without one. O_NONBLOCK lets this open return at once although there is no writer yet.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(WriteWhole(fifo, "piped", &mode), 0);
    EXPECT_EQ(mode, CFileWriter::EMode::kDirect);
    char buffer[16] = {};
    // The five bytes stay in the pipe after the writer has closed it, because the read end is
    // still open.
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 5);
    ::close(reader);
    CFileWriterOptions noSpecial;
    noSpecial.m_specialFiles = false;
    EXPECT_EQ(WriteWhole(fifo, "piped", nullptr, noSpecial), EINVAL);

    EXPECT_EQ(WriteWhole(dir / "nowhere/song.c", "x"), ENOENT);
    EXPECT_EQ(WriteWhole(dir.Path().string(), "x"), EISDIR);
    // Neither the refused pipe nor the two failed opens may leave a temporary file or create the
    // missing folder.
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"other-name.c", "pipe", "song.c"}));
}

TEST_F(FileWriter, TheNewFileHasNoNameUntilItIsCommitted)
{
    const std::string path = dir / "song.c";
    WriteFileBytes(path, "old");
    CFileWriter writer;
    ASSERT_TRUE(writer.Open(path));
    ASSERT_TRUE(writer.Write("new", 3));
    // Between Write and Commit the folder must list just the old file. A second name here means
    // that the new contents went to a named temporary, which is what the message points to.
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"song.c"}) << "the file system lacks O_TMPFILE";
    EXPECT_EQ(ReadFileBytes(path), "old");
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(ReadFileBytes(path), "new");
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"song.c"});
}

TEST_F(FileWriter, AnAbandonedOrFailedRewriteInPlacePutsTheOldContentsBack)
{
    const std::string path = dir / "song.c";
    const std::string other = dir / "link.c";
    // The length 14 is given because a plain C string would end at the NUL. NUL, CR and LF show
    // that the old bytes come back untranslated. With the 5000 letters the file has 5014 bytes, a
    // size the limits below depend on.
    const std::string old = std::string("old\0contents\r\n", 14) + std::string(5000, 'o');
    WriteFileBytes(path, old);
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);

    {
        CFileWriter writer;
        ASSERT_TRUE(writer.Open(path));
        ASSERT_EQ(writer.Mode(), CFileWriter::EMode::kInPlace);
        ASSERT_TRUE(writer.Write("half", 4));
        writer.Abandon();
        EXPECT_FALSE(writer.OldContentLost());
    }
    // Read through the second name: the old text must be back in the same file, not in a new one
    // under the first name.
    EXPECT_EQ(ReadFileBytes(other), old);

    // A write that fails part-way (a file-size limit), and one whose old
    // contents do not fit under the limit either.
    for (const rlim_t limit : {rlim_t{8192}, rlim_t{4096}}) {
        SCOPED_TRACE(limit);
        // The lowered limit and the ignored signal apply to a whole process, and an ordinary user
        // cannot raise a hard limit again, so both are confined to a child. With SIGXFSZ ignored,
        // a write beyond the limit fails with EFBIG instead of killing the process.
        const int status = InChild([&] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit rl{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &rl);
            CFileWriter writer;
            const std::string text(20000, 'n');
            // The 20000 bytes exceed both limits, so a Write that succeeds is as wrong as an Open
            // that fails. Status 10 stands for either, 11 for another errno, and 0 or 1 tells
            // whether the old contents were reported lost.
            if (!writer.Open(path) || writer.Write(text.data(), text.size()))
                return 10;
            return writer.Error() == EFBIG ? (writer.OldContentLost() ? 1 : 0) : 11;
        });
        // The 5014 old bytes fit under 8192 and come back whole. Under 4096 only their first 4096
        // can be written back, and the writer has to report that. The larger limit runs first, so
        // the second round still starts from the full old contents.
        if (limit == 8192) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(ReadFileBytes(other), old);
        } else {
            EXPECT_EQ(status, 1) << "the lost rollback was not reported";
            EXPECT_EQ(ReadFileBytes(other), old.substr(0, 4096));
        }
    }

    // More old contents than may be kept: refused, the file untouched.
    WriteFileBytes(path, old);
    CFileWriterOptions small;
    // 5014 bytes against a limit of 100: Open itself has to refuse, before anything in the file
    // has changed.
    small.m_keepLimit = 100;
    CFileWriter writer;
    EXPECT_FALSE(writer.Open(path, small));
    EXPECT_EQ(writer.Failure(), CFileWriter::EFailure::kTooLargeToKeep);
    EXPECT_EQ(ReadFileBytes(other), old);
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"link.c", "song.c"}));
}

TEST_F(FileWriter, AnotherUsersFileKeepsItsOwnerButNotItsSetIdBits)
{
    NeedRoot();
    // The set-ID bits disappear only where the owner is not the user running the test: 04755
    // becomes 0755 for kNobody but stays 04755 for owner 0, which is root. The ordinary permission
    // bits are kept in each row.
    const struct
    {
        const char* name;
        uid_t owner;
        mode_t mode;
        mode_t expected;
    } rows[] = {
        {"another user's file", kNobody, 0640, 0640},
        {"another user's set-user-ID file", kNobody, 04755, 0755},
        {"another user's set-group-ID file", kNobody, 02755, 0755},
        {"our own set-user-ID file", 0, 04755, 04755},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir / "tool";
        WriteFileBytes(path, "old");
        // Owner before mode: on Linux, chown clears the set-ID bits of an executable file, so the
        // opposite order would remove what the row is meant to test.
        ASSERT_EQ(::chown(path.c_str(), row.owner, kNogroup), 0);
        ASSERT_EQ(::chmod(path.c_str(), row.mode), 0);
        CFileWriter::EMode mode{};
        ASSERT_EQ(WriteWhole(path, "new", &mode), 0);
        EXPECT_EQ(mode, CFileWriter::EMode::kReplace);
        const struct stat st = StatOf(path);
        EXPECT_EQ(st.st_uid, row.owner);
        EXPECT_EQ(st.st_gid, kNogroup);
        EXPECT_EQ(st.st_mode & 07777, row.expected);
        EXPECT_EQ(ReadFileBytes(path), "new");
    }
}

// As an ordinary user: the files that a replacement could not keep as they
// were are rewritten in place; a file that may not be written is refused.
TEST_F(FileWriter, AnOrdinaryUserWritesInPlaceWhereAReplacementWouldFail)
{
    NeedRoot();
    // The first folder admits no new file. In the sticky one, only root, the file's owner or the
    // folder's owner may replace the file. In the third a replacement would work, but the new file
    // would belong to kNobody instead of root. The last two rows must fail although their folders
    // would allow a replacement.
    const struct
    {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        mode_t fileMode;
        uid_t fileOwner;
        int error;
    } rows[] = {
        {"own file in own read-only folder", 0555, kNobody, 0644, kNobody, 0},
        {"another user's world-writable file in a sticky folder", 01777, 0, 0666, 0, 0},
        {"another user's world-writable file in own folder", 0755, kNobody, 0666, 0, 0},
        {"a read-only file", 0755, kNobody, 0444, kNobody, EACCES},
        {"another user's file", 0777, 0, 0644, 0, EACCES},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string folder = dir / "folder";
        const std::string path = folder + "/song.c";
        fs::create_directory(folder);
        WriteFileBytes(path, "old contents");
        ASSERT_EQ(::chown(path.c_str(), row.fileOwner, row.fileOwner), 0);
        ASSERT_EQ(::chmod(path.c_str(), row.fileMode), 0);
        ASSERT_EQ(::chown(folder.c_str(), row.folderOwner, row.folderOwner), 0);
        ASSERT_EQ(::chmod(folder.c_str(), row.folderMode), 0);

        const int status = InChild(
            [&] {
                CFileWriter::EMode mode{};
                const int error = WriteWhole(path, "new", &mode);
                // An unexpected errno comes back as 10 plus its value, for example 23 for EACCES
                // (13) on Linux; 1 means that the write worked, but not in place. The rows that
                // expect an error need no check of the mode.
                if (error != row.error)
                    return 10 + error;
                return error != 0 || mode == CFileWriter::EMode::kInPlace ? 0 : 1;
            },
            kNobody, kNogroup);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(ReadFileBytes(path), row.error == 0 ? "new" : "old contents");
        const struct stat st = StatOf(path);
        // An unchanged owner and mode must hold for the refused rows as well as for the rewritten
        // ones.
        EXPECT_EQ(st.st_uid, row.fileOwner);
        EXPECT_EQ(st.st_mode & 07777, row.fileMode);
        EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"song.c"});
        ::chmod(folder.c_str(), 0755);
        fs::remove_all(folder);
    }
}

// A signal in the middle of a write: the process ends with that signal, and
// the old file is as it was, with nothing beside it.
TEST_F(FileWriter, ASignalUndoesANamedTemporaryAndARewriteInPlace)
{
    // Twice as long as the new text, so a rewrite in place that was not undone would show in the
    // contents.
    const std::string old(100000, 'o');
    for (const bool inPlace : {false, true}) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(inPlace ? "in place, " : "named temporary, ") + strsignal(signal));
            const std::string path = dir / "song.c";
            const std::string other = dir / "link.c";
            WriteFileBytes(path, old);
            if (inPlace) {
                ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
            }

            // The pipe tells the parent when the child has written its text but not committed it.
            // InChild cannot be used here, since the parent has to send the signal while the child
            // is still running.
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            std::cout.flush();
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                CFileWriterOptions options;
                // An unnamed temporary vanishes with the process by itself; only a named one needs
                // the writer to remove it when the signal arrives.
                options.m_unnamedTemporary = false;
                CFileWriter writer;
                const std::string text(50000, 'n');
                if (!writer.Open(path, options) || !writer.Write(text.data(), text.size()))
                    ::_exit(10);
                // Makes sure that the round tests the way it is named after. Status 12 further
                // down is reached only if the signal was caught and pause returned, which would be
                // wrong too.
                if ((writer.Mode() == CFileWriter::EMode::kInPlace) != inPlace)
                    ::_exit(11);
                ::write(ready[1], "r", 1);
                ::pause();
                ::_exit(12);
            }
            ::close(ready[1]);
            char c = 0;
            // The parent has closed its copy of the write end, so if the child exits early this
            // read returns 0 and the test fails instead of waiting forever.
            ASSERT_EQ(::read(ready[0], &c, 1), 1);
            ::close(ready[0]);
            if (!inPlace) {
                EXPECT_EQ(FilesIn(dir.Path()).size(), 2u) << "no named temporary while writing";
            }
            ::kill(child, signal);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            // The signal must be what ended the process, as a shell or parent would see it; a
            // normal exit after cleaning up is not enough.
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
            EXPECT_EQ(WTERMSIG(status), signal);
            EXPECT_EQ(ReadFileBytes(path), old);
            EXPECT_EQ(FilesIn(dir.Path()),
                      inPlace ? (std::vector<std::string>{"link.c", "song.c"}) : std::vector<std::string>{"song.c"});
            // Without this the next round's link call would fail with EEXIST. In the rounds
            // without a link there is nothing to remove, which fs::remove does not treat as an
            // error.
            fs::remove(other);
        }
    }
}

// A program that handles a signal itself keeps its handler.
TEST_F(FileWriter, AProgramsOwnSignalHandlerStays)
{
    // SIGTERM is ignored before Open, and the named temporary is the case in which the writer acts
    // on signals. Had Open replaced that setting, raise would end the child and InChild would
    // return -1 instead of 0.
    const int status = InChild([&] {
        ::signal(SIGTERM, SIG_IGN);
        CFileWriterOptions options;
        options.m_unnamedTemporary = false;
        CFileWriter writer;
        if (!writer.Open(dir / "song.c", options))
            return 10;
        ::raise(SIGTERM);
        return writer.Commit() ? 0 : 11;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"song.c"});
}
} // namespace

namespace
{
TEST_F(FileWriter, WritesFlushedTogetherAreCommittedWhole)
{
    // A new file, a file rewritten in place, one through a named temporary,
    // one written again after the flush and one abandoned before it.
    const std::string fresh = dir / "fresh.c";
    const std::string linked = dir / "linked.c";
    const std::string named = dir / "named.c";
    const std::string later = dir / "later.c";
    const std::string dropped = dir / "dropped.c";
    WriteFileBytes(linked, "old linked");
    ASSERT_EQ(::link(linked.c_str(), (dir / "link").c_str()), 0);
    WriteFileBytes(dropped, "kept");
    CFileWriterOptions noFolderSync;
    noFolderSync.m_syncFolder = false;
    CFileWriterOptions namedTemporary = noFolderSync;
    namedTemporary.m_unnamedTemporary = false;

    CFileWriter writers[5];
    // Entry i belongs to writers[i], and each file gets its own path as its text, so contents that
    // end up in the wrong file are noticed.
    const std::pair<const std::string*, const CFileWriterOptions*> targets[] = {{&fresh, &noFolderSync},
                                                                                {&linked, &noFolderSync},
                                                                                {&named, &namedTemporary},
                                                                                {&later, &noFolderSync},
                                                                                {&dropped, &noFolderSync}};
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(writers[i].Open(*targets[i].first, *targets[i].second));
        ASSERT_TRUE(writers[i].Write(targets[i].first->data(), targets[i].first->size()));
    }
    EXPECT_EQ(writers[1].Mode(), CFileWriter::EMode::kInPlace);
    writers[4].Abandon();
    // The abandoned writer and the null entry are passed on purpose: FlushAll has to accept both
    // and still report success.
    CFileWriter* all[] = {&writers[0], &writers[1], &writers[2], &writers[3], &writers[4], nullptr};
    EXPECT_TRUE(CFileWriter::FlushAll(all, 6));
    // Bytes written after the flush must be part of the commit as well; later.c has to end with
    // the plus sign.
    ASSERT_TRUE(writers[3].Write("+", 1));
    // Stops before writers[4], which was abandoned and has nothing to commit.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(writers[i].Commit()) << *targets[i].first << ": " << std::strerror(writers[i].Error());
    EXPECT_EQ(ReadFileBytes(fresh), fresh);
    EXPECT_EQ(ReadFileBytes(dir / "link"), linked);
    EXPECT_EQ(ReadFileBytes(named), named);
    EXPECT_EQ(ReadFileBytes(later), later + "+");
    EXPECT_EQ(ReadFileBytes(dropped), "kept");
    EXPECT_EQ(FilesIn(dir.Path()),
              (std::vector<std::string>{"dropped.c", "fresh.c", "later.c", "link", "linked.c", "named.c"}));
}
} // namespace
