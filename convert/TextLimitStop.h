#pragma once
#include <cstdint>
#include <optional>
#include <string>

// Whether the text limit stopped a conversion's chunk scan, and the track
// chunks it left out: those that the first header announces beyond the
// ones the scan met. The conversion notes it once, where the scan stops;
// the text is the same whatever it says.
struct CTextLimitStop
{
    bool m_stopped = false;             // the text limit stopped the chunk scan
    std::uint32_t m_trackChunksMet = 0; // track chunks met, the one cut short included
    // Track chunks that the first header announces; none without a header.
    std::optional<std::uint16_t> m_announced;
    bool m_moreInput = false; // input was left unread where the scan stopped

    // The track chunks announced and never met; none when the limit did
    // not stop the scan, or (nullopt) without a header to tell.
    std::optional<std::uint32_t> LeftOut() const;
    // Whether the stop left out any track chunk: one the header announces,
    // or without a header, whatever input was left unread.
    bool Warns() const;
    // The warning without the file's name: "the text limit of 60000
    // characters stopped the conversion: 7 of the 9 track chunks that the
    // header announces were left out; ..."; empty when there is none.
    std::string Warning() const;
};
