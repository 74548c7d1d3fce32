// Channel events read 64 bytes at a time: wherever a block is taken, it
// must end where reading the events in turn ends, at an event start, with
// the same times summed in the same order and the same running status; and
// a clean stream of one-byte deltas must be taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "convert/EventBlock.h"

namespace
{
using Bytes = std::vector<std::uint8_t>;

struct COutcome
{
    bool m_taken = false;
    std::ptrdiff_t m_end = 0;
    std::uint32_t m_timeBits = 0;
    std::uint64_t m_tick = 0;
    std::uint8_t m_runningStatus = 0;
};

// The events in turn, as the track conversion reads channel events, up to
// `end`; false where one of them is not what a block may take (a longer
// delta, no channel status of a block) or the events pass over `end`.
bool ReadInTurn(const Bytes& bytes, std::ptrdiff_t end, std::uint8_t runningStatus, const float* beats,
                COutcome& outcome)
{
    float time = 0.0f;
    std::uint64_t tick = 0;
    std::ptrdiff_t at = 0;
    while (at < end) {
        const std::uint8_t delta = bytes[static_cast<std::size_t>(at)];
        if (delta >= 0x80)
            return false;
        std::ptrdiff_t size = 1;
        if (bytes[static_cast<std::size_t>(at + 1)] >= 0x80)
            runningStatus = bytes[static_cast<std::size_t>(at + size++)];
        if (runningStatus < 0xA0 || runningStatus >= 0xF0)
            return false;
        size += runningStatus >= 0xC0 && runningStatus < 0xE0 ? 1 : 2;
        time = time + beats[delta];
        tick += delta;
        at += size;
    }
    outcome = {true, at, std::bit_cast<std::uint32_t>(time), tick, runningStatus};
    return at == end;
}

COutcome ReadBlock(const Bytes& bytes, std::uint8_t runningStatus, const float* beats)
{
    float time = 0.0f;
    std::uint64_t tick = 0;
    const unsigned char* const end = EventBlock::Read<true, false>(bytes.data(), time, tick, runningStatus, beats);
    if (end == bytes.data())
        return {};
    return {true, end - bytes.data(), std::bit_cast<std::uint32_t>(time), tick, runningStatus};
}

// Channel events of one-byte deltas, a new status on `statusPercent` of them
// (and at every change of kind).
Bytes CleanStream(std::mt19937& random, unsigned statusPercent, std::uint8_t& runningStatus)
{
    static const std::uint8_t kStatuses[] = {0xA2, 0xB0, 0xB0, 0xB7, 0xC3, 0xD0, 0xDF, 0xE0, 0xE9};
    const auto below = [&](std::uint32_t n) { return static_cast<std::uint8_t>(random() % n); };
    runningStatus = kStatuses[below(std::size(kStatuses))];
    Bytes bytes;
    std::uint8_t status = runningStatus;
    while (bytes.size() < 96) {
        bytes.push_back(below(random() % 4 == 0 ? 128 : 3));
        if (below(100) < statusPercent) {
            const std::uint8_t next = kStatuses[below(std::size(kStatuses))];
            if (next != status || below(5) == 0)
                bytes.push_back(next);
            status = next;
        }
        bytes.push_back(below(128));
        if (status < 0xC0 || status >= 0xE0)
            bytes.push_back(below(128));
    }
    return bytes;
}

// What damage does to a stream: any byte, a byte with bit 7 flipped, a
// two-byte delta, a note, a meta event.
void Damage(std::mt19937& random, Bytes& bytes)
{
    const std::size_t at = random() % 64;
    switch (random() % 5) {
    case 0:
        bytes[at] = static_cast<std::uint8_t>(random());
        break;
    case 1:
        bytes[at] ^= 0x80;
        break;
    case 2:
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(0x81 + random() % 3));
        break;
    case 3:
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), {0x90, 60, 100});
        break;
    default:
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), {0xFF, 0x01, 0x00});
        break;
    }
}
} // namespace

