// The conversion operations of CTalliskDoc: the chunk scan, the header, the
// primitive readers, and the track conversion that samples the held note on a
// grid of quarter beats.

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "convert/TextPieces.h"
#include "doc/TalliskDoc.h"

// Every time is a single-precision float, and each stored value is rounded to
// single precision. Wider evaluation of float expressions (x87) would change
// which grid steps receive a note, so refuse to build where it happens.
static_assert(FLT_EVAL_METHOD == 0, "float expressions must be evaluated in single precision");

using TextPieces::kTextLimit;

namespace
{
constexpr std::uint32_t kTagHeader = 0x4D546864; // "MThd"
constexpr std::uint32_t kTagTrack = 0x4D54726B;  // "MTrk"

constexpr float kGridStep = 0.25f;
// A step is written for a note only when it lies more than 0.01 beat before
// the event: the limit lies 0.26 behind it, and a note start takes the next
// step itself when that step lies within 0.01 beat of it (0.24 behind).
constexpr float kCatchUpMargin = 0.26f;
constexpr float kTakeStepMargin = 0.24f;
// From 2^22 beats on, adding 0.25 in single precision soon stops changing
// the sample time, so a catch-up limit above it can never be reached.
constexpr float kGridEnd = 4194304.0f;

constexpr std::size_t kEntriesPerLine = 10;
// An entry, a line break and a separator at most.
constexpr std::size_t kMaxStepBytes = 10 + 3 + 1;
// A catch-up grows the text by a chunk at a time and writes into it; the
// chunk starts small, since most catch-ups write a few entries, and doubles
// up to a size that keeps the zero-filling of new room cheap.
constexpr std::size_t kFirstCatchUpChunk = 256;
constexpr std::size_t kLargestCatchUpChunk = 1024 * 1024;
} // namespace

struct CTalliskDoc::STrackState
{
    std::uint32_t byteCounter = 0; // body bytes consumed so far
    float time = 0.0f;             // beats from the start of the chunk to the event
    std::uint64_t ticks = 0;       // the same as a sum of ticks (observed conversions only)
    bool arrayOpen = false;        // the array opening was written
    bool arrayClosed = false;      // an end-of-track event wrote the array closing
    std::uint32_t lineCount = 0;   // entries on the current line of the array
    std::uint32_t entryCount = 0;  // entries in the array
};

void CTalliskDoc::ReadMidiFile()
{
    m_ticksPerQuarter = 1;
    m_trackNumber = 0;
    m_chunkIndex = 0;
    for (;;) {
        if (m_text.size() >= kTextLimit) {
            if (m_observer)
                m_observer->OnTextLimit();
            return;
        }
        if (m_midiFile.Eof())
            return;
        // Chunks are looked for in steps of four bytes: anything that is not
        // a known tag is passed over four bytes at a time, length and body
        // included.
        const std::uint32_t tag = ReadUInt32BE();
        if (tag == kTagHeader)
            ReadHeaderChunk();
        else if (tag == kTagTrack)
            ReadTrackChunk();
    }
}

