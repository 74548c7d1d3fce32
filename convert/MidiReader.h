#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A forward-only byte source with the few stream operations the conversion
// uses: read one byte, put the last byte back, and the end-of-input, failure
// and open states. It reads through a fixed buffer, so memory use does not
// grow with the input.
class CMidiReader
{
public:
    CMidiReader();
    ~CMidiReader();
    CMidiReader(const CMidiReader&) = delete;
    CMidiReader& operator=(const CMidiReader&) = delete;

    // Opens an existing file for reading untranslated bytes. Never creates a
    // file. A path that names a folder, or anything else that cannot be read
    // as a file, fails. On failure the failure flag is set and Error() gives
    // the errno of the cause.
    bool Open(const std::string& path);
    // Reads from a descriptor that stays owned by the caller (standard input).
    void Attach(int fd);
    // Reads from memory that outlives the reader (tests, fuzzing).
    void OpenMemory(const unsigned char* data, std::size_t size);
    // Reads the bytes of another reader's regular file or memory from
    // `offset` on, independently of that reader and of any other reader
    // shared from it, so that other threads can read ahead in the same
    // source. The file's descriptor stays owned by `source`, which must stay
    // open meanwhile. Fails (and sets the failure flag) for a source whose
    // positions are not known.
    bool OpenShared(const CMidiReader& source, std::uint64_t offset);
    bool IsOpen() const;
    // Closes the source; a successful close clears every state flag.
    void Close();
    // Clears the end-of-input and failure flags.
    void Clear();

    // The next byte, 0 to 255, or -1 at the end of the input, which also sets
    // the end-of-input flag; every read after the end yields -1 again.
    int Get();
    // Puts back the byte just read by Get, so that the next Get returns it again.
    void PutBack();
    bool Eof() const;
    // The position of the next byte in a regular file or memory, counted
    // from its start; -1 for any other source (a pipe, a terminal) or when
    // closed.
    std::int64_t Tell() const;
    // The size of a regular file (as it stands now) or memory; -1 for any
    // other source.
    std::int64_t SourceSize() const;
    // Moves to a position of a regular file or memory, as if the bytes up to
    // it had been read. A position past the end meets the end at the next
    // read. Refused (false, nothing changed) while a flag is set, and for a
    // source that Tell does not know the position of.
    bool SeekTo(std::uint64_t offset);
    // The failure or bad flag: a failed open, or a read error.
    bool Fail() const;
    // errno of the last failed open or read; 0 when there was none.
    int Error() const;

private:
    // The conversion's event loop reads through a cursor that keeps the
    // position in a local variable and hands it back when it is done.
    friend class CMidiCursor;

    // Bytes asked of read(2) at a time. Large enough that the system call
    // costs little per byte; measured here, larger buffers made reading from
    // the page cache slower.
    static constexpr std::size_t kBufferSize = 64 * 1024;
    // Bytes asked for by the first read after a seek out of the buffer:
    // whoever seeks often reads only a chunk's tag and length before the
    // next seek, and a whole buffer would copy 64 KiB for those 8 bytes.
    static constexpr std::size_t kAfterSeekSize = 4 * 1024;

    // Slow half of Get: refills the buffer from the descriptor, or meets the
    // end of the input (or a read error, which ends the input the same way).
    int Underflow();

    // The bytes not yet read are [m_next, m_end); m_begin is the start of the
    // current window, so that PutBack never steps in front of it. While a
    // state flag is set, m_next equals m_end, so Get goes to Underflow, which
    // yields -1 without reading.
    const unsigned char* m_next = nullptr;
    const unsigned char* m_end = nullptr;
    const unsigned char* m_begin = nullptr;
    const unsigned char* m_memory = nullptr; // the first byte of a memory source
    int m_fd = -1;                           // -1 for memory, or while closed
    bool m_ownsFd = false;                   // opened by Open, closed by Close
    bool m_positioned = false;               // reads at m_fileOffset (pread), leaving the descriptor's offset alone
    bool m_sought = false;                   // the next refill follows a seek out of the buffer
    // For a regular file: the position in it of the byte after the buffer's
    // last byte; -1 when positions are not known.
    std::int64_t m_fileOffset = -1;
    bool m_isOpen = false;
    bool m_eof = false;
    bool m_fail = false;
    int m_error = 0;
    std::unique_ptr<unsigned char[]> m_buffer; // allocated by the first descriptor source
};

inline int CMidiReader::Get()
{
    if (m_next != m_end) [[likely]]
        return *m_next++;
    return Underflow();
}

inline void CMidiReader::PutBack()
{
    if (!m_eof && !m_fail && m_next != m_begin)
        --m_next;
}

inline bool CMidiReader::Eof() const
{
    return m_eof;
}
inline bool CMidiReader::Fail() const
{
    return m_fail;
}
inline int CMidiReader::Error() const
{
    return m_error;
}
inline bool CMidiReader::IsOpen() const
{
    return m_isOpen;
}
