// The conversion: the chunk scan, the header, and the primitive readers.
// A track chunk's conversion is in TrackConversion.cpp, the note rules of
// the options in NoteRules.cpp, the timing options in TimedGrid.cpp.

#include "convert/MidiConversion.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "convert/ChunkTags.h"
#include "convert/EventReader.h"
#include "convert/NoteRules.h"
#include "convert/TextPieces.h"
#include "convert/TimedGrid.h"

// Every time is a single-precision float, and each stored value is rounded to
// single precision. Wider evaluation of float expressions (x87) would change
// which grid steps receive a note, so refuse to build where it happens.
static_assert(FLT_EVAL_METHOD == 0, "float expressions must be evaluated in single precision");

using EventReader::SkipBytes;
using TextPieces::kTextLimit;

CMidiConversion::CMidiConversion() = default;
CMidiConversion::~CMidiConversion() = default;

void CMidiConversion::ReadMidiFile()
{
    m_rules.reset();
    m_timing.reset();
    m_heldInputTooLong = false;
    if (TimingAsked() && !StartTiming())
        return;
    if (m_options.HasNoteRules() || m_options.HasTextForm() || m_timing) {
        m_rules = std::make_unique<CRules>(m_options);
        TextPieces::AppendIncludes(m_text, m_rules->m_form);
    }
    m_ticksPerQuarter = 1;
    m_trackNumber = 0;
    m_chunkIndex = 0;
    m_textLimitReported = false;
    m_inputEnd = {};
    m_textLimitStop = {};
    m_loopCut = {};
    m_unknownWords = 0;
    for (;;) {
        if (m_text.size() >= kTextLimit) {
            if (m_observer)
                ReportTextLimit();
            NoteTextLimitStop();
            return;
        }
        if (m_midiFile.Eof())
            return;
        // Chunks are looked for in steps of four bytes: anything that is not
        // a known tag is passed over four bytes at a time, length and body
        // included.
        const std::uint32_t tag = ReadUInt32BE();
        if (tag == ChunkTags::kHeader) {
            StartChunk();
            ReadHeaderChunk();
        } else if (tag == ChunkTags::kTrack) {
            StartChunk();
            ReadTrackChunk();
        } else {
            PassUnknownWord(tag);
            continue;
        }
        // A chunk read to its end leaves the end-of-input flag clear.
        if (m_midiFile.Eof()) [[unlikely]]
            NoteEndInside(tag);
    }
}

void CMidiConversion::NoteTextLimitStop()
{
    m_textLimitStop.m_stopped = true;
    m_textLimitStop.m_trackChunksMet = m_chunkIndex;
    // Past the end of the chunk last met, as its length says: the rest of
    // a track chunk that the limit cut short is no chunk left out.
    std::int64_t unread = m_midiFile.Tell();
    if (m_inputEnd.m_chunksFound > 0 && m_chunkTagEnd >= 0)
        unread = std::max(unread, m_chunkTagEnd + 4 + static_cast<std::int64_t>(m_chunkLength));
    const std::int64_t size = m_midiFile.SourceSize();
    m_textLimitStop.m_moreInput = unread >= 0 && size >= 0 ? unread < size : !m_midiFile.Eof();
}

void CMidiConversion::PassUnknownWord(std::uint32_t word)
{
    if (m_options.m_chunksByLength) {
        // The word is the tag of a chunk of an unknown type: its length
        // follows, then the body, passed over unread.
        const std::uint32_t length = ReadUInt32BE();
        const std::int64_t at = m_midiFile.Tell();
        std::uint32_t ignored = 0;
        if (m_midiFile.Eof() || at < 0 || !m_midiFile.SeekTo(static_cast<std::uint64_t>(at) + length))
            SkipBytes(m_midiFile, length, ignored);
        return;
    }
    // An MTrk tag that starts one to three bytes into the word before,
    // both passed over: the scan's steps missed it.
    if (m_unknownWords > 0) {
        const std::uint64_t both = std::uint64_t{m_lastUnknownWord} << 32 | word;
        for (int shift = 24; shift >= 8; shift -= 8) {
            if (static_cast<std::uint32_t>(both >> shift) != ChunkTags::kTrack)
                continue;
            if (m_inputEnd.m_trackTagsPassedOver++ == 0) {
                const std::int64_t at = m_midiFile.Tell();
                m_inputEnd.m_firstPassedOver = at < 0 ? -1 : at - 8 + (32 - shift) / 8;
            }
        }
    }
    m_lastUnknownWord = word;
    ++m_unknownWords;
}

