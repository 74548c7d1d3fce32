#include "convert/MidiReader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CMidiReader::CMidiReader() = default;

CMidiReader::~CMidiReader()
{
    Close();
}

bool CMidiReader::Open(const std::string& path)
{
    Close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        // A folder opens for reading on Linux; only its read fails. Refuse it
        // here, so that the failure names the cause before any conversion.
        struct stat info {};
        if (::fstat(fd, &info) != 0)
            error = errno;
        else if (S_ISDIR(info.st_mode))
            error = EISDIR;
        if (error != 0)
            ::close(fd);
    }
    if (error != 0) {
        m_fail = true;
        m_error = error;
        return false;
    }
    Attach(fd);
    m_ownsFd = true;
    return true;
}

void CMidiReader::Attach(int fd)
{
    Close();
    if (!m_buffer)
        m_buffer = std::make_unique<unsigned char[]>(kBufferSize);
    m_fd = fd;
    m_isOpen = true;
    m_begin = m_next = m_end = m_buffer.get();
}

void CMidiReader::OpenMemory(const unsigned char* data, std::size_t size)
{
    Close();
    m_isOpen = true;
    m_begin = m_next = data;
    m_end = data + size;
}

void CMidiReader::Close()
{
    if (m_ownsFd && m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_ownsFd = false;
    m_isOpen = false;
    m_begin = m_next = m_end = nullptr;
    m_eof = m_fail = false;
    m_error = 0;
}

void CMidiReader::Clear()
{
    m_eof = m_fail = false;
}

int CMidiReader::Underflow()
{
    if (m_eof || m_fail)
        return -1;
    if (!m_isOpen) {
        // Reading a closed source behaves as a read error, so that every
        // reading loop still meets its end-of-input test.
        m_eof = m_fail = true;
        m_error = EBADF;
        return -1;
    }
    if (m_fd < 0) {
        m_eof = true;
        m_begin = m_next = m_end;
        return -1;
    }
    unsigned char* const buffer = m_buffer.get();
    for (;;) {
        const ssize_t count = ::read(m_fd, buffer, kBufferSize);
        if (count > 0) {
            m_begin = buffer;
            m_next = buffer + 1;
            m_end = buffer + count;
            return buffer[0];
        }
        if (count < 0 && errno == EINTR)
            continue;
        // A read error ends the input as the end of the file does, and
        // leaves its cause in Error() for the caller to report.
        if (count < 0) {
            m_fail = true;
            m_error = errno;
        }
        m_eof = true;
        m_begin = m_next = m_end = buffer;
        return -1;
    }
}
