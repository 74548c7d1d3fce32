#pragma once
// Channel events read 64 bytes at a time, for the track conversion's run
// loop (convert/EventReader.h); a header of its own so that the tests
// can set it against reading the events in turn.
#include <bit>
#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace EventBlock
{
// Mixed streams: a sequencer's track interleaves controllers, pitch bend
// and pressure, with a new status every event or two. Read event by event,
// the kind of each event (a status or not, one data byte or two) is a
// branch that mispredicts about every other event, and without the branch
// each event's position waits on loading the bytes of the one before it.
// Instead a block of 64 bytes is taken apart at once: from the masks of
// its bytes with bit 7 set (the status bytes, as long as every delta takes
// one byte) and of the statuses with two data bytes, the event starts
// follow without reading the events in turn. After a status at p whose
// events have n data bytes, they lie at p + (n + 1), p + 2 (n + 1) and so
// on up to the next status; the block starts at an event start under the
// running status. The block is taken only where that reading is the same
// as reading the events in turn; anywhere else it is left to them.
constexpr std::ptrdiff_t kBytes = 64;

// Bit i set where i % period == residue, for the two periods of events
// under running status: 2 (one data byte) and 3 (two).
constexpr std::uint64_t ResidueMask(int period, int residue)
{
    std::uint64_t mask = 0;
    for (int bit = residue; bit < 64; bit += period)
        mask |= std::uint64_t{1} << bit;
    return mask;
}

// The bytes that follow, not themselves statuses, a status of `from` with
// no other status in between: the carry of adding `from` runs up through
// the bytes that are no status of another kind and stops at the first that
// is.
[[gnu::always_inline]] inline std::uint64_t FollowStatuses(std::uint64_t statuses, std::uint64_t from)
{
    const std::uint64_t open = ~statuses | from;
    return ((open + from) ^ open) & ~statuses;
}

// A channel status that a block can take: key pressure up to pitch bend.
constexpr bool IsBlockStatus(std::uint32_t status)
{
    return status >= 0xA0 && status < 0xF0;
}
// 1 for a status with two data bytes (key pressure, control change, pitch
// bend), 0 for one (program change, channel pressure).
constexpr std::uint32_t TwoDataBytes(std::uint32_t status)
{
    return status < 0xC0 || status >= 0xE0 ? 1 : 0;
}

// Masks of the 64 bytes at `bytes`, bit i for byte i: bit 7 set; a status
// with two data bytes (bits 7..4: 1010, 1011, 1110); a byte with bit 7 set
// that is no channel status of a block (1000, 1001, 1111).
struct CByteMasks
{
    std::uint64_t m_high;
    std::uint64_t m_twoData;
    std::uint64_t m_other;
};
constexpr CByteMasks MasksOfBits(std::uint64_t b7, std::uint64_t b6, std::uint64_t b5, std::uint64_t b4)
{
    return {b7, b7 & (~b6 | b5), b7 & ((~b6 & ~b5) | (b6 & b5 & b4))};
}
// The masks byte by byte: where SSE2 is missing, and to test it against.
[[gnu::always_inline]] inline CByteMasks ScalarMasks(const unsigned char* bytes)
{
    std::uint64_t b7 = 0;
    std::uint64_t b6 = 0;
    std::uint64_t b5 = 0;
    std::uint64_t b4 = 0;
    for (int i = 0; i < 64; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        b7 |= bytes[i] & 0x80 ? bit : 0;
        b6 |= bytes[i] & 0x40 ? bit : 0;
        b5 |= bytes[i] & 0x20 ? bit : 0;
        b4 |= bytes[i] & 0x10 ? bit : 0;
    }
    return MasksOfBits(b7, b6, b5, b4);
}
[[gnu::always_inline]] inline CByteMasks Masks(const unsigned char* bytes)
{
#if defined(__SSE2__)
    std::uint64_t b7 = 0;
    std::uint64_t b6 = 0;
    std::uint64_t b5 = 0;
    std::uint64_t b4 = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
        const int shift = 16 * i;
        // Shifting the 16-bit lanes left moves each byte's lower bits into
        // its own bit 7, which the byte mask takes.
        b7 |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v))) << shift;
        b6 |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(v, 1)))) << shift;
        b5 |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(v, 2)))) << shift;
        b4 |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(v, 3)))) << shift;
    }
    return MasksOfBits(b7, b6, b5, b4);
#else
    return ScalarMasks(bytes);
#endif
}

// Reads the events of the 64 bytes from `next` (an event start) up to the
// last event start among them, under `runningStatus`, and returns where
// they end; returns `next` itself, having read nothing, where the block
// cannot be taken so: a delta of more than one byte, a status that is no
// channel status of a block, or a byte with bit 7 set where no status can
// stand (data under running status, which reading in turn takes as data).
// Each of those shows as a byte with bit 7 set that does not follow an
// event start.
template <bool kObserve, bool kScout>
[[gnu::always_inline]] inline const unsigned char* Read(const unsigned char* const next, float& time,
                                                        std::uint64_t& tick, std::uint8_t& runningStatus,
                                                        const float* deltaBeats)
{
    if (!IsBlockStatus(runningStatus))
        return next;
    const CByteMasks masks = Masks(next);
    if ((masks.m_other | (masks.m_high & 1)) != 0)
        return next;
    // The events after a status at p lie at p + (n + 1) k: by the residue
    // of p modulo n + 1, five classes of status, each with its mask of
    // event starts. Before the first status, the block's own start is one.
    const std::uint64_t high = masks.m_high;
    const std::uint64_t one = high & ~masks.m_twoData;
    const std::uint64_t two = masks.m_twoData;
    constexpr std::uint64_t kEven = ResidueMask(2, 0);
    constexpr std::uint64_t kOdd = ResidueMask(2, 1);
    constexpr std::uint64_t kThird[3] = {ResidueMask(3, 0), ResidueMask(3, 1), ResidueMask(3, 2)};
    std::uint64_t starts =
        (TwoDataBytes(runningStatus) ? kThird[0] : kEven) & ((high & (0 - high)) - 1); // bits below the first status
    starts |= FollowStatuses(high, one & kEven) & kEven;
    starts |= FollowStatuses(high, one & kOdd) & kOdd;
    starts |= FollowStatuses(high, two & kThird[0]) & kThird[0];
    starts |= FollowStatuses(high, two & kThird[1]) & kThird[1];
    starts |= FollowStatuses(high, two & kThird[2]) & kThird[2];
    // Every status must follow a delta time.
    if (((masks.m_high >> 1) & ~starts) != 0)
        return next;
    // The last event start may have its status or data beyond the block:
    // it is where the next block begins.
    const int last = 63 - std::countl_zero(starts);
    if (last == 0)
        return next;
    const std::uint64_t before = (std::uint64_t{1} << last) - 1;
    if (const std::uint64_t statuses = masks.m_high & before; statuses != 0)
        runningStatus = next[63 - std::countl_zero(statuses)];
    if constexpr (!kScout) {
        for (std::uint64_t events = starts & before; events != 0; events &= events - 1) {
            const unsigned char delta = next[std::countr_zero(events)];
            time = time + deltaBeats[delta];
            if constexpr (kObserve)
                tick += delta;
        }
    }
    return next + last;
}

} // namespace EventBlock
