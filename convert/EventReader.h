#pragma once
// The reading of a track chunk's events, once for every pass that reads
// them: the track conversion (plain, observed, under the options, and the
// scouts') and the timing map's first pass. They must agree on every event
// boundary, damaged input included, so the variable-length quantities, the
// running status, the skipping of event data and the fast runs of channel
// events live here, templated on what the caller does with each event.
//
// Everything the loop reads or keeps per event (the cursor's position, the
// byte count, the times, the running status) lives in its locals, so that
// the compiler can hold it in registers: every char the caller writes into
// its text could otherwise alias it. The helpers that take them by
// reference are forced inline to keep it so.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/EventBlock.h"
#include "convert/MidiCursor.h"

namespace EventReader
{
// A variable-length quantity: seven bits a byte, most significant first,
// bit 7 set on every byte but the last, with no limit on its length. Hands
// each byte's seven bits to `add`. The read that meets the end of the input
// counts, adds nothing and ends it.
template <typename Source, typename Add>
[[gnu::always_inline]] inline void ReadVariableLength(Source& in, std::uint32_t& byteCounter, Add add)
{
    for (;;) {
        const int byte = in.Get();
        ++byteCounter;
        if (byte < 0)
            break;
        add(static_cast<std::uint32_t>(byte & 0x7F));
        if ((byte & 0x80) == 0)
            break;
    }
}

// The length of a system-exclusive or meta event: a variable-length
// quantity kept as an unsigned 32-bit number (wrapping), ended by the end of
// the input like a delta time.
template <typename Source>
[[gnu::always_inline]] inline std::uint32_t ReadLength(Source& in, std::uint32_t& byteCounter)
{
    std::uint32_t length = 0;
    ReadVariableLength(in, byteCounter, [&](std::uint32_t bits) { length = length * 128 + bits; });
    return length;
}

// Reads and discards up to `count` bytes, stopping at the end of the input.
template <typename Source>
[[gnu::always_inline]] inline void SkipBytes(Source& in, std::uint32_t count, std::uint32_t& byteCounter)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        if (in.Get() < 0)
            return;
        ++byteCounter;
    }
}

// A delta time of any length in beats, summed in single precision with
// rounding after every byte, and (when asked) as an integer tick count
// added to `ticks`. A division of 0 makes it infinity, or not-a-number for
// a delta of 0; the track conversion copes with both.
template <bool kTicks, typename Source>
[[gnu::always_inline]] inline float ReadDeltaBeats(Source& in, std::uint32_t& byteCounter, std::uint64_t& ticks,
                                                   float division)
{
    float value = 0.0f;
    ReadVariableLength(in, byteCounter, [&](std::uint32_t bits) {
        value = value * 128.0f + static_cast<float>(bits);
        if constexpr (kTicks)
            ticks = ticks * 128 + bits;
    });
    return value / division;
}

// The longest event taken by a run of channel events: two delta bytes, a
// status, two data bytes.
constexpr std::ptrdiff_t kLongestRunEvent = 5;

// The beats of a delta time of two bytes, divided on first use. An entry
// not yet divided holds all bits set, a not-a-number that no division
// yields (a quotient that is not a number is the default one, 0xFFC00000 or
// 0x7FC00000).
[[gnu::always_inline]] inline float TwoByteBeats(float* deltaBeats, std::uint32_t ticks, float division)
{
    float beats = deltaBeats[ticks];
    if (std::bit_cast<std::uint32_t>(beats) == 0xFFFFFFFFu) [[unlikely]] {
        beats = static_cast<float>(ticks) / division;
        deltaBeats[ticks] = beats;
    }
    return beats;
}

