/*
 * Turns rows of events into the bytes of a MIDI file and runs conversions on them in memory. Small
 * encoders for numbers, tags and events return byte vectors, which Cat joins into chunks and whole
 * files. The conversion functions each set up a fresh document over the caller's bytes, read it
 * through and return its text, so no state passes from one call to the next.
 */
#include "MidiBuilder.h"

#include <cstdio>

#include "convert/MidiConversion.h"
#include "convert/TrackLookahead.h"

namespace MidiBuilder
{
// Collects groups of seven bits from the lowest up, then reverses them; all but the last byte
// written carry the 0x80 continuation bit. 240 gives 0x70, then 0x81, and so 81 70. Zero still
// gives one byte.
Bytes Vlq(std::uint32_t value)
{
    Bytes reversed{static_cast<std::uint8_t>(value & 0x7F)};
    while ((value >>= 7) != 0)
        reversed.push_back(static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
    return Bytes(reversed.rbegin(), reversed.rend());
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes Tag(std::string_view tag)
{
    return Bytes(tag.begin(), tag.end());
}

Bytes U32(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

Bytes U16(std::uint16_t value)
{
    return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

Bytes Header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division)
{
    return Cat({Tag("MThd"), U32(6), U16(format), U16(tracks), U16(division)});
}

Bytes Body(const std::vector<CRow>& rows)
{
    Bytes body;
    std::uint32_t last = 0;
    for (const CRow& row : rows) {
        // Rows must come in tick order: the subtraction is unsigned, so a tick below the previous
        // one wraps to a huge delta.
        const Bytes delta = Vlq(row.m_tick - last);
        last = row.m_tick;
        body.insert(body.end(), delta.begin(), delta.end());
        body.insert(body.end(), row.m_bytes.begin(), row.m_bytes.end());
    }
    return body;
}

Bytes Track(const std::vector<CRow>& rows)
{
    const Bytes body = Body(rows);
    // The length leaves out the 8 bytes of tag and length field. No end of track is added; the
    // rows must bring it.
    return Cat({Tag("MTrk"), U32(static_cast<std::uint32_t>(body.size())), body});
}

Bytes NoteOn(std::uint8_t key, std::uint8_t velocity)
{
    return {0x90, key, velocity};
}

Bytes NoteOff(std::uint8_t key, std::uint8_t velocity)
{
    return {0x80, key, velocity};
}

Bytes EndOfTrack()
{
    return {0xFF, 0x2F, 0x00};
}

// Only the low 24 bits are kept: 500000 is 0x07A120 and gives 07 A1 20.
Bytes SetTempo(std::uint32_t microsecondsPerQuarter)
{
    return {0xFF,
            0x51,
            0x03,
            static_cast<std::uint8_t>(microsecondsPerQuarter >> 16),
            static_cast<std::uint8_t>(microsecondsPerQuarter >> 8),
            static_cast<std::uint8_t>(microsecondsPerQuarter)};
}

Bytes MetaText(std::uint8_t type, std::string_view text)
{
    // The length is a single byte, so a text of 128 bytes or more would set its continuation bit.
    return Cat({Bytes{0xFF, type, static_cast<std::uint8_t>(text.size())}, Bytes(text.begin(), text.end())});
}

std::string Hex(const Bytes& bytes)
{
    std::string hex;
    char byte[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(byte, sizeof byte, "%02X ", b);
        hex += byte;
    }
    return hex;
}

std::string Convert(const Bytes& bytes, CConversionObserver* observer)
{
    return Convert(bytes, CConversionOptions{}, observer);
}

std::string Convert(const Bytes& bytes, const CConversionOptions& options, CConversionObserver* observer)
{
    CMidiConversion doc;
    doc.m_options = options;
    doc.m_text.clear();
    doc.m_observer = observer;
    doc.m_midiFile.OpenMemory(bytes.data(), bytes.size());
    if (!doc.m_midiFile.Fail())
        doc.ReadMidiFile();
    doc.m_midiFile.Close();
    return doc.m_text;
}

std::string ConvertWithLookahead(const Bytes& bytes, unsigned threads, bool waitForThreads, std::size_t* handedOver,
                                 std::uint64_t pieceLength, std::size_t* joined)
{
    CMidiConversion doc;
    doc.m_text.clear();
    doc.m_midiFile.OpenMemory(bytes.data(), bytes.size());
    {
        // The inner block destroys the lookahead before the reader it was built on is closed.
        CTrackLookahead lookahead(doc.m_midiFile, threads, 0, pieceLength);
        if (waitForThreads)
            lookahead.WaitUntilIdle();
        doc.m_lookahead = &lookahead;
        doc.ReadMidiFile();
        // Cleared while the lookahead still exists, so that doc never holds a dangling pointer.
        doc.m_lookahead = nullptr;
        // Added rather than assigned, so the caller must initialize the counter and can sum
        // several runs.
        if (handedOver)
            *handedOver += lookahead.SilentTracksHandedOver();
        if (joined)
            *joined += lookahead.SilentTracksJoinedFromPieces();
    }
    doc.m_midiFile.Close();
    return doc.m_text;
}
} // namespace MidiBuilder
