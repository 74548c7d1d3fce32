// The conversion: the chunk scan, the header, the primitive readers, and the
// track conversion that samples the held note on a grid of quarter beats.

#include "convert/MidiConversion.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cstring>
#include <sys/mman.h>

#include "convert/ChunkTags.h"
#include "convert/EventReader.h"
#include "convert/GridSteps.h"
#include "convert/MetaEvents.h"
#include "convert/MidiCursor.h"
#include "convert/TextPieces.h"
#include "convert/TimingGrid.h"
#include "convert/TimingMap.h"
#include "convert/TrackLookahead.h"

// Every time is a single-precision float, and each stored value is rounded to
// single precision. Wider evaluation of float expressions (x87) would change
// which grid steps receive a note, so refuse to build where it happens.
static_assert(FLT_EVAL_METHOD == 0, "float expressions must be evaluated in single precision");

using EventReader::SkipBytes;
using TextPieces::kTextLimit;

namespace
{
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

} // namespace

CMidiConversion::CMidiConversion() = default;
CMidiConversion::~CMidiConversion() = default;

// The array's state within one track chunk.
struct CMidiConversion::CTrackState
{
    bool arrayOpen = false;       // the array opening was written
    bool arrayClosed = false;     // an end-of-track event wrote the array closing
    std::uint32_t lineCount = 0;  // entries on the current line of the array
    std::uint32_t entryCount = 0; // entries in the array
};

// What m_options ask of the note handling and the text pieces, made once
// per conversion, and the state they keep within one track.
struct CMidiConversion::CRules
{
    explicit CRules(const CConversionOptions& options);

    CConversionOptions::EVoice m_voice;
    bool m_chords;            // highest or lowest: a tick's notes act as one chord
    std::uint16_t m_channels; // bit N: channel N + 1 is converted
    bool m_rearticulate;
    bool m_unsigned;           // entries from 0x80 up as two digits
    std::int8_t m_keyMap[256]; // the key each key byte sounds as
    bool m_moved[256];         // m_keyMap moved the key by octaves
    TextPieces::CTextForm m_form;

    // One track.
    std::uint16_t m_held[256];    // channels holding each key byte, as the file names it
    std::uint16_t m_holders[256]; // key bytes and channels holding each mapped key
    std::uint64_t m_heldBits[4];  // keys with any channel holding them
    std::uint64_t m_groupBits[4]; // keys started in the current chord
    std::uint32_t m_groupStarts;  // note starts in the current chord
    std::uint64_t m_groupTick;
    std::int8_t m_groupVoice; // the key sounding before the current chord
    bool m_pendingStep;       // the chord took a grid step, not yet written
    bool m_hasPending;        // the last entry is held back (rearticulate)
    std::int8_t m_pending;

    void StartTrack()
    {
        std::fill(std::begin(m_held), std::end(m_held), std::uint16_t{0});
        std::fill(std::begin(m_holders), std::end(m_holders), std::uint16_t{0});
        std::fill(std::begin(m_heldBits), std::end(m_heldBits), std::uint64_t{0});
        std::fill(std::begin(m_groupBits), std::end(m_groupBits), std::uint64_t{0});
        m_groupStarts = 0;
        m_groupTick = 0;
        m_groupVoice = 0;
        m_pendingStep = false;
        m_hasPending = false;
        m_pending = 0;
    }
    std::string_view Entry(std::int8_t key) const
    {
        return m_unsigned ? TextPieces::UnsignedEntryText(key) : TextPieces::EntryText(key);
    }
    // The voice among a set of keys: the highest or lowest byte, 0 for none.
    std::int8_t Voice(const std::uint64_t (&bits)[4]) const
    {
        if (m_voice == CConversionOptions::EVoice::kHighest) {
            for (int word = 3; word >= 0; --word)
                if (bits[word])
                    return static_cast<std::int8_t>(word * 64 + 63 - std::countl_zero(bits[word]));
        } else {
            for (int word = 0; word < 4; ++word)
                if (bits[word])
                    return static_cast<std::int8_t>(word * 64 + std::countr_zero(bits[word]));
        }
        return 0;
    }
    std::int8_t ChordVoice() const
    {
        std::uint64_t both[4];
        for (int word = 0; word < 4; ++word)
            both[word] = m_heldBits[word] | m_groupBits[word];
        return Voice(both);
    }
    static bool Has(const std::uint64_t (&bits)[4], std::uint8_t key) { return bits[key >> 6] >> (key & 63) & 1; }
};

CMidiConversion::CRules::CRules(const CConversionOptions& options)
    : m_voice(options.m_voice),
      m_chords(options.m_voice != CConversionOptions::EVoice::kLast),
      m_channels(options.m_channels),
      m_rearticulate(options.m_rearticulate),
      m_unsigned(options.IsUnsignedType())
{
    const bool mapKeys = options.m_transpose != 0 || options.m_rangeLow;
    const int low = options.m_rangeLow.value_or(1);
    const int high = options.m_rangeHigh.value_or(127);
    for (int byte = 0; byte < 256; ++byte) {
        int key = byte;
        // Bytes from 0x80 up are no keys (damaged files): they stay as they are.
        if (mapKeys && byte < 0x80) {
            key += options.m_transpose;
            int folded = key;
            while (folded < low)
                folded += 12;
            while (folded > high)
                folded -= 12;
            m_moved[byte] = folded != key;
            key = folded;
        } else
            m_moved[byte] = false;
        m_keyMap[byte] = static_cast<std::int8_t>(key);
    }
    m_form = TextPieces::FormOf(options);
    StartTrack();
}

