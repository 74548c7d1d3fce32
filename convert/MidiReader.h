#pragma once
#include <cstddef>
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
    // The failure or bad flag: a failed open, or a read error.
    bool Fail() const;
    // errno of the last failed open or read; 0 when there was none.
    int Error() const;

private:
    // (The converter fills in the buffer state; Get and PutBack stay inline,
    // since the conversion calls them once per input byte.)
};
