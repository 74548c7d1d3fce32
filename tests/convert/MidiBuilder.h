#pragma once
// Builds MIDI bytes from readable rows, and runs the conversion on them.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "convert/TrackLookahead.h"

class CConversionObserver;
struct CConversionOptions;

namespace MidiBuilder
{
using Bytes = std::vector<std::uint8_t>;

// One event of a track at an absolute tick; the builder writes the delta
// times. `bytes` is the event after its delta time, status included (or
// left out for running status).
struct CRow
{
    std::uint32_t m_tick;
    Bytes m_bytes;
};

// A variable-length quantity.
Bytes Vlq(std::uint32_t value);
// Raw bytes joined in order.
Bytes Cat(std::initializer_list<Bytes> parts);
// Four characters of a tag ("MThd").
Bytes Tag(std::string_view tag);
Bytes U32(std::uint32_t value);
Bytes U16(std::uint16_t value);
// A header chunk of length 6.
Bytes Header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division);
// A track chunk whose length is its body's size.
Bytes Track(const std::vector<CRow>& rows);
// A track body without the chunk around it.
Bytes Body(const std::vector<CRow>& rows);

// Common events.
Bytes NoteOn(std::uint8_t key, std::uint8_t velocity = 0x64);
Bytes NoteOff(std::uint8_t key, std::uint8_t velocity = 0x40);
Bytes EndOfTrack();
// A tempo meta event: microseconds per quarter note.
Bytes SetTempo(std::uint32_t microsecondsPerQuarter);
// A meta event of this type with a text shorter than 128 bytes (0x01 text,
// 0x06 marker).
Bytes MetaText(std::uint8_t type, std::string_view text);

// The bytes in hexadecimal, for failure messages.
std::string Hex(const Bytes& bytes);

// The text of a conversion of these bytes, run as the import does, with
// the observer (if any) attached.
std::string Convert(const Bytes& bytes, CConversionObserver* observer = nullptr);
// The same with conversion options.
std::string Convert(const Bytes& bytes, const CConversionOptions& options, CConversionObserver* observer = nullptr);
// The same with `threads` threads scouting every track chunk ahead, however
// short, started with the conversion or (waitForThreads) done before it
// starts; adds the number of tracks they handed over to *handedOver. Chunks
// of two `pieceLength`s or more are scouted in pieces; adds the number of
// tracks handed over that were joined from pieces to *joined.
std::string ConvertWithLookahead(const Bytes& bytes, unsigned threads, bool waitForThreads = false,
                                 std::size_t* handedOver = nullptr,
                                 std::uint64_t pieceLength = CTrackLookahead::kPieceLength,
                                 std::size_t* joined = nullptr);
} // namespace MidiBuilder
