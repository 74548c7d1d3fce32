#include "filewriter/FileWriter.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The start of a temporary file's name beside path: hidden, and telling
// whose it is.
std::string TemporaryStem(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = FolderOf(path);
    return (folder == "/" ? "/" : folder + "/") + "." + (name.size() <= 200 ? name : std::string("save")) + ".";
}

// Follows a chain of symbolic links that ends at a name that does not exist
// yet, so that writing through a dangling link creates its target, as an
// ordinary open would. Returns false with errno set on a loop or read error.
bool FollowLinks(std::string& path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st
        {};
        if (::lstat(path.c_str(), &st) != 0)
            return errno == ENOENT;
        if (!S_ISLNK(st.st_mode))
            return true;
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return false;
        std::string link(buffer.data(), static_cast<std::size_t>(n));
        if (!link.empty() && link[0] != '/') {
            const std::string folder = FolderOf(path);
            link = (folder == "/" ? "/" : folder + "/") + link;
        }
        path = link;
    }
    errno = ELOOP;
    return false;
}

mode_t CurrentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

std::string RandomSuffix()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // One generator per thread: several threads write files at once.
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string suffix(6, 'x');
    for (char& c : suffix)
        c = kLetters[pick(generator)];
    return suffix;
}

bool ReadAllAt(int fd, std::string& bytes, std::size_t size)
{
    bytes.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break; // shrank meanwhile
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return true;
}
} // namespace

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

CFileWriter::~CFileWriter()
{
    Abandon();
}

bool CFileWriter::Fail(int error, EFailure failure)
{
    if (m_error == 0) {
        m_error = error;
        m_failure = failure;
    }
    Abandon();
    return false;
}

bool CFileWriter::Open(const std::string& path, const CFileWriterOptions& options)
{
    Abandon();
    m_options = options;
    m_failure = EFailure::kNone;
    m_error = 0;
    m_oldContentLost = false;
    m_flushed = false;
    m_target = path;

    struct stat st
    {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return Fail(EISDIR);
        if (!S_ISREG(st.st_mode)) {
            if (!m_options.m_specialFiles)
                return Fail(EINVAL);
            // A device, pipe or terminal: there is nothing to replace.
            m_fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (m_fd < 0)
                return Fail(errno);
            m_mode = EMode::kDirect;
            return true;
        }
        char* real = ::realpath(path.c_str(), nullptr);
        if (!real)
            return Fail(errno);
        m_target = real;
        std::free(real);
    } else if (errno != ENOENT)
        return Fail(errno);
    else if (!FollowLinks(m_target))
        return Fail(errno);

    const bool exists = ::stat(m_target.c_str(), &st) == 0;
    if (!exists) {
        if (const int error = CreateTemporary(FolderOf(m_target)))
            return Fail(error);
        if (::fchmod(m_fd, 0666 & ~CurrentUmask()) != 0)
            return Fail(errno);
        m_mode = EMode::kReplace;
        return true;
    }
    // A file that we could not write in place is not replaced behind its
    // owner's back, even where its folder would allow the rename.
    if (::faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0)
        return Fail(errno);
    // A replacement would split the hard links off.
    if (st.st_nlink > 1)
        return OpenInPlace();
    // No new file in the folder (read-only, full of names): write in place.
    if (CreateTemporary(FolderOf(m_target)) != 0)
        return OpenInPlace();
    m_mode = EMode::kReplace;
    if (!KeepOwner(st)) {
        CloseTemporary();
        m_mode = EMode::kNone;
        return OpenInPlace();
    }
    mode_t mode = st.st_mode & 07777;
    if (st.st_uid != ::geteuid())
        mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    if (::fchmod(m_fd, mode) != 0)
        return Fail(errno);
    return true;
}

// Makes the new file in folder; returns 0 or the errno.
int CFileWriter::CreateTemporary(const std::string& folder)
{
    if (m_options.m_unnamedTemporary) {
        m_fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            return 0;
        // Only a file system without unnamed files gets a named one.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return errno;
    }
    std::string pattern = TemporaryStem(m_target) + "XXXXXX";
    const CSignalCleanup::CBlock block;
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0)
        return errno;
    m_tempPath = pattern;
    m_cleanup.WatchName(m_tempPath);
    return 0;
}

// Gives the new file the owner and group of the old one. False when the
// process may not (another user's file, a group we are not in).
bool CFileWriter::KeepOwner(const struct stat& old)
{
    struct stat now
    {};
    if (::fstat(m_fd, &now) != 0)
        return false;
    if (now.st_uid == old.st_uid && now.st_gid == old.st_gid)
        return true;
    return ::fchown(m_fd, old.st_uid, old.st_gid) == 0;
}

void CFileWriter::CloseTemporary()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
    m_cleanup.Release();
}

