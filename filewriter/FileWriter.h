#pragma once
#include <cstddef>
#include <string>

#include "filewriter/SignalCleanup.h"

// How CFileWriter may write.
struct CFileWriterOptions
{
    // A target that is a device, a pipe or a terminal is written directly
    // when true, and refused with EINVAL when false.
    bool m_specialFiles = true;
    // The most old content that is kept in memory to restore a file that
    // has to be rewritten in place; a larger file is refused (see
    // CFileWriter::EFailure::kTooLargeToKeep).
    std::size_t m_keepLimit = std::size_t{64} << 20;
    // Tests turn this off to exercise the named temporary file that file
    // systems without O_TMPFILE get.
    bool m_unnamedTemporary = true;
    // A replacement makes its new name durable by flushing the folder after
    // the rename. A caller that writes many files into one folder turns
    // this off and flushes the folder once, after the last Commit.
    bool m_syncFolder = true;
};

// Writes a file so that it is either replaced whole or left as it was.
//
// The normal way is a replacement: the bytes go to a new file in the
// target's folder, an unnamed one (O_TMPFILE) where the file system allows,
// which is flushed to disk, given a name and renamed over the target. No
// interruption, SIGKILL included, leaves it behind. Where only a named
// temporary file can be made, SIGINT, SIGTERM and SIGHUP remove it before
// the process ends. An existing target keeps its permission bits, owner and
// group; set-user-ID and set-group-ID bits are dropped when the file belongs
// to someone else. A new target gets 0666 less the umask.
//
// An existing target is rewritten in place instead when a replacement would
// change more than its contents: when no new file can be made in its folder
// (a read-only folder), when it has more than one hard link, or when the new
// file could not get its owner and group (another user's file in a shared
// folder). Its old contents are kept in memory first; a failed write, an
// abandoned one and one of the three signals put them back. While it is
// rewritten, the file holds a write lock of the open file description
// (F_OFD_SETLKW) on all of it, so parallel writers that lock (every
// CFileWriter does) take turns, each writing its whole text. Two writers
// of one process on one file would wait on each other for good: callers
// write each file once at a time.
//
// A symbolic link is followed, so the link's target is written and the link
// stays. An existing target that may not be written is refused (EACCES), as
// a plain write would be, although its folder might allow a rename.
class CFileWriter
{
public:
    enum class EMode {
        kNone,
        kReplace, // through a new file renamed over the target
        kInPlace, // the target itself, its old contents kept
        kDirect,  // a device or a pipe, written as it is
    };
    enum class EFailure {
        kNone,
        kSystem,         // Error() tells why
        kTooLargeToKeep, // an in-place rewrite with more old content than m_keepLimit
    };

    CFileWriter() = default;
    ~CFileWriter(); // abandons a write that was not committed
    CFileWriter(const CFileWriter&) = delete;
    CFileWriter& operator=(const CFileWriter&) = delete;

    // Prepares the write of path. On failure Error() tells why.
    bool Open(const std::string& path, const CFileWriterOptions& options = {});
    // The descriptor to write to, valid between Open and Commit. It is open
    // for writing at offset 0 of an empty file.
    int Descriptor() const { return m_fd; }
    // Writes all of the bytes, retrying short writes.
    bool Write(const void* data, std::size_t size);
    // Flushes the bytes to disk and puts them in place of the target.
    bool Commit();
    // Flushes the bytes of several writes to disk at once, before their
    // Commits: writers whose files lie on one file system are flushed by a
    // single syncfs, which costs about what one fsync does; the others one
    // by one. A writer flushed here and not written since skips the flush
    // in Commit. False when a flush failed: a writer whose flush failed
    // has failed (Error() tells why); the others stay flushed.
    static bool FlushAll(CFileWriter* const* writers, std::size_t count);
    // Gives up: the target keeps its old contents. Also done on destruction
    // and on any failure.
    void Abandon();

    EMode Mode() const { return m_mode; }
    EFailure Failure() const { return m_failure; }
    // errno of the first failure; 0 when there was none.
    int Error() const { return m_error; }
    // True when an in-place rewrite failed and its old contents could not be
    // put back either: the target may be damaged.
    bool OldContentLost() const { return m_oldContentLost; }
    // The file that is written, after links were followed.
    const std::string& Target() const { return m_target; }

private:
    bool Fail(int error, EFailure failure = EFailure::kSystem);
    int CreateTemporary(const std::string& folder);
    bool KeepOwner(const struct stat& old);
    bool OpenInPlace();
    bool CommitReplacement();
    bool RestoreInPlace(int fd);
    void CloseTemporary();

    CFileWriterOptions m_options;
    EMode m_mode = EMode::kNone;
    EFailure m_failure = EFailure::kNone;
    std::string m_target;
    std::string m_tempPath; // a named temporary file, empty when unnamed
    std::string m_backup;   // the old contents of a file rewritten in place
    CSignalCleanup m_cleanup;
    int m_fd = -1;
    int m_error = 0;
    bool m_oldContentLost = false;
    bool m_flushed = false; // by FlushAll, after the last Write
};

// Writes all of the bytes to a descriptor, retrying short and interrupted
// writes. Returns false with errno set on failure.
bool WriteAll(int fd, const void* data, std::size_t size);
