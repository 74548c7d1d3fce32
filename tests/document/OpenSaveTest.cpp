// Open and Save of the view's text: byte for byte, the size limit, the
// failure table, and the atomic replacement of the saved file.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "res/Resource.h"
#include "tests/framework/AppHarness.h"

namespace
{

std::string AllByteValues()
{
    std::string bytes;
    // The counter is an int because an eight-bit one could not reach 256.
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

// Names of the files in folder, sorted.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no set order, so they are sorted before being
    // compared with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

class OpenSave : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(h.Start()); }

    void Open(const std::string& path)
    {
        h.backend.m_dialogs.m_fileAnswers.push_back(path);
        h.Frame()->Command(ID_FILE_OPEN);
    }
    // Queues the answer for the dialog that the command opens; nullopt stands for Cancel.
    void SaveAs(const std::optional<std::string>& path)
    {
        h.backend.m_dialogs.m_fileAnswers.push_back(path);
        h.Frame()->Command(ID_FILE_SAVE_AS);
    }
    std::vector<std::string> Messages() const { return h.backend.m_dialogs.MessageTexts(); }

    CAppHarness h;
};

TEST_F(OpenSave, BytesSurviveOpenAndSaveUnchanged)
{
    // Strings with NULs are built with an explicit length, or they would end at the first one. The
    // last row, 0xFFFFF bytes, is the largest size that still opens; the test of load failures
    // takes one byte more.
    const struct
    {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"all 256 byte values", AllByteValues()},
        {"NUL alone", std::string(1, '\0')},
        {"NULs between text", std::string("a\0b\0\0c", 6)},
        {"lone CR", "one\rtwo\r"},
        {"lone LF", "one\ntwo\n"},
        {"CR LF", "one\r\ntwo\r\n"},
        {"mixed line ends", "a\r\nb\nc\rd\n\re\r\r\n\n"},
        {"high bytes", "\x80\xA0\xE9\xFF"},
        {"one byte", "x"},
        {"exactly 1,048,575 bytes", std::string(0xFFFFF, 'q')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string in = h.dir / "in.bin";
        const std::string out = h.dir / "out.bin";
        WriteFileBytes(in, row.bytes);
        Open(in);
        // Line ends must come through as they are, with no lone CR or LF turned into a pair.
        EXPECT_EQ(h.ViewText(), row.bytes);
        EXPECT_EQ(h.Doc()->GetTitle(), "in.bin");
        EXPECT_FALSE(h.Doc()->IsModified());
        SaveAs(out);
        EXPECT_EQ(ReadFileBytes(out), row.bytes);
        // Save As makes the new file the document's own, which is what lets the plain Save below
        // go without a dialog.
        EXPECT_EQ(h.Caption(), "out.bin - tallisk");
        // Save (no dialog) to the same file writes it back unchanged.
        const auto dialogsBefore = h.backend.m_dialogs.m_calls.size();
        h.Frame()->Command(ID_FILE_SAVE);
        EXPECT_EQ(h.backend.m_dialogs.m_calls.size(), dialogsBefore);
        EXPECT_EQ(ReadFileBytes(out), row.bytes);
        EXPECT_EQ(Messages(), std::vector<std::string>{});
        // Leaves the next row an untitled, unmodified document to start from.
        h.Frame()->Command(ID_FILE_NEW);
    }
}

TEST_F(OpenSave, AnEmptyFileOpensAsAnEmptyViewAndAnEmptyDocumentSavesZeroBytes)
{
    const std::string full = h.dir / "full.txt";
    const std::string empty = h.dir / "empty.txt";
    WriteFileBytes(full, "something");
    WriteFileBytes(empty, "");
    // Opened first so that the view has something to lose: the empty view afterwards must come
    // from the empty file.
    Open(full);
    Open(empty);
    EXPECT_EQ(h.ViewText(), "");
    EXPECT_EQ(h.Caption(), "empty.txt - tallisk");

    h.Frame()->Command(ID_FILE_NEW);
    const std::string saved = h.dir / "saved.txt";
    SaveAs(saved);
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(std::filesystem::file_size(saved), 0u);
}

