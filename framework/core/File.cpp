/*
 * Wraps the POSIX calls on one file descriptor and turns failed opens, reads, writes, syncs and
 * closes into a CFileException that carries errno and the path. A descriptor comes in through
 * OpenForRead or Attach and goes out through Close, Detach or the destructor. While none is held,
 * m_fd is -1.
 */
#include "framework/core/File.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/core/FileException.h"

CFile::~CFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void CFile::OpenForRead(const std::string& path)
{
    m_path = path;
    // O_NONBLOCK keeps a pipe from blocking the open; only a regular file
    // is accepted afterwards.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw CFileException::FromErrno(errno, path);
    struct stat st
    {};
    if (::fstat(fd, &st) != 0) {
        // close may overwrite errno, so the cause is saved first.
        const int err = errno;
        ::close(fd);
        throw CFileException::FromErrno(err, path);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        // A folder reports EISDIR, other non-regular files EINVAL; both become kGeneric, whose
        // message spells out the system error.
        throw CFileException::FromErrno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path);
    }
    // The flag was needed for the open alone; later reads use blocking mode.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    m_fd = fd;
}

void CFile::Attach(int fd, std::string path)
{
    m_fd = fd;
    m_path = std::move(path);
}

// One read may return less than asked, so the loop collects pieces: with size 10 and pieces of 4
// and 3 before the end of the file, the result is 7.
std::size_t CFile::Read(void* buffer, std::size_t size)
{
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(m_fd, out + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw CFileException::FromErrno(errno, m_path);
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void CFile::Write(const void* buffer, std::size_t size)
{
    const auto* in = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, in + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw CFileException::FromErrno(errno, m_path);
        }
        done += static_cast<std::size_t>(n);
    }
}

std::uint64_t CFile::GetLength() const
{
    struct stat st
    {};
    if (::fstat(m_fd, &st) != 0)
        throw CFileException::FromErrno(errno, m_path);
    return static_cast<std::uint64_t>(st.st_size);
}

void CFile::Sync()
{
    if (::fsync(m_fd) != 0)
        throw CFileException::FromErrno(errno, m_path);
}

void CFile::Close()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    // Cleared before the close, so that after a throw the destructor does not close the same
    // number again. EINTR is not retried: on Linux the descriptor is already released by then.
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        throw CFileException::FromErrno(errno, m_path);
}

int CFile::Detach()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}
