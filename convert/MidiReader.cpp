/*
 * Serves bytes to the conversion from a file, a borrowed descriptor or memory through one window
 * of pointers, so that reading a byte touches the source only when the window is used up. Each way
 * of opening first closes the previous source, and Underflow then refills the window or sets the
 * flags that end the input. For regular files m_fileOffset tracks the position after the window,
 * and Tell, SeekTo and OpenShared all depend on it.
 */
#include "convert/MidiReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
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
        struct stat info
        {};
        if (::fstat(fd, &info) != 0)
            error = errno;
        else if (S_ISDIR(info.st_mode))
            error = EISDIR;
        // The cause is already saved in error, so whatever close does to errno cannot replace it.
        if (error != 0)
            ::close(fd);
    }
    if (error != 0) {
        m_fail = true;
        m_error = error;
        return false;
    }
    // Attach closes the previous source and so resets m_ownsFd; ownership has to be set after it,
    // or Close would leak the descriptor.
    Attach(fd);
    m_ownsFd = true;
    return true;
}

void CMidiReader::Attach(int fd)
{
    Close();
    // Close keeps the buffer, so a reader that opens many files allocates it once.
    if (!m_buffer)
        m_buffer = std::make_unique<unsigned char[]>(kBufferSize);
    m_fd = fd;
    m_isOpen = true;
    m_begin = m_next = m_end = m_buffer.get();
    // Positions are known in a regular file only; a descriptor handed over
    // may already stand anywhere in it.
    struct stat info
    {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        m_fileOffset = ::lseek(fd, 0, SEEK_CUR);
}

void CMidiReader::OpenMemory(const unsigned char* data, std::size_t size)
{
    Close();
    m_isOpen = true;
    m_memory = m_begin = m_next = data;
    m_end = data + size;
}

bool CMidiReader::OpenShared(const CMidiReader& source, std::uint64_t offset)
{
    if (source.m_memory) {
        const auto size = static_cast<std::uint64_t>(source.m_end - source.m_memory);
        OpenMemory(source.m_memory, static_cast<std::size_t>(size));
        // An offset past the end is clamped to it, so the first Get meets the end of the input.
        m_next = m_memory + std::min(offset, size);
        return true;
    }
    if (!source.m_isOpen || source.m_fd < 0 || source.m_fileOffset < 0 ||
        offset > static_cast<std::uint64_t>(INT64_MAX)) {
        Close();
        m_fail = true;
        m_error = EINVAL;
        return false;
    }
    Attach(source.m_fd);
    // The descriptor is shared, so its own offset must stay untouched; with pread each reader
    // advances only its m_fileOffset.
    m_positioned = true;
    m_fileOffset = static_cast<std::int64_t>(offset);
    return true;
}

std::int64_t CMidiReader::Tell() const
{
    if (m_memory)
        return m_next - m_memory;
    if (m_fd < 0 || m_fileOffset < 0)
        return -1;
    // With 65536 bytes read from the file's start and 10 of them consumed, this gives 65536 -
    // 65526 = 10.
    return m_fileOffset - (m_end - m_next);
}

std::int64_t CMidiReader::SourceSize() const
{
    if (m_memory)
        return m_end - m_memory;
    struct stat info
    {};
    if (m_fd < 0 || m_fileOffset < 0 || ::fstat(m_fd, &info) != 0)
        return -1;
    return info.st_size;
}

bool CMidiReader::SeekTo(std::uint64_t offset)
{
    if (m_eof || m_fail || Tell() < 0)
        return false;
    if (m_memory) {
        m_next = m_memory + std::min(offset, static_cast<std::uint64_t>(m_end - m_memory));
        return true;
    }
    if (offset > static_cast<std::uint64_t>(INT64_MAX))
        return false;
    const auto target = static_cast<std::int64_t>(offset);
    // Within the buffer, only the position moves.
    const std::int64_t windowStart = m_fileOffset - (m_end - m_begin);
    // With a window covering 100000 to 104096, target 100008 puts m_next 4088 bytes before m_end,
    // which is 8 bytes into the buffer. A target equal to m_fileOffset leaves the window used up,
    // and the next Get refills it.
    if (target >= windowStart && target <= m_fileOffset) {
        m_next = m_end - (m_fileOffset - target);
        return true;
    }
    if (!m_positioned && ::lseek(m_fd, target, SEEK_SET) != target)
        return false;
    m_fileOffset = target;
    // An empty window forces the next Get into Underflow, and keeps PutBack from returning a byte
    // from before the seek.
    m_begin = m_next = m_end = m_buffer.get();
    m_sought = true;
    return true;
}

void CMidiReader::Close()
{
    if (m_ownsFd && m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_ownsFd = false;
    m_positioned = false;
    m_sought = false;
    m_fileOffset = -1;
    m_isOpen = false;
    m_memory = m_begin = m_next = m_end = nullptr;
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
    // A memory source is one single window, so using it up is the end of the input.
    if (m_fd < 0) {
        m_eof = true;
        m_begin = m_next = m_end;
        return -1;
    }
    unsigned char* const buffer = m_buffer.get();
    for (;;) {
        const std::size_t size = m_sought ? kAfterSeekSize : kBufferSize;
        m_sought = false;
        const ssize_t count = m_positioned ? ::pread(m_fd, buffer, size, m_fileOffset) : ::read(m_fd, buffer, size);
        if (count > 0) {
            if (m_fileOffset >= 0)
                m_fileOffset += count;
            m_begin = buffer;
            // The first byte is returned at once but stays inside the window, so PutBack works
            // right after a refill too.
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
