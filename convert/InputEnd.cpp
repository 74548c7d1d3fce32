/*
 * Words the record of how an input ended as warning text, without changing that record. The
 * position phrase is built once and then set into the sentence about a cut-off input. The warning
 * about passed-over tags draws on its own two fields, so either warning can be asked for alone,
 * and an empty string means there is nothing to warn of.
 */
#include "convert/InputEnd.h"

namespace
{
std::string Bytes(std::uint64_t n)
{
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}
} // namespace

const char* CInputEnd::ChunkName() const
{
    // kNone would also give "track", so Where() returns before it asks for the name.
    return m_endedInside == EChunk::kHeader ? "header" : "track";
}

std::string CInputEnd::Where() const
{
    if (m_endedInside == EChunk::kNone)
        return {};
    std::string out;
    const std::string chunk = std::string("a ") + ChunkName() + " chunk";
    // The negative test must precede the unsigned cast: -1 would turn into a huge count and pass
    // for an event running past the chunk.
    if (m_inLength)
        out = "inside the length field of " + chunk;
    else if (m_bytesInto < 0)
        out = "inside " + chunk;
    else if (static_cast<std::uint64_t>(m_bytesInto) >= m_chunkLength)
        // The last event ran on past the chunk's length.
        out = "inside an event that runs past the end of " + chunk;
    else
        out = Bytes(static_cast<std::uint64_t>(m_bytesInto)) + " into " + chunk;
    if (LengthKnown())
        out += " of " + Bytes(m_chunkLength);
    if (m_chunkOffset >= 0)
        out += " (at byte " + std::to_string(m_chunkOffset) + ")";
    return out;
}

std::string CInputEnd::Warning() const
{
    if (m_chunksFound == 0)
        return "no MIDI header or track chunk found";
    if (m_endedInside != EChunk::kNone)
        return "the input ends " + Where();
    return {};
}

std::string CInputEnd::PassedOverWarning() const
{
    if (m_trackTagsPassedOver == 0)
        return {};
    const bool one = m_trackTagsPassedOver == 1;
    std::string text = one ? "an MTrk tag" : std::to_string(m_trackTagsPassedOver) + " MTrk tags";
    // Three tags, the first at 30, give "3 MTrk tags, the first at byte 30, were"; without a
    // position both commas go.
    if (m_firstPassedOver >= 0)
        text += (one ? " at byte " : ", the first at byte ") + std::to_string(m_firstPassedOver) + (one ? "" : ",");
    text += one ? " was" : " were";
    return text +
           " passed over: off the four-byte steps of the chunk scan, after a chunk of an unknown type; "
           "--chunks=by-length skips such chunks by their length and reads " +
           (one ? "it" : "them");
}
