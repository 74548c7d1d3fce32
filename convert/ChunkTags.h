#pragma once
#include <cstdint>

// The tags of the two chunks that a MIDI file's chunk scan knows, read as
// big-endian 32-bit numbers.
namespace ChunkTags
{
inline constexpr std::uint32_t kHeader = 0x4D546864; // "MThd"
inline constexpr std::uint32_t kTrack = 0x4D54726B;  // "MTrk"
} // namespace ChunkTags
