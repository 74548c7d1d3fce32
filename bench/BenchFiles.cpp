/*
 * Builds Standard MIDI Files in memory as repeatable input for measuring the conversion. Each Make
 * function writes the header and then its tracks through PutTrack, whose callback appends events
 * to the same buffer that holds the whole file. An event is a delta time, a status byte and data;
 * where the status is left out, the one before it in the track still applies, so the order of the
 * writes matters. Random content starts from fixed seeds, so equal arguments give equal bytes.
 */
#include "BenchFiles.h"

#include <initializer_list>

namespace BenchFiles
{
namespace
{
using Bytes = std::vector<std::uint8_t>;

void Put(Bytes& out, std::initializer_list<std::uint8_t> bytes)
{
    // One byte at a time: gcc 12 at -O3 warns falsely on inserting a range.
    for (std::uint8_t byte : bytes)
        out.push_back(byte);
}

// MIDI chunk lengths are big-endian, so the high byte goes first.
void PutU32(Bytes& out, std::uint32_t value)
{
    Put(out, {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
              static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

// Writes a variable-length quantity: seven bits a byte, high group first, the top bit set on each
// byte but the last. The groups are collected from the low end and written in reverse, so 480
// becomes 83 60, and 0 still gives one byte. Five bytes hold any 32-bit value.
void PutVlq(Bytes& out, std::uint32_t value)
{
    std::uint8_t bytes[5];
    int count = 0;
    bytes[count++] = static_cast<std::uint8_t>(value & 0x7F);
    while ((value >>= 7) != 0)
        bytes[count++] = static_cast<std::uint8_t>(0x80 | (value & 0x7F));
    while (count > 0)
        out.push_back(bytes[--count]);
}

void PutHeader(Bytes& out, std::uint16_t tracks, std::uint16_t division)
{
    // The chunk's body is 6 bytes, and its first field is format 1: tracks played together. The
    // division below is in ticks per quarter note.
    Put(out, {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1});
    Put(out, {static_cast<std::uint8_t>(tracks >> 8), static_cast<std::uint8_t>(tracks),
              static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)});
}

// Appends a track chunk around the body that `write` appends to `out`.
template <typename Write>
void PutTrack(Bytes& out, Write write)
{
    Put(out, {'M', 'T', 'r', 'k'});
    // The length is known only after the body is written, so four zero bytes hold its place. The
    // place is kept as an index because appending may move the buffer. A body of 300 bytes is
    // patched to 00 00 01 2C; the 8 bytes of chunk name and length do not count.
    const std::size_t lengthAt = out.size();
    PutU32(out, 0);
    const std::size_t bodyAt = out.size();
    write(out);
    const auto length = static_cast<std::uint32_t>(out.size() - bodyAt);
    for (int i = 0; i < 4; ++i)
        out[lengthAt + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
}

// A small linear congruential generator, so that every run builds the same file.
struct CRandom
{
    std::uint32_t m_state;
    std::uint32_t Next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are dropped; the
        // result has 24 bits.
        return m_state >> 8;
    }
};
} // namespace

std::vector<std::uint8_t> MakeLateNoteFile(std::size_t size)
{
    Bytes out;
    out.reserve(size + 64);
    PutHeader(out, 1, 96);
    PutTrack(out, [&](Bytes& body) {
        Put(body, {0x00, 0xB0, 0x07, 0x00});
        // Each event is a delta of 3 ticks, controller 7 and a value, under the status byte
        // written above. The size tested is that of the whole file so far, header included.
        for (std::uint8_t value = 0; body.size() < size; ++value)
            Put(body, {0x03, 0x07, static_cast<std::uint8_t>(value & 0x7F)});
        // The note lasts 0x60 = 96 ticks, one quarter note at this division, and the end-of-track
        // event follows at once.
        Put(body, {0x00, 0x90, 60, 0x64, 0x60, 0x80, 60, 0x40, 0x00, 0xFF, 0x2F, 0x00});
    });
    return out;
}

std::vector<std::uint8_t> MakeControllerFile(std::size_t size)
{
    constexpr std::uint16_t kDivision = 480;
    constexpr std::size_t kTrackBytes = 1u << 20;
    // The extra track covers the remainder: 100000000 bytes give 95 + 1 = 96 tracks.
    const std::size_t controllerTracks = size / kTrackBytes + 1;
    Bytes out;
    out.reserve(size + 2 * kTrackBytes);
    PutHeader(out, static_cast<std::uint16_t>(controllerTracks + 1), kDivision);

    // The melody: eight notes, then the end of the track.
    PutTrack(out, [](Bytes& body) {
        const std::uint8_t keys[] = {60, 62, 64, 65, 67, 69, 71, 72};
        for (std::uint8_t key : keys) {
            Put(body, {0x00, 0x90, key, 0x64});
            PutVlq(body, kDivision);
            Put(body, {0x80, key, 0x40});
        }
        Put(body, {0x00, 0xFF, 0x2F, 0x00});
    });

    CRandom random{12345};
    for (std::size_t track = 0; track < controllerTracks; ++track) {
        PutTrack(out, [&](Bytes& body) {
            const std::uint8_t channel = static_cast<std::uint8_t>(track & 0x0F);
            // The buffer already holds the earlier tracks, so the end is counted from its present
            // size. It is tested only between runs, so a track can pass it by part of a run.
            const std::size_t end = body.size() + kTrackBytes;
            while (body.size() < end) {
                // A run of events under one status: volume, expression or
                // modulation controllers, pitch bend, or channel pressure.
                const std::uint32_t kind = random.Next() % 5;
                // 16 to 127 events.
                const std::uint32_t run = 16 + random.Next() % 112;
                for (std::uint32_t i = 0; i < run; ++i) {
                    // Mostly short deltas; now and then a two-byte one.
                    const std::uint32_t r = random.Next();
                    // One delta in 16 is from 128 to 1127, which takes two bytes; the others, 0 to
                    // 15, take one.
                    PutVlq(body, (r & 0xF) == 0 ? 128 + (r >> 4) % 1000 : (r >> 4) % 16);
                    const auto value = static_cast<std::uint8_t>((r >> 12) & 0x7F);
                    switch (kind) {
                    case 0:
                    case 1:
                    case 2: {
                        const std::uint8_t controller = kind == 0 ? 7 : kind == 1 ? 11 : 1;
                        // The status goes between the first delta and its data. Every run must
                        // state it, since the kind may have changed and running status does not
                        // carry over from another track.
                        if (i == 0)
                            body.push_back(static_cast<std::uint8_t>(0xB0 | channel));
                        Put(body, {controller, value});
                        break;
                    }
                    case 3:
                        if (i == 0)
                            body.push_back(static_cast<std::uint8_t>(0xE0 | channel));
                        Put(body, {static_cast<std::uint8_t>((r >> 20) & 0x7F), value});
                        break;
                    default:
                        if (i == 0)
                            body.push_back(static_cast<std::uint8_t>(0xD0 | channel));
                        // Channel pressure has one data byte, where the other kinds have two.
                        body.push_back(value);
                        break;
                    }
                }
            }
            Put(body, {0x00, 0xFF, 0x2F, 0x00});
        });
        if (out.size() >= size)
            break;
    }
    return out;
}

std::vector<std::uint8_t> MakeMixedFile(std::size_t size, bool oneLongTrack)
{
    constexpr std::uint16_t kDivision = 480;
    constexpr std::size_t kTracks = 8;
    Bytes out;
    out.reserve(size + 1024);
    PutHeader(out, static_cast<std::uint16_t>(kTracks + 1), kDivision);

    CRandom random{271828};
    for (std::size_t track = 0; track < kTracks; ++track) {
        PutTrack(out, [&](Bytes& body) {
            const auto channel = static_cast<std::uint8_t>(track & 0x0F);
            // For 100000000 bytes the even split is 12500000 a track; with one long track the
            // eighth gets 50000000 and the other seven 7142857 each.
            const std::size_t trackBytes = !oneLongTrack          ? size / kTracks
                                           : track == kTracks - 1 ? size / 2
                                                                  : size / 2 / (kTracks - 1);
            const std::size_t end = body.size() + trackBytes;
            // Matches no kind, so the first event of each track writes its status.
            int lastKind = -1;
            while (body.size() < end) {
                const std::uint32_t r = random.Next();
                // 0: control change (60 %), 1: pitch bend (30 %), 2: channel pressure (10 %).
                const std::uint32_t percent = r % 100;
                const int kind = percent < 60 ? 0 : percent < 90 ? 1 : 2;
                const std::uint32_t bits = random.Next();
                // Deltas of 0 to 2 fit one byte and need no PutVlq.
                body.push_back(static_cast<std::uint8_t>(bits % 3));
                // A change of kind must write a status, or the data would be read as the previous
                // kind; on a repeat it is optional.
                if (kind != lastKind || (bits >> 2) % 5 == 0) {
                    constexpr std::uint8_t kStatus[] = {0xB0, 0xE0, 0xD0};
                    body.push_back(static_cast<std::uint8_t>(kStatus[kind] | channel));
                }
                lastKind = kind;
                const auto value = static_cast<std::uint8_t>((bits >> 5) & 0x7F);
                // Pitch bend sends its low seven bits first, so this is the low half and value the
                // high one.
                const auto second = static_cast<std::uint8_t>((bits >> 12) & 0x7F);
                if (kind == 0)
                    Put(body, {static_cast<std::uint8_t>(1 + (bits >> 19) % 8), value});
                else if (kind == 1)
                    Put(body, {second, value});
                else
                    body.push_back(value);
            }
            Put(body, {0x00, 0xFF, 0x2F, 0x00});
        });
    }
    // The melody: eight notes, then the end of the track.
    PutTrack(out, [](Bytes& body) {
        const std::uint8_t keys[] = {60, 62, 64, 65, 67, 69, 71, 72};
        for (std::uint8_t key : keys) {
            Put(body, {0x00, 0x90, key, 0x64});
            PutVlq(body, kDivision);
            Put(body, {0x80, key, 0x40});
        }
        Put(body, {0x00, 0xFF, 0x2F, 0x00});
    });
    return out;
}

std::vector<std::uint8_t> MakeLongestCatchUpFile()
{
    Bytes out;
    // With one tick to the quarter note, the delta below counts beats directly. It is written as
    // 82 80 80 00, within the four bytes that MIDI allows.
    PutHeader(out, 1, 1);
    PutTrack(out, [](Bytes& body) {
        Put(body, {0x00, 0x90, 60, 0x64});
        PutVlq(body, 1u << 22);
        Put(body, {0x80, 60, 0x40, 0x00, 0xFF, 0x2F, 0x00});
    });
    return out;
}
std::vector<std::uint8_t> MakeMelodyFile()
{
    Bytes out;
    PutHeader(out, 1, 480);
    PutTrack(out, [](Bytes& body) {
        for (int i = 0; i < 20000; ++i) {
            // As 7 and 36 share no factor, the keys pass through all 36 from 48 to 83 before
            // repeating: 48, 55, 62, 69, 76, 83, 54 and so on. Neighbouring notes therefore always
            // differ.
            const auto key = static_cast<std::uint8_t>(48 + (i * 7) % 36);
            Put(body, {0x00, 0x90, key, 0x64});
            // Half of the 480 ticks in a quarter note, so an eighth.
            PutVlq(body, 240);
            Put(body, {0x80, key, 0x40});
        }
        Put(body, {0x00, 0xFF, 0x2F, 0x00});
    });
    return out;
}
} // namespace BenchFiles