bool CFileWriter::OpenInPlace()
{
    m_fd = ::open(m_target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (m_fd < 0)
        return Fail(errno);
    // Another writer rewriting the file waits for this one to commit or give
    // up, and the other way round: the old contents read next are whole, and
    // the two texts never mix. The lock goes with the descriptor's close.
    // A file system without such locks is rewritten unlocked, as before.
    struct flock lock
    {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    while (::fcntl(m_fd, F_OFD_SETLKW, &lock) != 0)
        if (errno != EINTR)
            break;
    struct stat st
    {};
    if (::fstat(m_fd, &st) != 0)
        return Fail(errno);
    if (!S_ISREG(st.st_mode))
        return Fail(EINVAL);
    if (static_cast<std::uint64_t>(st.st_size) > m_options.m_keepLimit)
        return Fail(EFBIG, EFailure::kTooLargeToKeep);
    try {
        if (!ReadAllAt(m_fd, m_backup, static_cast<std::size_t>(st.st_size)))
            return Fail(errno);
    } catch (const std::bad_alloc&) {
        return Fail(ENOMEM);
    }
    m_mode = EMode::kInPlace;
    m_cleanup.WatchInPlace(m_fd, m_backup.data(), m_backup.size());
    // Someone else's set-user-ID or set-group-ID file loses those bits when
    // written; the system does so itself unless we are privileged.
    if ((st.st_mode & (S_ISUID | S_ISGID)) != 0 && st.st_uid != ::geteuid())
        ::fchmod(m_fd, st.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID));
    if (::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0)
        return Fail(errno);
    return true;
}

bool CFileWriter::Write(const void* data, std::size_t size)
{
    if (m_fd < 0)
        return Fail(m_error ? m_error : EBADF);
    m_flushed = false;
    return WriteAll(m_fd, data, size) || Fail(errno);
}

bool CFileWriter::FlushAll(CFileWriter* const* writers, std::size_t count)
{
    // The writers to flush, each with its file system's device.
    std::vector<std::pair<CFileWriter*, dev_t>> pending;
    for (std::size_t i = 0; i < count; ++i) {
        CFileWriter* w = writers[i];
        if (!w || w->m_fd < 0 || w->m_flushed || w->m_mode == EMode::kDirect)
            continue;
        struct stat st
        {};
        if (::fstat(w->m_fd, &st) != 0) {
            w->Fail(errno);
            continue;
        }
        pending.emplace_back(w, st.st_dev);
    }
    bool ok = true;
    std::vector<bool> done(pending.size());
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (done[i])
            continue;
        // One syncfs for every writer on this device, when there are several.
        std::size_t sameDevice = 0;
        for (std::size_t j = i; j < pending.size(); ++j)
            sameDevice += !done[j] && pending[j].second == pending[i].second;
        if (sameDevice > 1 && ::syncfs(pending[i].first->m_fd) == 0) {
            for (std::size_t j = i; j < pending.size(); ++j)
                if (!done[j] && pending[j].second == pending[i].second) {
                    pending[j].first->m_flushed = true;
                    done[j] = true;
                }
            continue;
        }
        // A lone file, or syncfs failed (it cannot tell whose data failed):
        // each file of the device on its own.
        for (std::size_t j = i; j < pending.size(); ++j)
            if (!done[j] && pending[j].second == pending[i].second) {
                CFileWriter* w = pending[j].first;
                done[j] = true;
                if (::fsync(w->m_fd) == 0)
                    w->m_flushed = true;
                else
                    ok = w->Fail(errno);
            }
    }
    return ok;
}

bool CFileWriter::Commit()
{
    if (m_fd < 0)
        return Fail(m_error ? m_error : EBADF);
    switch (m_mode) {
    case EMode::kDirect: {
        const int fd = m_fd;
        m_fd = -1;
        m_mode = EMode::kNone;
        return ::close(fd) == 0 || Fail(errno);
    }
    case EMode::kInPlace: {
        if (!m_flushed && ::fsync(m_fd) != 0)
            return Fail(errno);
        m_cleanup.Release();
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 && errno != EINTR) {
            // A late write error: put the old contents back through a new
            // descriptor.
            const int error = errno;
            const int again = ::open(m_target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            m_oldContentLost = again < 0 || !RestoreInPlace(again);
            if (again >= 0)
                ::close(again);
            m_mode = EMode::kNone;
            return Fail(error);
        }
        m_mode = EMode::kNone;
        m_backup.clear();
        m_backup.shrink_to_fit();
        return true;
    }
    case EMode::kReplace:
        return CommitReplacement();
    case EMode::kNone:
        break;
    }
    return Fail(EBADF);
}

bool CFileWriter::CommitReplacement()
{
    if (!m_flushed && ::fsync(m_fd) != 0)
        return Fail(errno);
    {
        // Naming the file and renaming it go together: no signal leaves the
        // name behind.
        const CSignalCleanup::CBlock block;
        if (m_tempPath.empty()) {
            const std::string proc = "/proc/self/fd/" + std::to_string(m_fd);
            for (int tries = 0; tries < 100 && m_tempPath.empty(); ++tries) {
                const std::string name = TemporaryStem(m_target) + RandomSuffix();
                if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                    ::linkat(m_fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0)
                    m_tempPath = name;
                else if (errno != EEXIST)
                    return Fail(errno);
            }
            if (m_tempPath.empty())
                return Fail(EEXIST);
        }
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 && errno != EINTR)
            return Fail(errno);
        if (::rename(m_tempPath.c_str(), m_target.c_str()) != 0)
            return Fail(errno);
        m_tempPath.clear();
        m_cleanup.Release();
    }
    m_mode = EMode::kNone;
    m_flushed = false;
    if (!m_options.m_syncFolder)
        return true;
    // Make the rename itself durable; the new contents are already on disk,
    // so a failure here changes nothing that the caller could act on.
    const int folder = ::open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

bool CFileWriter::RestoreInPlace(int fd)
{
    if (::ftruncate(fd, 0) != 0)
        return false;
    std::size_t done = 0;
    while (done < m_backup.size()) {
        const ssize_t n = ::pwrite(fd, m_backup.data() + done, m_backup.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0;
}

void CFileWriter::Abandon()
{
    if (m_mode == EMode::kInPlace && m_fd >= 0) {
        if (!RestoreInPlace(m_fd))
            m_oldContentLost = true;
        m_cleanup.Release();
        ::close(m_fd);
        m_fd = -1;
    }
    CloseTemporary();
    m_backup.clear();
    m_mode = EMode::kNone;
}
