#include "convert/MidiReader.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

CMidiReader::CMidiReader() = default;

CMidiReader::~CMidiReader()
{
    Close();
}

bool CMidiReader::Open(const std::string& path)
{
    return OpenFile(path, false);
}

bool CMidiReader::OpenMapped(const std::string& path)
{
    return OpenFile(path, true);
}

bool CMidiReader::OpenFile(const std::string& path, bool mapped)
{
    Close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    int error = fd < 0 ? errno : 0;
    struct stat info {};
    if (fd >= 0) {
        // A folder opens for reading on Linux; only its read fails. Refuse it
        // here, so that the failure names the cause before any conversion.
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
    if (mapped && S_ISREG(info.st_mode) && info.st_size > 0) {
        m_mapping = true;
        m_mapEnd = static_cast<std::uint64_t>(info.st_size);
    }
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
    Unmap();
    m_mapping = false;
    m_mapOffset = m_mapEnd = 0;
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
    if (m_mapping) {
        if (MapNextWindow())
            return *m_next++;
        // Past the size the file had when opened, or the mapping failed:
        // read(2) goes on from there, and meets the end as usual.
        m_mapping = false;
        Unmap();
        if (::lseek(m_fd, static_cast<off_t>(m_mapOffset), SEEK_SET) < 0) {
            m_fail = m_eof = true;
            m_error = errno;
            m_begin = m_next = m_end = m_buffer.get();
            return -1;
        }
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

bool CMidiReader::MapNextWindow()
{
    Unmap();
    if (m_mapOffset >= m_mapEnd)
        return false;
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(kWindowSize, m_mapEnd - m_mapOffset));
    void* const window = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, m_fd, static_cast<off_t>(m_mapOffset));
    if (window == MAP_FAILED)
        return false;
    m_window = window;
    m_windowLength = length;
    m_mapOffset += length;
    m_begin = m_next = static_cast<const unsigned char*>(window);
    m_end = m_begin + length;
    return true;
}

void CMidiReader::Unmap()
{
    if (m_window != nullptr)
        ::munmap(m_window, m_windowLength);
    m_window = nullptr;
    m_windowLength = 0;
}