// Events under running status with kData data bytes, from `next` up to
// `last`, the last position where the longest event still fits; returns
// where the run ended. The common event (a one-byte delta, then data) is
// recognised by one test of its first two bytes and moves the position by
// a constant, so reading runs ahead on the predicted branch; only the sum
// of the beats waits on itself, and the rare mispredicted branches (a
// two-byte delta, the end of a run) are mostly hidden behind that chain of
// additions. Choosing the advance without a branch (1 + two-byte flag +
// kData) would instead make every event's position wait on the load of the
// one before it, which measured almost three times slower. kWatched, when
// not negative, is a controller whose events the run stops before (their
// caller reads them one by one).
template <std::size_t kData, bool kBeats, bool kTicks, int kWatched>
[[gnu::always_inline]] inline const unsigned char* ReadStatusRun(const unsigned char* next,
                                                                 const unsigned char* const last, float& time,
                                                                 std::uint64_t& tick, float* deltaBeats, float division)
{
    while (next <= last) {
        // Bit 7 of the first byte: a delta of two or more bytes; of the
        // second: after a one-byte delta, a new status.
        std::uint16_t firstTwo;
        std::memcpy(&firstTwo, next, sizeof firstTwo);
        if ((firstTwo & 0x8080) == 0) [[likely]] {
            if constexpr (kWatched >= 0)
                if (next[1] == kWatched)
                    return next;
            if constexpr (kBeats)
                time = time + deltaBeats[next[0]];
            if constexpr (kTicks)
                tick += next[0];
            next += 1 + kData;
            continue;
        }
        // A two-byte delta, unless its second byte continues it or a status
        // follows it; those, and a status after a one-byte delta, end the run.
        const std::uint32_t first = next[0];
        if (first < 0x80 || ((next[1] | next[2]) & 0x80))
            return next;
        if constexpr (kWatched >= 0)
            if (next[2] == kWatched)
                return next;
        const std::uint32_t ticks = (first & 0x7F) << 7 | next[1];
        if constexpr (kBeats)
            time = time + TwoByteBeats(deltaBeats, ticks, division);
        if constexpr (kTicks)
            tick += ticks;
        next += 2 + kData;
    }
    return next;
}

// Blocks of events from `next` for as long as they can be taken (see
// EventBlock::Read). Kept out of line, so that it takes no registers from
// the loop of long runs; its state goes in and out by value, so that no
// address of the loop's locals escapes.
struct CBlockState
{
    const unsigned char* m_next;
    float m_time;
    std::uint64_t m_tick;
    std::uint8_t m_runningStatus;
};
template <bool kTicks, bool kBeats>
[[gnu::noinline]] CBlockState ReadEventBlocks(CBlockState state, const unsigned char* const stop,
                                              const float* deltaBeats)
{
    const unsigned char* next = state.m_next;
    float time = state.m_time;
    std::uint64_t tick = state.m_tick;
    std::uint8_t runningStatus = state.m_runningStatus;
    while (stop - next >= EventBlock::kBytes) {
        const unsigned char* const after =
            EventBlock::Read<kTicks, !kBeats>(next, time, tick, runningStatus, deltaBeats);
        if (after == next)
            break;
        next = after;
    }
    return {next, time, tick, runningStatus};
}