void CTalliskDoc::ReadHeaderChunk()
{
    const std::uint32_t length = ReadUInt32BE();
    if (length < 6) {
        std::uint32_t ignored = 0;
        SkipBytes(length, ignored);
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
    if (m_observer)
        m_observer->OnHeader(format, tracks, division);
    // A longer header carries fields we do not know: pass over them.
    std::uint32_t ignored = 0;
    SkipBytes(length - 6, ignored);
}

std::uint32_t CTalliskDoc::ReadUInt32BE()
{
    // A read at the end yields -1, all bits set, so a value cut off by the
    // end of the input comes out as 0xFFFFFFFF.
    const auto b0 = static_cast<std::uint32_t>(m_midiFile.Get());
    const auto b1 = static_cast<std::uint32_t>(m_midiFile.Get());
    const auto b2 = static_cast<std::uint32_t>(m_midiFile.Get());
    const auto b3 = static_cast<std::uint32_t>(m_midiFile.Get());
    return b0 << 24 | b1 << 16 | b2 << 8 | b3;
}

std::uint16_t CTalliskDoc::ReadUInt16BE()
{
    const auto b0 = static_cast<std::uint32_t>(m_midiFile.Get());
    const auto b1 = static_cast<std::uint32_t>(m_midiFile.Get());
    return static_cast<std::uint16_t>((b0 & 0xFF) << 8 | b1);
}

float CTalliskDoc::ReadDeltaBeats(std::uint32_t& byteCounter)
{
    std::uint64_t ignored = 0;
    return ReadDelta<false>(byteCounter, ignored);
}

template <bool kObserve>
float CTalliskDoc::ReadDelta(std::uint32_t& byteCounter, std::uint64_t& ticks)
{
    // A variable-length quantity: seven bits a byte, most significant first,
    // bit 7 set on every byte but the last. It is summed in single precision,
    // rounding after every byte, with no limit on its length; the read that
    // meets the end of the input adds nothing and ends it.
    float value = 0.0f;
    std::uint64_t tickValue = 0;
    for (;;) {
        const int byte = m_midiFile.Get();
        ++byteCounter;
        if (byte < 0)
            break;
        value = value * 128.0f + static_cast<float>(byte & 0x7F);
        if constexpr (kObserve)
            tickValue = tickValue * 128 + static_cast<std::uint64_t>(byte & 0x7F);
        if ((byte & 0x80) == 0)
            break;
    }
    if constexpr (kObserve)
        ticks += tickValue;
    // A division of 0 makes this infinity (or not-a-number for a delta of
    // 0); the track conversion copes with both.
    return value / static_cast<float>(m_ticksPerQuarter);
}

std::uint32_t CTalliskDoc::ReadLength(std::uint32_t& byteCounter)
{
    // The length of a system-exclusive or meta event, a variable-length
    // quantity kept as an unsigned 32-bit number (wrapping); the end of the
    // input ends it.
    std::uint32_t length = 0;
    for (;;) {
        const int byte = m_midiFile.Get();
        ++byteCounter;
        if (byte < 0)
            break;
        length = length * 128 + static_cast<std::uint32_t>(byte & 0x7F);
        if ((byte & 0x80) == 0)
            break;
    }
    return length;
}

void CTalliskDoc::SkipBytes(std::uint32_t count, std::uint32_t& byteCounter)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        if (m_midiFile.Get() < 0)
            return;
        ++byteCounter;
    }
}

void CTalliskDoc::ReadTrackChunk()
{
    if (m_observer)
        ConvertTrack<true>();
    else
        ConvertTrack<false>();
}

