#pragma once
#include "convert/MidiReader.h"

// A short-lived view of a CMidiReader for a tight reading loop. It copies the
// reader's position into itself, so that the compiler can keep it in a
// register (the reader's own members may be touched by any store of a char,
// such as a write into the text), and writes it back on Release. Between its
// construction and Release, nothing else may read from the reader.
class CMidiCursor
{
public:
    explicit CMidiCursor(CMidiReader& reader) : m_reader(reader), m_next(reader.m_next), m_end(reader.m_end) {}
    CMidiCursor(const CMidiCursor&) = delete;
    CMidiCursor& operator=(const CMidiCursor&) = delete;

    // As CMidiReader::Get.
    int Get()
    {
        if (m_next != m_end) [[likely]]
            return *m_next++;
        return Refill();
    }
    // As CMidiReader::PutBack.
    void PutBack()
    {
        if (!m_reader.m_eof && !m_reader.m_fail && m_next != m_reader.m_begin)
            --m_next;
    }
    // Passes over the next two bytes, as two reads would.
    void Skip2()
    {
        if (m_end - m_next >= 2) [[likely]] {
            m_next += 2;
        } else {
            Get();
            Get();
        }
    }
    bool Eof() const { return m_reader.m_eof; }

    // Direct access for loops that read several bytes per test: the bytes at
    // Position() up to Available() of them are in the buffer, and Advance
    // moves past some of them as reading them would.
    const unsigned char* Position() const { return m_next; }
    std::size_t Available() const { return static_cast<std::size_t>(m_end - m_next); }
    void Advance(const unsigned char* next) { m_next = next; }
    // Hands the position back to the reader.
    void Release() { m_reader.m_next = m_next; }

private:
    int Refill()
    {
        m_reader.m_next = m_next;
        const int byte = m_reader.Underflow();
        m_next = m_reader.m_next;
        m_end = m_reader.m_end;
        return byte;
    }

    CMidiReader& m_reader;
    const unsigned char* m_next;
    const unsigned char* m_end;
};