// The state of the timing options; see the end of this file.
struct CMidiConversion::CTiming
{
    CTimingMap m_map; // for --grid-ms and --loop
    CTimingGrid m_grid = CTimingGrid::Beats(kGridStep);
    std::vector<unsigned char> m_input; // standard input, read whole for the two passes
    std::uint64_t m_tick = 0;           // of the note event under way
    // The track under way.
    std::optional<CLoopPoints> m_loop;
    std::uint64_t m_pendingZeros = 0; // silent entries held back while they may be trailing
    bool m_cut = false;               // m_maxEntries reached: nothing more is written
};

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
    for (;;) {
        if (m_text.size() >= kTextLimit) {
            if (m_observer)
                ReportTextLimit();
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
        } else
            continue;
        // A chunk read to its end leaves the end-of-input flag clear.
        if (m_midiFile.Eof()) [[unlikely]]
            NoteEndInside(tag);
    }
}

void CMidiConversion::StartChunk()
{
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

float* CMidiConversion::DeltaBeatsTable()
{
    // The 128 one-byte delta times are divided at once; the 16256 longer
    // ones only when met (see TwoByteBeats), so that a small file does not
    // pay for dividing them all.
    constexpr std::size_t kTwoByteTicks = 1u << 14;
    if (!m_deltaBeats || m_deltaBeatsDivision != m_ticksPerQuarter) {
        if (!m_deltaBeats)
            m_deltaBeats.reset(new float[kTwoByteTicks]);
        std::memset(&m_deltaBeats[128], 0xFF, (kTwoByteTicks - 128) * sizeof(float));
        const auto division = static_cast<float>(m_ticksPerQuarter);
        for (int ticks = 0; ticks < 128; ++ticks)
            m_deltaBeats[static_cast<std::size_t>(ticks)] = static_cast<float>(ticks) / division;
        m_deltaBeatsDivision = m_ticksPerQuarter;
    }
    return m_deltaBeats.get();
}

void CMidiConversion::ReadTrackChunk()
{
    if (m_rules) {
        // A track the scouts found without a note start writes nothing
        // under the rules either, and leaves the same state.
        if (m_observer)
            ConvertTrack<true, false, true>();
        else if (!m_lookahead || !TakeSilentTrack())
            ConvertTrack<false, false, true>();
        return;
    }
    if (m_observer)
        ConvertTrack<true, false>();
    else if (!m_lookahead || !TakeSilentTrack())
        ConvertTrack<false, false>();
}

bool CMidiConversion::ReadSilentTrackChunk(const std::atomic<bool>* stop)
{
    return ConvertTrack<false, true>(stop);
}

bool CMidiConversion::ReadSilentTrackPiece(const std::atomic<bool>* stop, CScoutPiece& piece)
{
    return ConvertTrack<false, true>(stop, &piece);
}

bool CMidiConversion::TakeSilentTrack()
{
    // The text cannot change in a silent track, so whether the text limit
    // stops it is known before it starts.
    const std::int64_t offset = m_midiFile.Tell();
    if (offset < 0 || m_text.size() >= kTextLimit || m_midiFile.Eof())
        return false;
    const auto track = m_lookahead->Take(static_cast<std::uint64_t>(offset));
    if (!track || !m_midiFile.SeekTo(track->m_end))
        return false;
    // The state that converting the track here would have left.
    m_sampleTime = -kGridStep;
    m_runningStatus = track->m_runningStatus;
    m_heldNote = 0;
    ++m_chunkIndex;
    return true;
}

// What the track conversion does with each event that EventReader reads:
// the notes go to the grid (or, in a scout, end the scouting at the first
// note start), the end of track closes the array, and an observed
// conversion hears of every tempo. Before each event the text limit is
// tested, and a scout of one piece of a chunk tests whether the events
// have met the start of a later piece.
template <bool kObserve, bool kScout, bool kRules>
struct CMidiConversion::CTrackEvents
{
    static_assert(!(kObserve && kScout));
    static constexpr bool kBeats = !kScout;
    // The rules keep tick counts, to know the notes of one chord.
    static constexpr bool kTicks = kObserve || kRules;
    static constexpr int kWatchedController = -1;

    CMidiConversion& m_conversion;
    CTrackState& m_track;
    const std::atomic<bool>* m_stopScouting;
    CScoutPiece* m_piece;
    std::uint32_t m_chunkLength;
    // A piece's events are read in runs that stop short of the next start
    // of a later piece, m_meetAt, so that each event start at or past it is
    // seen here.
    std::uint32_t m_meetAt;
    std::size_t m_meet = 0;
    bool m_met = false; // the walk was left at a later piece's start

    [[gnu::always_inline]] EventReader::EStep BeforeEvent([[maybe_unused]] std::uint32_t byteCounter)
    {
        if constexpr (kScout) {
            if (m_stopScouting && m_stopScouting->load(std::memory_order_relaxed))
                return EventReader::EStep::kLeave;
            if (byteCounter >= m_meetAt) {
                const CScoutPiece& piece = *m_piece;
                while (m_meet < piece.meetCount && piece.meets[m_meet] < byteCounter)
                    ++m_meet;
                if (m_meet < piece.meetCount && piece.meets[m_meet] == byteCounter) {
                    m_piece->met = m_meet;
                    m_met = true;
                    return EventReader::EStep::kLeave;
                }
                m_meetAt = m_meet < piece.meetCount ? piece.meets[m_meet] : m_chunkLength;
            }
        }
        if (m_conversion.TextSize<kRules>(m_track) >= kTextLimit) {
            // Tell a listener which track the text limit cut short.
            if constexpr (kObserve)
                m_conversion.ReportTextLimit();
            return EventReader::EStep::kEnd;
        }
        return EventReader::EStep::kGo;
    }
    [[gnu::always_inline]] std::uint32_t RunStop() const
    {
        if constexpr (kScout)
            return m_meetAt;
        return m_chunkLength;
    }

    [[gnu::always_inline]] bool Note(std::uint8_t status, std::int8_t key, std::uint8_t velocity, float time,
                                     std::uint64_t tick)
    {
        if constexpr (kScout) {
            // A note start writes text: the track is not silent.
            if (status >= 0x90 && velocity != 0)
                return false;
        }
        if constexpr (kRules) {
            m_conversion.RuledNote<kObserve>(m_track, time, tick, status, key, status >= 0x90 && velocity != 0,
                                             status < 0x90);
        } else if (status < 0x90)
            m_conversion.NoteEnd<kObserve>(m_track, time, tick, key, true);
        else if (velocity == 0)
            m_conversion.NoteEnd<kObserve>(m_track, time, tick, key, false);
        else
            m_conversion.NoteStart<kObserve>(m_track, time, tick, key);
        return true;
    }
    void WatchedController(std::uint64_t) {}

    [[gnu::always_inline]] void Meta([[maybe_unused]] CMidiCursor& in, int type, [[maybe_unused]] std::uint32_t& length,
                                     [[maybe_unused]] std::uint32_t& byteCounter, [[maybe_unused]] std::uint64_t tick)
    {
        if (type == 0x2F) {
            // End of track: the closing is written before its data is read.
            CTrackState& track = m_track;
            if (track.arrayOpen && !track.arrayClosed) {
                if constexpr (kRules) {
                    m_conversion.RuledFlush<kObserve>(track, false);
                    if (m_conversion.m_timing)
                        m_conversion.TimedBeforeClosing<kObserve>(track);
                }
                m_conversion.m_text += TextPieces::kArrayClosing;
                track.arrayClosed = true;
            }
        } else if constexpr (kObserve) {
            if (type == 0x51 && length >= 3) {
                if (const std::optional<std::uint32_t> tempo = ReadTempo(in, byteCounter)) {
                    length -= 3;
                    m_conversion.m_observer->OnTempo(tick, *tempo);
                }
            }
        }
    }
};
template <bool kObserve, bool kRules>
void CMidiConversion::FinishTrack(const CTrackState& track)
{
    // An array still open (no end-of-track event, the end of the input, or
    // the text limit) is closed first, so that every array ends with " };"
    // before its length line.
    if (track.arrayOpen) {
        if (!track.arrayClosed)
            m_text += TextPieces::kArrayClosing;
        // The separator of the last entry stands just before the closing.
        m_text[m_text.size() - 3] = ' ';
        if constexpr (kRules) {
            TextPieces::AppendLengthLine(m_text, m_rules->m_form, m_trackNumber, track.entryCount);
            if (m_timing)
                TimedFinish<kObserve>(track);
        } else
            TextPieces::AppendLengthLine(m_text, m_trackNumber, track.entryCount);
        if constexpr (kObserve)
            m_observer->OnTrackFinished(true, m_trackNumber, track.entryCount);
        ++m_trackNumber;
    } else if constexpr (kObserve) {
        m_observer->OnTrackFinished(false, m_trackNumber, 0);
    }
}

template <bool kObserve, bool kScout, bool kRules>
bool CMidiConversion::ConvertTrack([[maybe_unused]] const std::atomic<bool>* stopScouting,
                                   [[maybe_unused]] CScoutPiece* piece)
{
    CTrackState track;
    StartTrack<kObserve, kRules>();

    // A piece of a chunk after its first starts within the body.
    const bool withinChunk = kScout && piece && piece->start > 0;
    const std::uint32_t chunkLength = withinChunk ? piece->chunkLength : ReadUInt32BE();
    if constexpr (!kScout)
        m_chunkLength = chunkLength;
    if (chunkLength != 0) {
        // The division cannot change within a track. Delta times of one or
        // two bytes have their beats looked up rather than divided; the
        // table holds exactly the quotients that the division gives.
        // Scouting a track needs no times: until a note starts, nothing
        // that the conversion writes or keeps depends on them.
        const auto division = static_cast<float>(m_ticksPerQuarter);
        float* const deltaBeats = kScout ? nullptr : DeltaBeatsTable();

        CMidiCursor in(m_midiFile);
        CTrackEvents<kObserve, kScout, kRules> events{*this, track, stopScouting, piece, chunkLength, chunkLength};
        if constexpr (kScout) {
            if (piece) {
                piece->met = piece->meetCount;
                if (piece->meetCount > 0)
                    events.m_meetAt = piece->meets[0];
            }
        }
        const EventReader::CWalkEnd end =
            EventReader::ReadTrackEvents(in, chunkLength, withinChunk ? piece->start : 0, deltaBeats, division, events);
        if (end.how == EventReader::EWalk::kLeft) {
            // A scout stopped, met a note start, or met a later piece.
            if (!events.m_met)
                return false;
            in.Release();
            return true;
        }
        in.Release();
        m_runningStatus = end.runningStatus;
    }
    EndTrack<kObserve, kRules>(track);
    return true;
}
template <bool kObserve, bool kRules>
void CMidiConversion::StartTrack()
{
    m_sampleTime = -kGridStep;
    m_runningStatus = 0;
    m_heldNote = 0;
    if constexpr (kRules) {
        m_rules->StartTrack();
        if (m_timing)
            TimedTrackStart();
    }
    if constexpr (kObserve)
        m_observer->OnTrackStart(m_chunkIndex);
    ++m_chunkIndex;
}

template <bool kObserve, bool kRules>
void CMidiConversion::EndTrack(CTrackState& track)
{
    if constexpr (kRules)
        if (track.arrayOpen && !track.arrayClosed) {
            RuledFlush<kObserve>(track, false);
            if (m_timing)
                TimedBeforeClosing<kObserve>(track);
        }
    FinishTrack<kObserve, kRules>(track);
}

namespace
{
// The entry of a note start that takes its grid step.
void AppendStepEntry(std::string& text, std::uint32_t& lineCount, std::uint32_t& entryCount, std::int8_t key)
{
    text += TextPieces::EntryText(key);
    if (lineCount >= kEntriesPerLine) {
        text += TextPieces::kLineBreak;
        lineCount = 0;
    }
    text += TextPieces::kEntrySeparator;
    ++lineCount;
    ++entryCount;
}
} // namespace

namespace
{
// Room for millions of entries is fresh memory from the system, and taking
// it page by page cost more than writing the entries. Where the system
// offers them, ask for large pages for the part not yet written.
void AdviseLargePages([[maybe_unused]] char* begin, [[maybe_unused]] std::size_t size)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kLargePage = 2 * 1024 * 1024;
    if (size < 2 * kLargePage)
        return;
    const auto first = (reinterpret_cast<std::uintptr_t>(begin) + kLargePage - 1) & ~(kLargePage - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(begin) + size) & ~(kLargePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

// Appends `count` catch-up entries of one entry text, with their separators
// and line breaks, starting with `lineCount` entries on the current line.
// A catch-up may write some 16.8 million entries, so whole lines are copied
// from a prepared block rather than written entry by entry.
void AppendEntries(std::string& text, std::string_view entry, std::uint64_t count, std::uint32_t& lineCount)
{
    // One entry as the line count stands, the line break coming before its
    // separator once the line holds ten.
    const auto appendOne = [&] {
        text += entry;
        if (lineCount >= kEntriesPerLine) {
            text += TextPieces::kLineBreak;
            lineCount = 0;
        }
        text += TextPieces::kEntrySeparator;
        ++lineCount;
    };

    // Entries up to the first one that takes a line break, one at a time.
    while (count > 0 && lineCount < kEntriesPerLine) {
        appendOne();
        --count;
    }
    // Every full line from there on reads: entry, line break, separator,
    // then nine times entry and separator.
    constexpr std::size_t kLinesPerBlock = 64;
    const std::uint64_t lines = count / kEntriesPerLine;
    if (lines > 0) {
        std::string line;
        line += entry;
        line += TextPieces::kLineBreak;
        line += TextPieces::kEntrySeparator;
        for (std::size_t i = 1; i < kEntriesPerLine; ++i) {
            line += entry;
            line += TextPieces::kEntrySeparator;
        }
        std::string block;
        for (std::size_t i = 0; i < kLinesPerBlock; ++i)
            block += line;
        // Room for the lines, and for what the track still appends after
        // them (the last entries, the closing and the length line).
        // (Growing at least twofold keeps many short catch-ups from copying
        // the text each time.)
        const std::size_t needed = text.size() + static_cast<std::size_t>(lines) * line.size() + 256;
        if (text.capacity() < needed) {
            text.reserve(std::max(needed, 2 * text.capacity()));
            AdviseLargePages(text.data() + text.size(), text.capacity() - text.size());
        }
        std::uint64_t left = lines;
        for (; left >= kLinesPerBlock; left -= kLinesPerBlock)
            text += block;
        text.append(block, 0, static_cast<std::size_t>(left) * line.size());
        count -= lines * kEntriesPerLine;
        lineCount = kEntriesPerLine;
    }
    while (count > 0) {
        appendOne();
        --count;
    }
}
} // namespace

template <bool kObserve>
void CMidiConversion::CatchUp(CTrackState& track, float time, bool testSumInDouble)
{
    // Writes the held note for every grid step that lies more than 0.01 beat
    // before the event. A note-off tests the sum of each step as formed in
    // double precision, before its rounding to single precision; the other
    // note events test the stored value. The two differ only when the sum
    // lies below the limit and rounds up to it: a note-off then writes one
    // entry more.
    const float limit = time - kCatchUpMargin;
    float sample = m_sampleTime;
    if (!(sample < limit))
        return; // also a limit that is not a number
    const std::int8_t key = m_heldNote;
    const std::string_view entry = TextPieces::EntryText(key);

    if (limit > kGridEnd) {
        // A limit beyond the end of the grid can never be reached: such a
        // catch-up stops at the text limit instead, before an entry.
        std::uint64_t count = 0;
        bool more;
        do {
            if (m_text.size() >= kTextLimit)
                break;
            AppendEntries(m_text, entry, 1, track.lineCount);
            ++count;
            const double sumInDouble = static_cast<double>(sample) + static_cast<double>(kGridStep);
            sample = sample + kGridStep;
            if constexpr (kObserve)
                m_observer->OnEntry(key);
            more = testSumInDouble ? sumInDouble < static_cast<double>(limit) : sample < limit;
        } while (more);
        m_sampleTime = sample;
        track.entryCount += static_cast<std::uint32_t>(count);
        return;
    }

    // A reachable limit: first count the steps, then write that many
    // entries at once.
    const std::uint64_t count = CountGridSteps(sample, limit, testSumInDouble);
    AppendEntries(m_text, entry, count, track.lineCount);
    if constexpr (kObserve)
        for (std::uint64_t i = 0; i < count; ++i)
            m_observer->OnEntry(key);
    m_sampleTime = sample;
    track.entryCount += static_cast<std::uint32_t>(count);
}

template <bool kObserve>
void CMidiConversion::NoteStart(CTrackState& track, float time, std::uint64_t tick, std::int8_t key)
{
    if (track.arrayClosed)
        return; // after the end of track nothing more enters the array
    if (!track.arrayOpen) {
        TextPieces::AppendArrayOpening(m_text, m_trackNumber);
        track.arrayOpen = true;
    }
    CatchUp<kObserve>(track, time, false);
    const std::int8_t heldBefore = m_heldNote;
    // When the next step lies within 0.01 beat of the note, the note takes
    // it at once and anchors the grid at its own time. The difference is
    // formed in double precision and compared without rounding; one that is
    // not a number writes nothing.
    const bool takesStep =
        static_cast<double>(time) - static_cast<double>(kTakeStepMargin) > static_cast<double>(m_sampleTime);
    if (takesStep) {
        AppendStepEntry(m_text, track.lineCount, track.entryCount, key);
        if constexpr (kObserve)
            m_observer->OnEntry(key);
        m_sampleTime = time;
    }
    m_heldNote = key;
    if constexpr (kObserve)
        m_observer->OnNoteStart(tick, time, key, heldBefore, takesStep);
}

template <bool kObserve>
void CMidiConversion::NoteEnd(CTrackState& track, float time, std::uint64_t tick, std::int8_t key, bool testSumInDouble)
{
    if (track.arrayClosed)
        return;
    // Before the array is opened there is nothing to sample into: the first
    // note start writes the leading rest inside the array by its own catch-up.
    if (track.arrayOpen)
        CatchUp<kObserve>(track, time, testSumInDouble);
    // Any note end silences the held note, whichever key it names.
    m_heldNote = 0;
    if constexpr (kObserve)
        m_observer->OnNoteEnd(tick, time, key);
}

// The note handling of the conversion options. It follows NoteStart,
// NoteEnd and CatchUp step for step, and with options that change nothing
// for a file it writes their text. Two things it may hold back: with
// --voice highest or lowest, the entry of a grid step that a note start
// took, until every note event of that tick is read, so that the entry
// holds the chord's voice whatever the order of its notes; with
// --rearticulate, the last entry written, until the next one shows whether
// a repeated note silences it.
template <bool kObserve>
void CMidiConversion::RuledEntries(CTrackState& track, std::int8_t key, std::uint64_t count)
{
    CRules& rules = *m_rules;
    if (count == 0)
        return;
    std::uint64_t written = count;
    std::int8_t last = key;
    if (rules.m_rearticulate) {
        // Write the entry held back, and hold back the last of these.
        if (rules.m_hasPending)
            RuledAppend<kObserve>(track, rules.m_pending, 1);
        rules.m_hasPending = true;
        rules.m_pending = key;
        --written;
    }
    RuledAppend<kObserve>(track, last, written);
}

std::size_t CMidiConversion::RuledTextSize(const CTrackState& track) const
{
    // What the plain conversion would have written by now.
    const CRules& rules = *m_rules;
    std::size_t size = m_text.size();
    std::uint32_t lineCount = track.lineCount;
    const auto add = [&](std::int8_t key) {
        size += rules.Entry(key).size() + TextPieces::kEntrySeparator.size();
        if (lineCount >= kEntriesPerLine) {
            size += TextPieces::kLineBreak.size();
            lineCount = 0;
        }
        ++lineCount;
    };
    if (rules.m_hasPending)
        add(rules.m_pending);
    if (rules.m_pendingStep)
        add(rules.ChordVoice());
    return size;
}

template <bool kObserve>
void CMidiConversion::RuledFlush(CTrackState& track, bool chordOnly)
{
    CRules& rules = *m_rules;
    if (rules.m_chords) {
        // The chord of the last tick is complete: its voice is the one of
        // the keys held now and those it started (a note that both starts
        // and ends on this tick still takes its step).
        const std::int8_t voice = rules.ChordVoice();
        std::uint32_t sounding = 0;
        if (CRules::Has(rules.m_groupBits, static_cast<std::uint8_t>(voice)))
            sounding = 1;
        if constexpr (kObserve)
            for (std::uint32_t i = sounding; i < rules.m_groupStarts; ++i)
                m_observer->OnVoicePassedOver();
        if (rules.m_pendingStep) {
            rules.m_pendingStep = false;
            if (rules.m_rearticulate && sounding && rules.m_hasPending && rules.m_pending == voice && voice != 0) {
                rules.m_pending = 0;
                if constexpr (kObserve)
                    m_observer->OnRearticulated();
            }
            RuledEntries<kObserve>(track, voice, 1);
        }
        std::fill(std::begin(rules.m_groupBits), std::end(rules.m_groupBits), std::uint64_t{0});
        rules.m_groupStarts = 0;
    }
    if (!chordOnly && rules.m_hasPending) {
        rules.m_hasPending = false;
        RuledAppend<kObserve>(track, rules.m_pending, 1);
    }
}

template <bool kObserve>
void CMidiConversion::RuledCatchUp(CTrackState& track, float time, bool testSumInDouble)
{
    // As CatchUp, writing through RuledEntries.
    if (m_timing) {
        TimedCatchUp<kObserve>(track, time, testSumInDouble);
        return;
    }
    const float limit = time - kCatchUpMargin;
    float sample = m_sampleTime;
    if (!(sample < limit))
        return;
    const std::int8_t key = m_heldNote;
    if (limit > kGridEnd) {
        bool more;
        do {
            if (RuledTextSize(track) >= kTextLimit)
                break;
            RuledEntries<kObserve>(track, key, 1);
            const double sumInDouble = static_cast<double>(sample) + static_cast<double>(kGridStep);
            sample = sample + kGridStep;
            more = testSumInDouble ? sumInDouble < static_cast<double>(limit) : sample < limit;
        } while (more);
        m_sampleTime = sample;
        return;
    }
    const std::uint64_t count = CountGridSteps(sample, limit, testSumInDouble);
    RuledEntries<kObserve>(track, key, count);
    m_sampleTime = sample;
}

template <bool kObserve>
void CMidiConversion::RuledNote(CTrackState& track, float time, std::uint64_t tick, std::uint8_t status,
                                std::int8_t key, bool start, bool testSumInDouble)
{
    CRules& rules = *m_rules;
    if (m_timing)
        m_timing->m_tick = tick;
    const unsigned channel = status & 0x0F;
    if (!(rules.m_channels >> channel & 1) || track.arrayClosed)
        return;
    if (rules.m_chords && tick != rules.m_groupTick) {
        RuledFlush<kObserve>(track, true);
        rules.m_groupTick = tick;
        rules.m_groupVoice = m_heldNote;
    }
    const auto byte = static_cast<std::uint8_t>(key);
    const std::int8_t sounds = rules.m_keyMap[byte];
    const auto soundsByte = static_cast<std::uint8_t>(sounds);
    const std::uint16_t channelBit = static_cast<std::uint16_t>(1u << channel);

    if (!start) {
        if (track.arrayOpen)
            RuledCatchUp<kObserve>(track, time, testSumInDouble);
        if (rules.m_chords) {
            // Two keys that --transpose or --range fold onto one key each
            // hold it: the note end of one leaves the other sounding.
            if (rules.m_held[byte] & channelBit) {
                rules.m_held[byte] = static_cast<std::uint16_t>(rules.m_held[byte] & ~channelBit);
                if (--rules.m_holders[soundsByte] == 0)
                    rules.m_heldBits[soundsByte >> 6] &= ~(std::uint64_t{1} << (soundsByte & 63));
            }
            m_heldNote = rules.Voice(rules.m_heldBits);
        } else
            m_heldNote = 0;
        if constexpr (kObserve)
            m_observer->OnNoteEnd(tick, time, sounds);
        return;
    }

    if constexpr (kObserve)
        if (rules.m_moved[byte])
            m_observer->OnKeyMoved();
    if (!track.arrayOpen) {
        TextPieces::AppendArrayOpening(m_text, rules.m_form, m_trackNumber);
        track.arrayOpen = true;
    }
    RuledCatchUp<kObserve>(track, time, false);
    const std::int8_t heldBefore = m_heldNote;
    const bool takesStep =
        m_timing ? TimedTakesStep(time)
                 : static_cast<double>(time) - static_cast<double>(kTakeStepMargin) > static_cast<double>(m_sampleTime);
    if (rules.m_chords) {
        if (!(rules.m_held[byte] & channelBit)) {
            rules.m_held[byte] = static_cast<std::uint16_t>(rules.m_held[byte] | channelBit);
            ++rules.m_holders[soundsByte];
        }
        rules.m_heldBits[soundsByte >> 6] |= std::uint64_t{1} << (soundsByte & 63);
        rules.m_groupBits[soundsByte >> 6] |= std::uint64_t{1} << (soundsByte & 63);
        ++rules.m_groupStarts;
        m_heldNote = rules.Voice(rules.m_heldBits);
        if (takesStep) {
            rules.m_pendingStep = true;
            m_sampleTime = time;
        }
    } else {
        if (takesStep) {
            if (rules.m_rearticulate && rules.m_hasPending && rules.m_pending == sounds && sounds != 0) {
                rules.m_pending = 0;
                if constexpr (kObserve)
                    m_observer->OnRearticulated();
            }
            RuledEntries<kObserve>(track, sounds, 1);
            m_sampleTime = time;
        }
        m_heldNote = sounds;
    }
    if constexpr (kObserve) {
        // Under a voice rule a note start cuts a key short only when it
        // sounds in place of the key that sounded before its chord.
        const bool cuts =
            !rules.m_chords || (m_heldNote == sounds && heldBefore != sounds && heldBefore == rules.m_groupVoice);
        m_observer->OnNoteStart(tick, time, sounds, cuts ? heldBefore : 0, takesStep);
    }
}

// The timing options, within the note handling of the conversion options:
// the grid of --step or --grid-ms, the loop points of --loop, and what
// --fit gives up (trailing silence, the end). They run once per note event
// and per entry, never in the runs of other channel events.

bool CMidiConversion::TimingAsked() const
{
    return m_options.m_step != kGridStep || m_options.m_gridMs || m_options.m_loop || m_trimTrailingSilence ||
           m_maxEntries;
}

bool CMidiConversion::StartTiming()
{
    m_timing = std::make_unique<CTiming>();
    CTiming& timing = *m_timing;
    timing.m_grid =
        m_options.m_gridMs ? CTimingGrid::Milliseconds(*m_options.m_gridMs) : CTimingGrid::Beats(m_options.m_step);
    if (!m_options.m_gridMs && !m_options.m_loop)
        return true;
    // The tempo map and the markers come before the tracks: a pass of its
    // own over the same input. A source that cannot seek (standard input)
    // is read whole into memory first, and both passes read that.
    CMidiReader firstPass;
    const std::int64_t start = m_midiFile.Tell();
    if (start < 0 || !firstPass.OpenShared(m_midiFile, static_cast<std::uint64_t>(start))) {
        for (int byte; (byte = m_midiFile.Get()) >= 0;) {
            if (timing.m_input.size() == kMaxHeldInput) {
                m_heldInputTooLong = true;
                std::vector<unsigned char>().swap(timing.m_input);
                return false;
            }
            if (timing.m_input.size() == timing.m_input.capacity())
                timing.m_input.reserve(std::min(kMaxHeldInput, 2 * timing.m_input.size() + 4096));
            timing.m_input.push_back(static_cast<unsigned char>(byte));
        }
        if (m_midiFile.Fail())
            return false;
        m_midiFile.OpenMemory(timing.m_input.data(), timing.m_input.size());
        firstPass.OpenMemory(timing.m_input.data(), timing.m_input.size());
    }
    // A large file's track chunks are read on several threads.
    constexpr std::int64_t kLargeFile = 1 << 20;
    if (timing.m_input.empty() && m_midiFile.SourceSize() >= kLargeFile &&
        timing.m_map.CollectShared(m_midiFile, static_cast<std::uint64_t>(start), CTrackLookahead::DefaultThreads()))
        return true;
    timing.m_map.Collect(firstPass);
    firstPass.Close();
    return true;
}

void CMidiConversion::TimedTrackStart()
{
    CTiming& timing = *m_timing;
    timing.m_grid.StartTrack();
    timing.m_pendingZeros = 0;
    timing.m_cut = false;
    timing.m_loop.reset();
    const auto loopStart = timing.m_map.LoopStart();
    if (!m_options.m_loop || !loopStart)
        return;
    // The markers' times on the grid's scale. An entry is in effect from
    // the margin before its step on, as a note start takes a step.
    const auto onGrid = [&](std::uint64_t tick) {
        return timing.m_grid.InMilliseconds() ? timing.m_map.Milliseconds(tick, m_ticksPerQuarter)
                                              : static_cast<double>(tick) / static_cast<double>(m_ticksPerQuarter);
    };
    const auto loopEnd = timing.m_map.LoopEnd();
    timing.m_loop.emplace(onGrid(*loopStart), loopEnd ? onGrid(*loopEnd) : 0.0, loopEnd.has_value(),
                          0.04 * timing.m_grid.Step());
}

double CMidiConversion::TimedGridTime(float time) const
{
    const CTiming& timing = *m_timing;
    return timing.m_grid.InMilliseconds() ? timing.m_map.Milliseconds(timing.m_tick, m_ticksPerQuarter)
                                          : static_cast<double>(time);
}

template <bool kObserve>
void CMidiConversion::TimedCatchUp(CTrackState& track, float time, bool testSumInDouble)
{
    CTiming& timing = *m_timing;
    CTimingGrid& grid = timing.m_grid;
    const double at = TimedGridTime(time);
    const double before = grid.Sample();
    const std::uint64_t count = grid.CatchUp(at, testSumInDouble);
    if (count != CTimingGrid::kBeyondTheEnd) {
        if (timing.m_loop)
            timing.m_loop->Add(before + grid.Step(), grid.Step(), count);
        RuledEntries<kObserve>(track, m_heldNote, count);
        return;
    }
    // A limit the grid never reaches: entries up to the text limit (held
    // back silence counted as the text it would be), or until the end is cut.
    do {
        if (RuledTextSize(track) + 5 * timing.m_pendingZeros >= kTextLimit || timing.m_cut)
            break;
        if (timing.m_loop)
            timing.m_loop->Add(grid.Sample() + grid.Step(), grid.Step(), 1);
        RuledEntries<kObserve>(track, m_heldNote, 1);
    } while (grid.StepOnce(at, testSumInDouble));
}

bool CMidiConversion::TimedTakesStep(float time)
{
    CTiming& timing = *m_timing;
    if (!timing.m_grid.TakeStep(TimedGridTime(time)))
        return false;
    if (timing.m_loop)
        timing.m_loop->Add(timing.m_grid.Sample(), timing.m_grid.Step(), 1);
    return true;
}

template <bool kObserve>
void CMidiConversion::RuledAppend(CTrackState& track, std::int8_t key, std::uint64_t count)
{
    const CRules& rules = *m_rules;
    if (!m_timing || (!m_trimTrailingSilence && !m_maxEntries)) {
        AppendEntries(m_text, rules.Entry(key), count, track.lineCount);
        if constexpr (kObserve)
            for (std::uint64_t i = 0; i < count; ++i)
                m_observer->OnEntry(key);
        track.entryCount += static_cast<std::uint32_t>(count);
        return;
    }
    // --fit: silence is held back until a key follows it, and nothing is
    // written past the cut.
    CTiming& timing = *m_timing;
    const auto writeOne = [&](std::int8_t entryKey) {
        AppendEntries(m_text, rules.Entry(entryKey), 1, track.lineCount);
        if constexpr (kObserve)
            m_observer->OnEntry(entryKey);
        ++track.entryCount;
        if (m_maxEntries && track.entryCount >= *m_maxEntries)
            timing.m_cut = true;
    };
    for (std::uint64_t i = 0; i < count && !timing.m_cut; ++i) {
        if (m_trimTrailingSilence && key == 0) {
            ++timing.m_pendingZeros;
            continue;
        }
        // Silence held back that would reach the cut is trailing silence too.
        if (m_maxEntries && track.entryCount + timing.m_pendingZeros >= *m_maxEntries) {
            timing.m_cut = true;
            break;
        }
        for (; timing.m_pendingZeros > 0; --timing.m_pendingZeros)
            writeOne(0);
        writeOne(key);
    }
}

template <bool kObserve>
void CMidiConversion::TimedBeforeClosing(CTrackState& track)
{
    // Trailing silence is left out, but an array keeps one entry.
    if (track.entryCount == 0 && m_timing->m_pendingZeros > 0) {
        AppendEntries(m_text, m_rules->Entry(0), 1, track.lineCount);
        if constexpr (kObserve)
            m_observer->OnEntry(0);
        ++track.entryCount;
    }
    m_timing->m_pendingZeros = 0;
}

template <bool kObserve>
void CMidiConversion::TimedFinish(const CTrackState& track)
{
    CTiming& timing = *m_timing;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    if (!timing.m_loop || !timing.m_loop->Finish(track.entryCount, start, end))
        return;
    // The loop line joins the length line, before the blank line after it.
    m_text.resize(m_text.size() - 2);
    TextPieces::AppendLoopLine(m_text, m_rules->m_form, m_trackNumber, static_cast<std::uint32_t>(start),
                               static_cast<std::uint32_t>(end));
    if constexpr (kObserve)
        m_observer->OnLoop(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end));
}