TEST_F(OpenSave, LoadFailuresReportAndLeaveTheStateTheTableSays)
{
    const std::string big = h.dir / "big.bin";
    // 0x100000 is 1,048,576 bytes, one past the limit.
    WriteFileBytes(big, std::string(0x100000, 'b'));
    const std::string folder = h.dir / "a folder";
    std::filesystem::create_directory(folder);
    const std::string shortRead = "/sys/devices/system/cpu/online"; // claims 4096 bytes, gives a few

    const struct
    {
        const char* name;
        std::string path;
        std::string message;
        bool reset; // as by New; otherwise everything unchanged
    } rows[] = {
        {"1,048,576 bytes", big,
         "The file is too large to open.\n" + big + " has 1,048,576 bytes; the limit is 1,048,575 bytes.", true},
        {"missing", h.dir / "gone.c", h.dir / "gone.c was not found.", false},
        {"a folder", folder, "An unexpected error occurred while accessing " + folder + ": Is a directory.", false},
        {"fewer bytes than its length", shortRead, "Unexpected file format.", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The row needs a file whose stated size is larger than what a read gives, and a system
        // may lack this one.
        if (row.path == shortRead && !std::filesystem::exists(shortRead))
            continue;
        // A document with a path, edited; its changes are let go.
        CAppHarness a;
        const std::string current = a.dir / "current.txt";
        WriteFileBytes(current, "current");
        ASSERT_TRUE(a.Start({"tallisk", current}));
        // The caret is at the start of the opened text, which makes the view read "edited
        // current".
        a.Edit()->Type("edited ");
        // Opening asks about the unsaved edits before it asks for a file. The No settles that
        // first question, and the expected messages therefore hold the question and then the
        // failure.
        a.backend.m_dialogs.m_boxAnswers.push_back(EMsgBoxResult::kNo);
        a.backend.m_dialogs.m_fileAnswers.push_back(row.path);
        a.Frame()->Command(ID_FILE_OPEN);

        EXPECT_EQ(a.backend.m_dialogs.MessageTexts(),
                  (std::vector<std::string>{"Save changes to current.txt?", row.message}));
        EXPECT_EQ(a.backend.m_dialogs.m_calls.back().m_icon, EMsgBoxIcon::kWarning);
        EXPECT_EQ(a.backend.m_dialogs.m_calls.back().m_caption, "tallisk");
        if (row.reset) {
            EXPECT_EQ(a.ViewText(), "");
            EXPECT_EQ(a.Caption(), "Untitled - tallisk");
            EXPECT_EQ(a.Doc()->GetPathName(), "");
            EXPECT_FALSE(a.Doc()->IsModified());
        } else {
            // Though the user agreed to give up the edits, an open that fails in this way keeps
            // them, together with the path and the modified flag.
            EXPECT_EQ(a.ViewText(), "edited current");
            EXPECT_EQ(a.Caption(), "current.txt - tallisk");
            EXPECT_EQ(a.Doc()->GetPathName(), current);
            EXPECT_TRUE(a.Doc()->IsModified());
        }
    }
}

TEST_F(OpenSave, SaveAsProposesTheTitleAndCancelAbandons)
{
    h.Edit()->Type("text");
    SaveAs(std::nullopt);
    ASSERT_EQ(h.backend.m_dialogs.m_calls.size(), 1u);
    // Refers into the list of recorded calls, so it is read before the next Save As adds to that
    // list.
    const CFileDialogRequest& request = h.backend.m_dialogs.m_calls[0].m_file;
    EXPECT_FALSE(request.m_open);
    EXPECT_EQ(request.m_title, "Save As");
    EXPECT_EQ(request.m_filter, "All Files (*.*)|*.*||");
    EXPECT_EQ(request.m_initialName, "Untitled");
    EXPECT_EQ(request.m_defaultExt, "");
    EXPECT_EQ(request.m_flags, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST);
    // After Cancel the document is as it was, still modified and without a path.
    EXPECT_TRUE(h.Doc()->IsModified());
    EXPECT_EQ(h.Caption(), "Untitled - tallisk");

    // With a path, the path is proposed.
    const std::string song = h.dir / "song.c";
    SaveAs(song);
    SaveAs(std::nullopt);
    EXPECT_EQ(h.backend.m_dialogs.m_calls.back().m_file.m_initialName, song);
}

TEST_F(OpenSave, SaveOfAReadOnlyOrVanishedFileBehavesAsSaveAs)
{
    // The file is spoiled after it was opened, so the document holds a path that was good at first
    // and cannot simply be saved to any more.
    const struct
    {
        const char* name;
        std::function<void(const std::string&)> spoil;
    } rows[] = {
        {"read-only", [](const std::string& p) { ::chmod(p.c_str(), 0444); }},
        {"removed", [](const std::string& p) { std::filesystem::remove(p); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = h.dir / (std::string(row.name) + ".txt");
        WriteFileBytes(path, "old");
        Open(path);
        h.Edit()->Type("new ");
        row.spoil(path);
        // Drops the calls made so far, so the one counted below is the dialog that Save opens.
        h.backend.m_dialogs.m_calls.clear();
        h.Frame()->Command(ID_FILE_SAVE); // the dialog is cancelled
        ASSERT_EQ(h.backend.m_dialogs.m_calls.size(), 1u);
        EXPECT_EQ(h.backend.m_dialogs.m_calls[0].m_file.m_title, "Save As");
        EXPECT_TRUE(h.Doc()->IsModified());
        // The edit was not saved. Clearing the flag keeps the next row's Open from asking about
        // it.
        h.Doc()->SetModifiedFlag(false);
    }
}

TEST_F(OpenSave, ReplacingAFileKeepsItsPermissionsAndWritesThroughASymbolicLink)
{
    const std::string target = h.dir / "target.c";
    const std::string link = h.dir / "link.c";
    WriteFileBytes(target, "old");
    ::chmod(target.c_str(), 0640);
    // The link's target is relative and is looked up from the folder the link is in.
    std::filesystem::create_symlink("target.c", link);

    Open(link);
    h.Edit()->Type("new ");
    h.Frame()->Command(ID_FILE_SAVE);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    // Renaming a new file onto the link's path would put a plain file in the link's place and
    // leave target.c with the old text. The save has to go to the file the link points to.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFileBytes(target), "new old");
    struct stat st
    {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file-type bits that st_mode also carries. Mode 0640 was picked before the
    // save and differs from the 0644 of the new file below, so it shows that the old mode was
    // kept.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(h.Caption(), "link.c - tallisk");
    // The config entry belongs to the harness's folder. Any further name would be a temporary file
    // that the save left behind.
    EXPECT_EQ(FilesIn(h.dir.Path()), (std::vector<std::string>{"config", "link.c", "target.c"}));

    // A new file gets the usual permissions of a new file.
    const mode_t mask = ::umask(022);
    SaveAs(h.dir / "fresh.c");
    ::umask(mask);
    ASSERT_EQ(::stat((h.dir / "fresh.c").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(OpenSave, AFailedSaveLeavesTheOldFileByteIdentical)
{
    // The length of 20 takes in the NUL in the middle and the one that ends the literal, so a
    // comparison that stopped at a NUL could not pass.
    const std::string old = std::string("old contents\r\n\0kept", 20);
    const std::string target = h.dir / "song.c";

    // A target whose folder does not exist.
    h.Edit()->Type("new text");
    SaveAs(h.dir / "nowhere/song.c");
    EXPECT_EQ(Messages(), std::vector<std::string>{h.dir / "nowhere/song.c contains an incorrect path."});
    EXPECT_TRUE(h.Doc()->IsModified());
    EXPECT_EQ(h.Caption(), "Untitled - tallisk");

    // A write that fails part-way: a file-size limit below the new text's
    // length, in a child process so that the limit stays there.
    WriteFileBytes(target, old);
    // The text typed above is still unsaved; with the flag cleared, Open asks nothing about it.
    h.Doc()->SetModifiedFlag(false);
    Open(target);
    ASSERT_EQ(h.Caption(), "song.c - tallisk");
    // 100000 characters are far more than the 4096 bytes the child may write, so the save is bound
    // to fail part-way.
    h.Edit()->Type(std::string(100000, 'x'));
    h.SettleBackgroundWork(); // no thread of ours mid-work across the fork
    // Output still in the buffer would be copied into the child and could be printed twice.
    std::cout.flush();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child does its one save and leaves by _exit, so it neither returns into the test runner
    // nor runs the destructors of its copy of the harness. A failed EXPECT here would not reach
    // the parent, so the verdict travels as the exit code.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit fails with the error "File too large" and
        // does not end the process.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The child's copy of the list still holds the message about the incorrect path from the
        // first half of the test.
        h.backend.m_dialogs.m_calls.clear();
        h.Frame()->Command(ID_FILE_SAVE);
        const auto messages = Messages();
        const bool reported = messages.size() == 1 && messages[0] == "An unexpected error occurred while accessing " +
                                                                         target + ": File too large.";
        ::_exit(reported && h.Doc()->IsModified() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Tells a child that crashed from one that ran to its end and reports its verdict.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not report the failure";
    // The child shares the disk with this process though not its memory, so the parent can judge
    // what the save left there.
    EXPECT_EQ(ReadFileBytes(target), old);
    EXPECT_EQ(FilesIn(h.dir.Path()), (std::vector<std::string>{"config", "song.c"})); // no temporary left
}

TEST_F(OpenSave, ASaveOntoAFullDiskSaysSoAndKeepsTheOldFile)
{
    // A small file system of its own, where the root user may mount one.
    const std::string disk = h.dir / "disk";
    std::filesystem::create_directory(disk);
    // Mounting needs a right that ordinary users lack; without it the test is skipped. The 64 KB
    // of this file system cannot take the 200000 characters typed below.
    if (::mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    // Unmounts however the test ends, a failed ASSERT included. As a local it goes before the
    // fixture's harness and its folder do. MNT_DETACH takes the mount out of the tree even while
    // something still uses it.
    struct CUnmount
    {
        std::string m_path;
        ~CUnmount() { ::umount2(m_path.c_str(), MNT_DETACH); }
    } unmount{disk};

    const std::string target = disk + "/song.c";
    WriteFileBytes(target, "old contents");
    Open(target);
    h.Edit()->Type(std::string(200000, 'x'));
    h.Frame()->Command(ID_FILE_SAVE);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Disk full while accessing " + target + "."});
    EXPECT_TRUE(h.Doc()->IsModified());
    // The space ran out while the new text was being written, and the old text must still be
    // complete.
    EXPECT_EQ(ReadFileBytes(target), "old contents");
    EXPECT_EQ(FilesIn(disk), std::vector<std::string>{"song.c"});
}

// Where a new file could not take the old one's place unchanged, Save
// rewrites the file itself: its other names see the new text, its owner stays.
TEST_F(OpenSave, ASaveKeepsHardLinksAndTheOwner)
{
    const std::string target = h.dir / "song.c";
    const std::string other = h.dir / "other.c";
    WriteFileBytes(target, "old");
    // Two names now share one file. Putting a new file in place of song.c would leave other.c with
    // the old text.
    ASSERT_EQ(::link(target.c_str(), other.c_str()), 0);
    Open(target);
    h.Edit()->Type("new ");
    h.Frame()->Command(ID_FILE_SAVE);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(ReadFileBytes(other), "new old");
    EXPECT_FALSE(h.Doc()->IsModified());
    // With one name left, the owner is the single reason for the save that follows to keep the
    // file itself.
    std::filesystem::remove(other);

    // Root saving another user's file leaves it theirs.
    if (::geteuid() != 0)
        return;
    // Gives the file to a user and group other than root; a newly created file would belong to the
    // one who saves.
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    // The caret stands where the first typing ended, so the text becomes "new newer old".
    h.Edit()->Type("newer ");
    h.Frame()->Command(ID_FILE_SAVE);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(ReadFileBytes(target), "new newer old");
    struct stat st
    {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
}

// A rewrite in place that fails puts the old text back; when even that
// fails, the message says the file may be damaged.
TEST_F(OpenSave, AFailedRewriteInPlaceRestoresTheOldTextOrSaysItCouldNot)
{
    const std::string target = h.dir / "song.c";
    const std::string other = h.dir / "other.c";
    const std::string old(6000, 'o');
    WriteFileBytes(target, old);
    // The second name makes Save rewrite the file itself, which is the path this test is about.
    ASSERT_EQ(::link(target.c_str(), other.c_str()), 0);
    Open(target);
    h.Edit()->Type(std::string(20000, 'x'));
    const std::string failure = "An unexpected error occurred while accessing " + target + ": File too large.";
    // The new text of 26000 bytes fits under neither limit. Under 8192 the old 6000 bytes can be
    // written back whole; under 4096 the restoring stops as well, and the first 4096 bytes of the
    // old text remain. The smaller limit comes last because it leaves the file damaged, while the
    // first round hands it on restored.
    for (const rlim_t limit : {rlim_t{8192}, rlim_t{4096}}) {
        SCOPED_TRACE(limit);
        const std::string expected =
            limit == 8192
                ? failure
                : failure + " " + target + " could not be restored to its old contents either and may be damaged.";
        h.SettleBackgroundWork(); // no thread of ours mid-work across the fork
        std::cout.flush();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            // Lowers the hard limit along with the soft one, and in the child alone: the parent
            // still has files to write and a second round to run.
            const rlimit rl{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &rl);
            h.Frame()->Command(ID_FILE_SAVE);
            ::_exit(Messages() == std::vector<std::string>{expected} && h.Doc()->IsModified() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "not reported as: " << expected;
        // Read through the other name, which also shows that both names still lead to the same
        // file.
        EXPECT_EQ(ReadFileBytes(other), limit == 8192 ? old : old.substr(0, 4096));
    }
    EXPECT_EQ(FilesIn(h.dir.Path()), (std::vector<std::string>{"config", "other.c", "song.c"}));
}

// As an ordinary user, a file that the user may write is saved although no
// new file can replace it: its folder is read-only, or it belongs to someone
// else in a shared folder.
TEST(OpenSavePermissions, AWritableFileIsSavedWhereItCannotBeReplaced)
{
    // Setting up needs chown to other users, which an ordinary user may not do.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to set up the files of two users";
    const uid_t nobody = 65534;
    // In the first row the folder's mode forbids adding or renaming entries. In the second anyone
    // may add a file, but the sticky bit lets just root or the owner of the file or folder replace
    // an existing one. In both, the file's own mode still lets user 65534 write to it.
    const struct
    {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        mode_t fileMode;
        uid_t fileOwner;
    } rows[] = {
        {"own file in own read-only folder", 0555, nobody, 0644, nobody},
        {"another user's world-writable file in a sticky folder", 01777, 0, 0666, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CAppHarness h;
        const std::string folder = h.dir / "folder";
        const std::string target = folder + "/song.c";
        std::filesystem::create_directory(folder);
        WriteFileBytes(target, "old");
        // The file is opened and edited while the process is still root; the owners and modes of
        // the row come afterwards.
        ASSERT_TRUE(h.Start({"tallisk", target}));
        h.Edit()->Type("new ");
        ::chmod(h.dir.Path().c_str(), 0755);
        ASSERT_EQ(::chown(target.c_str(), row.fileOwner, row.fileOwner), 0);
        ::chmod(target.c_str(), row.fileMode);
        ASSERT_EQ(::chown(folder.c_str(), row.folderOwner, row.folderOwner), 0);
        ::chmod(folder.c_str(), row.folderMode);

        h.SettleBackgroundWork(); // no thread of ours mid-work across the fork
        std::cout.flush();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first, because a process that has given up root may no longer change
            // it. Exit code 2 keeps a failed switch apart from a failed save. The switch is made
            // in the child, as the parent must stay root for the next row.
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(2);
            h.Frame()->Command(ID_FILE_SAVE);
            ::_exit(h.backend.m_dialogs.MessageTexts().empty() && !h.Doc()->IsModified() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the save failed";
        ::chmod(folder.c_str(), 0755);
        EXPECT_EQ(ReadFileBytes(target), "new old");
        struct stat st
        {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        // Owner and mode as the row set them show that the file was rewritten and not replaced by
        // one of the saving user's.
        EXPECT_EQ(st.st_uid, row.fileOwner);
        EXPECT_EQ(st.st_mode & 07777, row.fileMode);
        EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"song.c"});
    }
}

TEST(OpenSavePermissions, ASaveThatMayNotReplaceTheFileIsDeniedAndChangesNothing)
{
    // Run as an unprivileged user: as root every permission check passes.
    const passwd* nobody = ::getpwnam("nobody");
    // Started as root, the test needs another user to switch to. Started by an ordinary user, it
    // runs as that user and needs no switch.
    if (::geteuid() == 0 && nobody == nullptr)
        GTEST_SKIP() << "no unprivileged user to run as";
    // The folder in the first row would let a new file take the old one's place, so a save by
    // renaming could get past the file's read-only mode. The save has to respect that mode. In the
    // second row the folder forbids it as well.
    const struct
    {
        const char* name;
        mode_t folderMode;
        mode_t fileMode;
    } rows[] = {
        {"a read-only file", 0777, 0444},
        {"a read-only file in a read-only folder", 0555, 0444},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CAppHarness h;
        const std::string folder = h.dir / "folder";
        const std::string target = folder + "/song.c";
        std::filesystem::create_directory(folder);
        WriteFileBytes(target, "old");
        ASSERT_TRUE(h.Start({"tallisk", target}));
        h.Edit()->Type("new ");
        ::chmod(h.dir.Path().c_str(), 0755);
        ::chmod(target.c_str(), row.fileMode);
        ::chmod(folder.c_str(), row.folderMode);

        h.SettleBackgroundWork(); // no thread of ours mid-work across the fork
        std::cout.flush();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group is changed before the user, while the process still has the right to do
            // so. Code 2 tells a failed switch from a save that was not denied.
            if (::geteuid() == 0 && (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0))
                ::_exit(2);
            h.backend.m_dialogs.m_fileAnswers.push_back(target); // Save As, when Save turns into it
            h.Frame()->Command(ID_FILE_SAVE);
            const auto messages = h.backend.m_dialogs.MessageTexts();
            // Exactly one message is expected: a second one, or a different text, makes the child
            // report failure.
            const bool denied = messages == std::vector<std::string>{"Access to " + target + " was denied."};
            ::_exit(denied && h.Doc()->IsModified() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the save was not denied";
        ::chmod(folder.c_str(), 0755);
        EXPECT_EQ(ReadFileBytes(target), "old");
        // A temporary file left in the writable folder of the first row would show up here.
        EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"song.c"});
    }
}

} // namespace