// Runs of channel events other than notes (controllers, pitch bend,
// pressure, programs) are most of a large file, and write nothing, so
// neither the text nor the end-of-input flag changes during such a run.
// They are read here straight from the buffer, as many as lie whole in it
// and before `chunkLength`; anything else is left for the event handling.
// Returns false when the run reached `chunkLength`. A watched controller
// (kWatched not negative) is left for the event handling too; so that the
// blocks need not look for it, such a walk reads no blocks.
template <bool kBeats, bool kTicks, int kWatched>
[[gnu::always_inline]] inline bool ReadChannelRun(CMidiCursor& in, std::uint32_t chunkLength,
                                                  std::uint32_t& byteCounter, float& time, std::uint64_t& tick,
                                                  std::uint8_t& runningStatus, float* deltaBeats, float division)
{
    const unsigned char* next = in.Position();
    const unsigned char* const start = next;
    const unsigned char* const stop = next + std::min<std::size_t>(in.Available(), chunkLength - byteCounter);
    // Long runs under one status are read by ReadStatusRun; after a short
    // one, the events are read a block at a time for as long as they can.
    bool shortRun = false;
    while (stop - next >= kLongestRunEvent) {
        // Taken only once the longest event fits: before that, `stop` may
        // be the start of an empty buffer, which nothing may point before.
        const unsigned char* const last = stop - kLongestRunEvent;
        if (kWatched < 0 && shortRun) {
            const CBlockState after =
                ReadEventBlocks<kTicks, kBeats>({next, time, tick, runningStatus}, stop, deltaBeats);
            next = after.m_next;
            time = after.m_time;
            tick = after.m_tick;
            runningStatus = after.m_runningStatus;
            if (stop - next < kLongestRunEvent)
                break;
        }
        // One event whose status may be written out, then the run that
        // follows it under that status.
        std::uint32_t ticks = next[0];
        std::size_t size = 1;
        if (ticks >= 0x80) {
            if (next[1] & 0x80)
                break;
            ticks = (ticks & 0x7F) << 7 | next[1];
            size = 2;
        }
        std::uint8_t status = runningStatus;
        if (next[size] & 0x80)
            status = next[size++];
        if (status < 0xA0 || status >= 0xF0)
            break;
        const bool watched = kWatched >= 0 && (status & 0xF0) == 0xB0;
        if (watched && next[size] == kWatched)
            break;
        runningStatus = status;
        if constexpr (kBeats)
            time = time + (ticks < 0x80 ? deltaBeats[ticks] : TwoByteBeats(deltaBeats, ticks, division));
        if constexpr (kTicks)
            tick += ticks;
        const unsigned char* runStart;
        if (status >= 0xC0 && status < 0xE0) { // program change, channel pressure
            runStart = next + size + 1;
            next = ReadStatusRun<1, kBeats, kTicks, -1>(runStart, last, time, tick, deltaBeats, division);
        } else if (watched) { // control change
            runStart = next + size + 2;
            next = ReadStatusRun<2, kBeats, kTicks, kWatched>(runStart, last, time, tick, deltaBeats, division);
        } else { // key pressure, control change, pitch bend
            runStart = next + size + 2;
            next = ReadStatusRun<2, kBeats, kTicks, -1>(runStart, last, time, tick, deltaBeats, division);
        }
        // Fewer than about four events under the status.
        shortRun = next - runStart < 12;
    }
    in.Advance(next);
    byteCounter += static_cast<std::uint32_t>(next - start);
    return next == start || byteCounter < chunkLength;
}

// The delta time of the event after a run of channel events. The end of
// the input reads as a quantity of 0.
template <bool kBeats, bool kTicks>
[[gnu::always_inline]] inline void ReadEventDelta(CMidiCursor& in, std::uint32_t& byteCounter, float& time,
                                                  std::uint64_t& tick, const float* deltaBeats, float division)
{
    const int deltaByte = in.Get();
    ++byteCounter;
    if (deltaByte < 0x80) [[likely]] {
        const int ticks = deltaByte < 0 ? 0 : deltaByte;
        if constexpr (kBeats)
            time = time + deltaBeats[ticks];
        if constexpr (kTicks)
            tick += static_cast<std::uint64_t>(ticks);
        return;
    }
    // Longer delta times, rare outside the runs, are read byte by byte and
    // divided.
    in.PutBack();
    --byteCounter;
    std::uint64_t ticks = 0;
    const float beats = ReadDeltaBeats<kTicks>(in, byteCounter, ticks, division);
    if constexpr (kBeats)
        time = time + beats;
    tick += ticks;
}

// How a walk goes on before the next event (see the handler below).
enum class EStep { kGo, kEnd, kLeave };
// How it ended: the chunk's events ended (or the handler ended them), or
// the handler left the walk.
enum class EWalk { kEnded, kLeft };
struct CWalkEnd
{
    EWalk m_how;
    std::uint32_t m_byteCounter;
    std::uint8_t m_runningStatus;
};

// A meta event (0xFF) or system-exclusive event (0xF0, 0xF7) after its
// status; the handler is handed each meta event after its type and length.
template <typename Handler>
[[gnu::always_inline]] inline void ReadSystemEvent(CMidiCursor& in, std::uint8_t status, std::uint32_t& byteCounter,
                                                   std::uint64_t tick, Handler& handler)
{
    if (status == 0xF0 || status == 0xF7) {
        // System exclusive: a variable-length length, then the data.
        SkipBytes(in, ReadLength(in, byteCounter), byteCounter);
        return;
    }
    if (status != 0xFF)
        return; // other system bytes carry no data
    // Meta event: type, a variable-length length, then the data.
    const int type = in.Get();
    ++byteCounter;
    std::uint32_t length = ReadLength(in, byteCounter);
    handler.Meta(in, type, length, byteCounter, tick);
    SkipBytes(in, length, byteCounter);
}