void CMidiConversion::StartChunk()
{
    m_unknownWords = 0;
    ++m_inputEnd.m_chunksFound;
    m_chunkTagEnd = m_midiFile.Tell();
    m_chunkLength = 0xFFFFFFFF;
}

void CMidiConversion::NoteEndInside(std::uint32_t tag)
{
    m_inputEnd.m_endedInside = tag == ChunkTags::kHeader ? CInputEnd::EChunk::kHeader : CInputEnd::EChunk::kTrack;
    m_inputEnd.m_chunkLength = m_chunkLength;
    const std::int64_t size = m_midiFile.SourceSize();
    if (m_chunkTagEnd < 0 || size < 0)
        return; // a pipe: no positions
    m_inputEnd.m_chunkOffset = m_chunkTagEnd - 4;
    const std::int64_t body = m_chunkTagEnd + 4;
    if (size < body)
        m_inputEnd.m_inLength = true;
    else
        m_inputEnd.m_bytesInto = size - body;
}

void CMidiConversion::ReportTextLimit()
{
    // Once per conversion: inside the track that the limit cut short, or
    // else where the chunk scan stops.
    if (!m_textLimitReported)
        m_observer->OnTextLimit();
    m_textLimitReported = true;
}

void CMidiConversion::ReadHeaderChunk()
{
    const std::uint32_t length = ReadUInt32BE();
    m_chunkLength = length;
    if (length < 6) {
        std::uint32_t ignored = 0;
        SkipBytes(m_midiFile, length, ignored);
        return;
    }
    // A length cut off by the end of the input is no header.
    if (m_midiFile.Eof())
        return;
    // Fields cut off by the end of the input read as 0xFFFF and are shown so.
    const std::uint16_t format = ReadUInt16BE();
    const std::uint16_t tracks = ReadUInt16BE();
    const std::uint16_t division = ReadUInt16BE();
    // The division is taken as ticks per quarter note whatever its top bit.
    m_ticksPerQuarter = division;
    TextPieces::AppendHeaderComment(m_text, format, tracks, division);
    if (!m_textLimitStop.m_announced)
        m_textLimitStop.m_announced = tracks;
    if (m_observer)
        m_observer->OnHeader(format, tracks, division);
    // A longer header carries fields we do not know: pass over them.
    std::uint32_t ignored = 0;
    SkipBytes(m_midiFile, length - 6, ignored);
}

std::uint32_t CMidiConversion::ReadUInt32BE(CMidiReader& in)
{
    // A read at the end yields -1, all bits set, so a value cut off by the
    // end of the input comes out as 0xFFFFFFFF.
    const auto b0 = static_cast<std::uint32_t>(in.Get());
    const auto b1 = static_cast<std::uint32_t>(in.Get());
    const auto b2 = static_cast<std::uint32_t>(in.Get());
    const auto b3 = static_cast<std::uint32_t>(in.Get());
    return b0 << 24 | b1 << 16 | b2 << 8 | b3;
}

std::uint32_t CMidiConversion::ReadUInt32BE()
{
    return ReadUInt32BE(m_midiFile);
}

std::uint16_t CMidiConversion::ReadUInt16BE()
{
    const auto b0 = static_cast<std::uint32_t>(m_midiFile.Get());
    const auto b1 = static_cast<std::uint32_t>(m_midiFile.Get());
    return static_cast<std::uint16_t>((b0 & 0xFF) << 8 | b1);
}

float CMidiConversion::ReadDeltaBeats(std::uint32_t& byteCounter)
{
    std::uint64_t ignored = 0;
    return EventReader::ReadDeltaBeats<false>(m_midiFile, byteCounter, ignored, static_cast<float>(m_ticksPerQuarter));
}