template <bool kObserve>
void CTalliskDoc::ConvertTrack()
{
    m_sampleTime = -kGridStep;
    m_runningStatus = 0;
    m_heldNote = 0;
    STrackState track;
    if constexpr (kObserve)
        m_observer->OnTrackStart(m_chunkIndex);
    ++m_chunkIndex;

    const std::uint32_t chunkLength = ReadUInt32BE();
    if (chunkLength != 0) {
        do {
            if (m_text.size() >= kTextLimit || m_midiFile.Eof()) {
                // Tell a listener which track the text limit cut short.
                if constexpr (kObserve)
                    if (m_text.size() >= kTextLimit)
                        m_observer->OnTextLimit();
                break;
            }
            track.time = track.time + ReadDelta<kObserve>(track.byteCounter, track.ticks);

            // A status byte has bit 7 set. Without one, the event repeats the
            // last status (running status) and this byte is its first data
            // byte. A read at the end yields -1, taken as the byte 0xFF
            // wherever a byte is read.
            const auto first = static_cast<std::uint8_t>(m_midiFile.Get());
            std::uint8_t status = first;
            if (first & 0x80) {
                m_runningStatus = first;
                ++track.byteCounter;
            } else {
                m_midiFile.PutBack();
                status = m_runningStatus;
            }

            switch (status >> 4) {
            case 0x8: // note off: key, velocity
            case 0x9: // note on: key, velocity; velocity 0 ends the note
            {
                const auto key = static_cast<std::int8_t>(m_midiFile.Get());
                const auto velocity = static_cast<std::uint8_t>(m_midiFile.Get());
                track.byteCounter += 2;
                if (status < 0x90)
                    NoteEnd<kObserve>(track, key, true);
                else if (velocity == 0)
                    NoteEnd<kObserve>(track, key, false);
                else
                    NoteStart<kObserve>(track, key);
                break;
            }
            case 0xA: // key pressure
            case 0xB: // control change
            case 0xE: // pitch bend
                m_midiFile.Get();
                m_midiFile.Get();
                track.byteCounter += 2;
                break;
            case 0xC: // program change
            case 0xD: // channel pressure
                m_midiFile.Get();
                ++track.byteCounter;
                break;
            case 0xF:
                if (status == 0xFF) {
                    MetaEvent<kObserve>(track);
                } else if (status == 0xF0 || status == 0xF7) {
                    // System exclusive: a variable-length length, then the data.
                    SkipBytes(ReadLength(track.byteCounter), track.byteCounter);
                }
                // Other system bytes carry no data here.
                break;
            default:
                // A data byte before any status: it was put back and is read
                // again as the start of the next delta time.
                break;
            }
        } while (track.byteCounter < chunkLength);
    }

    // Finish the track. An array still open (no end-of-track event, the end
    // of the input, or the text limit) is closed first, so that every array
    // ends with " };" before its length line.
    if (track.arrayOpen) {
        if (!track.arrayClosed)
            m_text += TextPieces::kArrayClosing;
        // The separator of the last entry stands just before the closing.
        m_text[m_text.size() - 3] = ' ';
        TextPieces::AppendLengthLine(m_text, m_trackNumber, track.entryCount);
        if constexpr (kObserve)
            m_observer->OnTrackFinished(true, m_trackNumber, track.entryCount);
        ++m_trackNumber;
    } else if constexpr (kObserve) {
        m_observer->OnTrackFinished(false, m_trackNumber, 0);
    }
}

template <bool kObserve>
void CTalliskDoc::MetaEvent(STrackState& track)
{
    const int type = m_midiFile.Get();
    ++track.byteCounter;
    std::uint32_t length = ReadLength(track.byteCounter);
    if (type == 0x2F) {
        // End of track: the closing is written before its data bytes are read.
        if (track.arrayOpen && !track.arrayClosed) {
            m_text += TextPieces::kArrayClosing;
            track.arrayClosed = true;
        }
    } else if constexpr (kObserve) {
        if (type == 0x51 && length >= 3) {
            // Tempo: microseconds per quarter note, 24 bits.
            std::uint32_t tempo = 0;
            for (int i = 0; i < 3; ++i) {
                const int byte = m_midiFile.Get();
                if (byte < 0)
                    return;
                ++track.byteCounter;
                tempo = tempo << 8 | static_cast<std::uint32_t>(byte);
            }
            length -= 3;
            m_observer->OnTempo(track.ticks, tempo);
        }
    }
    SkipBytes(length, track.byteCounter);
}

void CTalliskDoc::AppendStepEntry(STrackState& track, std::int8_t key)
{
    m_text += TextPieces::EntryText(key);
    if (track.lineCount >= kEntriesPerLine) {
        m_text += TextPieces::kLineBreak;
        track.lineCount = 0;
    }
    m_text += TextPieces::kEntrySeparator;
    ++track.lineCount;
    ++track.entryCount;
}