// The status and body of one event, after its delta time; false when the
// handler leaves the walk at a note.
template <typename Handler>
[[gnu::always_inline]] inline bool ReadEvent(CMidiCursor& in, std::uint32_t& byteCounter, float time,
                                             std::uint64_t tick, std::uint8_t& runningStatus, Handler& handler)
{
    // A status byte has bit 7 set. Without one, the event repeats the last
    // status (running status) and this byte is its first data byte, put
    // back to be read again. A read at the end yields -1, taken as the byte
    // 0xFF wherever a byte is read.
    std::uint8_t status = static_cast<std::uint8_t>(in.Get());
    if (status & 0x80) {
        runningStatus = status;
        ++byteCounter;
    } else {
        in.PutBack();
        status = runningStatus;
    }

    switch (status >> 4) {
    case 0x8: // note off: key, velocity
    case 0x9: // note on: key, velocity; velocity 0 ends the note
    {
        const auto key = static_cast<std::int8_t>(in.Get());
        const auto velocity = static_cast<std::uint8_t>(in.Get());
        byteCounter += 2;
        return handler.Note(status, key, velocity, time, tick);
    }
    case 0xB: // control change
        if constexpr (Handler::kWatchedController >= 0) {
            const int controller = in.Get();
            in.Get();
            byteCounter += 2;
            if (controller == Handler::kWatchedController)
                handler.WatchedController(tick);
            break;
        }
        [[fallthrough]];
    case 0xA: // key pressure
    case 0xE: // pitch bend
        in.Skip2();
        byteCounter += 2;
        break;
    case 0xC: // program change
    case 0xD: // channel pressure
        in.Get();
        ++byteCounter;
        break;
    case 0xF:
        ReadSystemEvent(in, status, byteCounter, tick, handler);
        break;
    default:
        // A data byte before any status: it was put back and is read again
        // as the start of the next delta time.
        break;
    }
    return true;
}

// Reads the events of one track chunk through `in`, from `byteCounter`
// bytes into its body, until `chunkLength` bytes are read, the input ends
// or the handler ends the walk. The handler, on which everything is
// resolved at compile time:
//   static constexpr bool kBeats, kTicks;   the times it keeps
//   static constexpr int kWatchedController; a controller whose events it
//                                            is shown, or -1
//   EStep BeforeEvent(std::uint32_t byteCounter);  before each event or run
//   std::uint32_t RunStop() const;           where runs of channel events
//                                            stop (the chunk's length, or
//                                            a point the handler must see)
//   bool Note(status, key, velocity, float beats, std::uint64_t tick);
//   void WatchedController(std::uint64_t tick);
//   void Meta(CMidiCursor&, int type, std::uint32_t& length,
//             std::uint32_t& byteCounter, std::uint64_t tick);
//     it may read some of the data, counting each byte and taking it off
//     `length`; the rest is skipped.
// `deltaBeats` and `division` are used only when kBeats (a long delta's
// beats are divided whenever it is read).
template <typename Handler>
[[gnu::always_inline]] inline CWalkEnd ReadTrackEvents(CMidiCursor& in, std::uint32_t chunkLength,
                                                       std::uint32_t byteCounter, float* const deltaBeats,
                                                       const float division, Handler& handler)
{
    constexpr bool kBeats = Handler::kBeats;
    constexpr bool kTicks = Handler::kTicks;
    float time = 0.0f;      // beats from the start of the chunk to the event
    std::uint64_t tick = 0; // the same in ticks
    std::uint8_t runningStatus = 0;
    do {
        const EStep step = handler.BeforeEvent(byteCounter);
        if (step == EStep::kLeave)
            return {EWalk::kLeft, byteCounter, runningStatus};
        if (step == EStep::kEnd)
            break;
        if (in.Eof())
            break;
        if (!ReadChannelRun<kBeats, kTicks, Handler::kWatchedController>(in, handler.RunStop(), byteCounter, time, tick,
                                                                         runningStatus, deltaBeats, division)) {
            if (byteCounter >= chunkLength)
                break;
            continue; // at the handler's stop
        }
        ReadEventDelta<kBeats, kTicks>(in, byteCounter, time, tick, deltaBeats, division);
        if (!ReadEvent(in, byteCounter, time, tick, runningStatus, handler))
            return {EWalk::kLeft, byteCounter, runningStatus};
    } while (byteCounter < chunkLength);
    return {EWalk::kEnded, byteCounter, runningStatus};
}
} // namespace EventReader
