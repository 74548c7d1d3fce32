#pragma once
#include <cstdint>
#include <string>

// How the input of one conversion ended, for a warning about a file that is
// cut short or holds no MIDI data. The conversion keeps it once per chunk,
// never per event, so a plain conversion pays nothing for it. The text is
// the same whatever it says: a malformed or cut-off file converts as far as
// it goes.
struct CInputEnd
{
    enum class EChunk { kNone, kHeader, kTrack };

    std::uint32_t m_chunksFound = 0;      // header and track chunks met, whole or not
    EChunk m_endedInside = EChunk::kNone; // the chunk the input ended inside
    // Where that chunk's tag lies, from the start of the input; -1 when the
    // positions are not known (a pipe).
    std::int64_t m_chunkOffset = -1;
    bool m_inLength = false;         // the input ended inside the chunk's length field
    std::uint32_t m_chunkLength = 0; // the chunk's length field, when read whole
    std::int64_t m_bytesInto = -1;   // bytes of the chunk's body the input holds; -1 when not known

    // MTrk tags that the scan of four bytes at a time passed over, lying off
    // its steps (after an unknown chunk whose length is no multiple of
    // four), and where the first lies; -1 when positions are not known.
    std::uint32_t m_trackTagsPassedOver = 0;
    std::int64_t m_firstPassedOver = -1;

    bool Warns() const { return m_chunksFound == 0 || m_endedInside != EChunk::kNone; }
    // Whether m_chunkLength holds a length read whole: a cut-off length field
    // reads as all bits set, which without positions cannot be told from a
    // real one.
    bool LengthKnown() const
    {
        return m_endedInside != EChunk::kNone && !m_inLength && (m_chunkOffset >= 0 || m_chunkLength != 0xFFFFFFFF);
    }
    // "header" or "track".
    const char* ChunkName() const;
    // Where the input ended, for a sentence: "4 bytes into a track chunk of
    // 120 bytes (at byte 22)", "inside the length field of a header chunk (at
    // byte 0)"; empty when the input did not end inside a chunk.
    std::string Where() const;
    // The warning without the file's name: "no MIDI header or track chunk
    // found", "the input ends 4 bytes into ..."; empty when there is none.
    std::string Warning() const;
    // The warning of the MTrk tags passed over, without the file's name;
    // empty when there were none.
    std::string PassedOverWarning() const;
};
