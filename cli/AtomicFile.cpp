#include "cli/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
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

// Follows a chain of symbolic links that ends at a name that does not exist
// yet, so that writing through a dangling link creates its target, as an
// ordinary open would. Returns false with errno set on a loop or read error.
bool FollowLinks(std::string& path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st
        {};
        if (lstat(path.c_str(), &st) != 0)
            return errno == ENOENT;
        if (!S_ISLNK(st.st_mode))
            return true;
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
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
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}
} // namespace

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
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

CAtomicFile::~CAtomicFile()
{
    Abandon();
}

bool CAtomicFile::Fail(int error)
{
    if (m_error == 0)
        m_error = error;
    Abandon();
    return false;
}

bool CAtomicFile::Create(const std::string& path)
{
    Abandon();
    m_error = 0;
    m_target = path;

    struct stat st
    {};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return Fail(EISDIR);
        if (!S_ISREG(st.st_mode)) {
            // A device, pipe or terminal: there is nothing to replace.
            m_fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            return m_fd >= 0 || Fail(errno);
        }
        char* real = realpath(path.c_str(), nullptr);
        if (!real)
            return Fail(errno);
        m_target = real;
        std::free(real);
    } else if (errno != ENOENT)
        return Fail(errno);
    else if (!FollowLinks(m_target))
        return Fail(errno);

    const bool exists = stat(m_target.c_str(), &st) == 0;
    // A file that we could not write in place is not replaced behind its
    // owner's back, even where its folder would allow the rename.
    if (exists && faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0)
        return Fail(errno);
    const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());

    std::string pattern = FolderOf(m_target) + "/.tallisk-convert.XXXXXX";
    m_fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0)
        return Fail(errno);
    m_tempPath = pattern;
    if (fchmod(m_fd, mode) != 0)
        return Fail(errno);
    return true;
}

bool CAtomicFile::Write(const void* data, std::size_t size)
{
    if (m_fd < 0)
        return Fail(m_error ? m_error : EBADF);
    return WriteAll(m_fd, data, size) || Fail(errno);
}

bool CAtomicFile::Commit()
{
    if (m_fd < 0)
        return Fail(m_error ? m_error : EBADF);
    if (m_tempPath.empty()) {
        const int fd = m_fd;
        m_fd = -1;
        return close(fd) == 0 || Fail(errno);
    }
    if (fsync(m_fd) != 0)
        return Fail(errno);
    const int fd = m_fd;
    m_fd = -1;
    if (close(fd) != 0)
        return Fail(errno);
    if (rename(m_tempPath.c_str(), m_target.c_str()) != 0)
        return Fail(errno);
    m_tempPath.clear();
    // Make the rename itself durable; the new contents are already on disk,
    // so a failure here changes nothing that the caller could act on.
    const int folder = open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

void CAtomicFile::Abandon()
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.empty()) {
        unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}