template <bool kObserve>
void CTalliskDoc::CatchUp(STrackState& track, bool testSumInDouble)
{
    // Writes the held note for every grid step that lies more than 0.01 beat
    // before the event. A note-off tests the sum of each step as formed in
    // double precision, before its rounding to single precision; the other
    // note events test the stored value. The two differ only when the sum
    // lies below the limit and rounds up to it: a note-off then writes one
    // entry more.
    const float limit = track.time - kCatchUpMargin;
    float sample = m_sampleTime;
    if (!(sample < limit))
        return; // also a limit that is not a number

    // A limit beyond the end of the grid can never be reached: such a
    // catch-up stops at the text limit instead.
    const bool reachable = limit <= kGridEnd;
    const std::int8_t key = m_heldNote;
    const std::string_view entry = TextPieces::EntryText(key);
    std::uint32_t lineCount = track.lineCount;
    std::uint32_t entryCount = track.entryCount;

    // The entries are written straight into the text, which grows a chunk
    // at a time; one catch-up may write millions of them.
    std::size_t used = m_text.size();
    std::size_t room = used;
    std::size_t chunk = kFirstCatchUpChunk;
    char* out = m_text.data();
    bool more = true;
    do {
        if (!reachable && used >= kTextLimit)
            break;
        if (room - used < kMaxStepBytes) {
            m_text.resize(used + chunk);
            room = m_text.size();
            out = m_text.data();
            chunk = std::min(chunk * 2, kLargestCatchUpChunk);
        }
        std::memcpy(out + used, entry.data(), entry.size());
        used += entry.size();
        const double sumInDouble = static_cast<double>(sample) + static_cast<double>(kGridStep);
        sample = sample + kGridStep;
        if (lineCount >= kEntriesPerLine) {
            std::memcpy(out + used, TextPieces::kLineBreak.data(), TextPieces::kLineBreak.size());
            used += TextPieces::kLineBreak.size();
            lineCount = 0;
        }
        out[used++] = ',';
        ++lineCount;
        ++entryCount;
        if constexpr (kObserve)
            m_observer->OnEntry(key);
        more = testSumInDouble ? sumInDouble < static_cast<double>(limit) : sample < limit;
    } while (more);
    m_text.resize(used);

    m_sampleTime = sample;
    track.lineCount = lineCount;
    track.entryCount = entryCount;
}

template <bool kObserve>
void CTalliskDoc::NoteStart(STrackState& track, std::int8_t key)
{
    if (track.arrayClosed)
        return; // after the end of track nothing more enters the array
    if (!track.arrayOpen) {
        TextPieces::AppendArrayOpening(m_text, m_trackNumber);
        track.arrayOpen = true;
    }
    CatchUp<kObserve>(track, false);
    const std::int8_t heldBefore = m_heldNote;
    // When the next step lies within 0.01 beat of the note, the note takes
    // it at once and anchors the grid at its own time. The difference is
    // formed in double precision and compared without rounding; one that is
    // not a number writes nothing.
    const bool takesStep =
        static_cast<double>(track.time) - static_cast<double>(kTakeStepMargin) > static_cast<double>(m_sampleTime);
    if (takesStep) {
        AppendStepEntry(track, key);
        if constexpr (kObserve)
            m_observer->OnEntry(key);
        m_sampleTime = track.time;
    }
    m_heldNote = key;
    if constexpr (kObserve)
        m_observer->OnNoteStart(track.ticks, track.time, key, heldBefore, takesStep);
}

template <bool kObserve>
void CTalliskDoc::NoteEnd(STrackState& track, std::int8_t key, bool testSumInDouble)
{
    if (track.arrayClosed)
        return;
    // Before the array is opened there is nothing to sample into: the first
    // note start writes the leading rest inside the array by its own catch-up.
    if (track.arrayOpen)
        CatchUp<kObserve>(track, testSumInDouble);
    // Any note end silences the held note, whichever key it names.
    m_heldNote = 0;
    if constexpr (kObserve)
        m_observer->OnNoteEnd(track.ticks, track.time, key);
}
