#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// A file descriptor with the framework's error reporting: every failure
// throws CFileException naming the file's path.
class CFile
{
public:
    CFile() = default;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    ~CFile(); // closes a file that is still open, ignoring errors

    // Opens an existing regular file for reading. A folder, a device or a
    // pipe is refused (without blocking on it).
    void OpenForRead(const std::string& path);
    // Takes over an open descriptor; path is used for messages.
    void Attach(int fd, std::string path);
    bool IsOpen() const { return m_fd >= 0; }

    // Reads up to size bytes; fewer only at the end of the file.
    std::size_t Read(void* buffer, std::size_t size);
    // Writes all size bytes or throws.
    void Write(const void* buffer, std::size_t size);
    std::uint64_t GetLength() const;
    // Forces the written data to the disk.
    void Sync();
    // Closes the file; a failing close throws (a late write error).
    void Close();
    // Gives up the descriptor without closing it.
    int Detach();

    const std::string& GetFilePath() const { return m_path; }
    int GetDescriptor() const { return m_fd; }

private:
    int m_fd = -1;
    std::string m_path;
};
