#pragma once
#include <cstddef>
#include <string>

// Writes a file so that it is either replaced whole or left as it was: the
// bytes go to a new file in the target's folder, which is flushed to disk and
// then renamed over the target. The replacement keeps an existing target's
// permission bits; a new target gets the usual 0666 less the umask. A symbolic
// link is followed, so the link's target is replaced and the link stays. An
// existing target that we may not write is refused, as writing it in place
// would be.
//
// A target that exists but is neither a regular file nor a folder (a device,
// a pipe, a terminal) cannot be replaced by renaming; it is written directly.
class CAtomicFile
{
public:
    CAtomicFile() = default;
    ~CAtomicFile();
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    // Prepares the replacement of path. On failure Error() tells why.
    bool Create(const std::string& path);
    // The descriptor to write to, valid between Create and Commit.
    int Descriptor() const { return m_fd; }
    // Writes all of the bytes, retrying short writes.
    bool Write(const void* data, std::size_t size);
    // Flushes the new file and puts it in place of the target.
    bool Commit();
    // Removes the new file; the target stays as it was. Also done on
    // destruction when Commit was not reached or failed.
    void Abandon();

    // errno of the first failure; 0 when there was none.
    int Error() const { return m_error; }
    // The file that is being replaced, after links were followed.
    const std::string& Target() const { return m_target; }

private:
    bool Fail(int error);

    std::string m_target;
    std::string m_tempPath; // empty when writing the target directly
    int m_fd = -1;
    int m_error = 0;
};

// Writes all of the bytes to a descriptor, retrying short and interrupted
// writes. Returns false with errno set on failure.
bool WriteAll(int fd, const void* data, std::size_t size);
