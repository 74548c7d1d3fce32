#pragma once
#include <cstdint>
#include <optional>

// The data of a tempo meta event (type 0x51): microseconds per quarter
// note, 24 bits, big-endian. Reads up to three bytes, counting each one
// read; std::nullopt when the input ends before the third. Shared by the
// conversion's observed tracks and the timing map's walk.
template <typename Source>
std::optional<std::uint32_t> ReadTempo(Source& in, std::uint32_t& byteCounter)
{
    std::uint32_t tempo = 0;
    for (int i = 0; i < 3; ++i) {
        const int byte = in.Get();
        if (byte < 0)
            return std::nullopt;
        ++byteCounter;
        tempo = tempo << 8 | static_cast<std::uint32_t>(byte);
    }
    return tempo;
}