TEST(EventBlock, TakenBlocksReadAsEventsInTurn)
{
    std::mt19937 random(1222);
    float beats[128];
    for (const float division : {480.0f, 7.0f, 96.0f}) {
        for (int ticks = 0; ticks < 128; ++ticks)
            beats[ticks] = static_cast<float>(ticks) / division;
        for (const unsigned statusPercent : {0u, 5u, 40u, 60u, 100u}) {
            for (int i = 0; i < 3000; ++i) {
                std::uint8_t runningStatus = 0;
                Bytes bytes = CleanStream(random, statusPercent, runningStatus);
                const bool damaged = i % 2 == 1;
                if (damaged) {
                    for (unsigned d = 1 + random() % 3; d > 0; --d)
                        Damage(random, bytes);
                    if (random() % 8 == 0)
                        runningStatus = static_cast<std::uint8_t>(random());
                }
                bytes.resize(128, 0);
                const COutcome block = ReadBlock(bytes, runningStatus, beats);
                if (!damaged) {
                    ASSERT_TRUE(block.m_taken) << "a clean stream, " << statusPercent << " % statuses, case " << i;
                }
                if (!block.m_taken)
                    continue;
                COutcome inTurn;
                ASSERT_TRUE(ReadInTurn(bytes, block.m_end, runningStatus, beats, inTurn))
                    << "case " << i << ": the block ends at " << block.m_end << ", reading in turn at " << inTurn.m_end;
                EXPECT_GE(block.m_end, 60) << "case " << i;
                EXPECT_EQ(block.m_timeBits, inTurn.m_timeBits) << "case " << i;
                EXPECT_EQ(block.m_tick, inTurn.m_tick) << "case " << i;
                EXPECT_EQ(block.m_runningStatus, inTurn.m_runningStatus) << "case " << i;
            }
        }
    }
}

namespace
{
// The scalar masks, built on x86-64 too, give what SSE2's give: every byte
// value in every position, and random blocks.
TEST(EventBlock, ScalarMasksAreTheSse2Masks)
{
    const auto expectSame = [](const unsigned char* block) {
        const EventBlock::CByteMasks scalar = EventBlock::ScalarMasks(block);
        const EventBlock::CByteMasks masks = EventBlock::Masks(block);
        EXPECT_EQ(scalar.m_high, masks.m_high);
        EXPECT_EQ(scalar.m_twoData, masks.m_twoData);
        EXPECT_EQ(scalar.m_other, masks.m_other);
    };
    unsigned char block[64];
    for (int value = 0; value < 256; ++value)
        for (int at = 0; at < 64; ++at) {
            std::fill(std::begin(block), std::end(block), static_cast<unsigned char>(at * 37));
            block[at] = static_cast<unsigned char>(value);
            expectSame(block);
        }
    std::mt19937 random(20261230);
    for (int i = 0; i < 20000; ++i) {
        for (unsigned char& b : block)
            b = static_cast<unsigned char>(random());
        expectSame(block);
    }
    // The kinds the masks tell apart, each byte by its high nibble (the
    // two-data mask counts among the block's statuses only).
    for (int nibble = 0; nibble < 16; ++nibble) {
        std::fill(std::begin(block), std::end(block), static_cast<unsigned char>(nibble << 4 | 5));
        const EventBlock::CByteMasks masks = EventBlock::Masks(block);
        SCOPED_TRACE(nibble);
        EXPECT_EQ(masks.m_high, nibble >= 8 ? ~std::uint64_t{0} : 0);
        EXPECT_EQ(masks.m_twoData & ~masks.m_other,
                  nibble == 0xA || nibble == 0xB || nibble == 0xE ? ~std::uint64_t{0} : 0);
        EXPECT_EQ(masks.m_other, nibble == 0x8 || nibble == 0x9 || nibble == 0xF ? ~std::uint64_t{0} : 0);
    }
}
} // namespace
