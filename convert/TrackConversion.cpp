// A track chunk converted into one array: what the conversion does with
// each event that EventReader reads, the track's start and end, the tracks
// that scouts found silent, and the plain grid of quarter beats that the
// held note is sampled on.

#include <atomic>
#include <cstdint>
#include <cstring>

#include "convert/EventReader.h"
#include "convert/GridSteps.h"
#include "convert/MetaEvents.h"
#include "convert/MidiConversion.h"
#include "convert/MidiCursor.h"
#include "convert/NoteRules.h"
#include "convert/TextPieces.h"
#include "convert/TimedGrid.h"
#include "convert/TrackLookahead.h"
#include "convert/TrackState.h"

using TextPieces::kEntriesPerLine;
using TextPieces::kTextLimit;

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
                while (m_meet < piece.m_meetCount && piece.m_meets[m_meet] < byteCounter)
                    ++m_meet;
                if (m_meet < piece.m_meetCount && piece.m_meets[m_meet] == byteCounter) {
                    m_piece->m_met = m_meet;
                    m_met = true;
                    return EventReader::EStep::kLeave;
                }
                m_meetAt = m_meet < piece.m_meetCount ? piece.m_meets[m_meet] : m_chunkLength;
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
    const bool withinChunk = kScout && piece && piece->m_start > 0;
    const std::uint32_t chunkLength = withinChunk ? piece->m_chunkLength : ReadUInt32BE();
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
                piece->m_met = piece->m_meetCount;
                if (piece->m_meetCount > 0)
                    events.m_meetAt = piece->m_meets[0];
            }
        }
        const EventReader::CWalkEnd end = EventReader::ReadTrackEvents(
            in, chunkLength, withinChunk ? piece->m_start : 0, deltaBeats, division, events);
        if (end.m_how == EventReader::EWalk::kLeft) {
            // A scout stopped, met a note start, or met a later piece.
            if (!events.m_met)
                return false;
            in.Release();
            return true;
        }
        in.Release();
        m_runningStatus = end.m_runningStatus;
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
        StepsUpToTextLimit(
            sample, limit, testSumInDouble, TextPieces::LongestEntry(entry), kTextLimit, [&] { return m_text.size(); },
            [&](std::uint64_t count) {
                TextPieces::AppendEntries(m_text, entry, count, track.lineCount);
                if constexpr (kObserve)
                    m_observer->OnEntries(key, count);
                track.entryCount += static_cast<std::uint32_t>(count);
            });
        m_sampleTime = sample;
        return;
    }

    // A reachable limit: first count the steps, then write that many
    // entries at once.
    const std::uint64_t count = CountGridSteps(sample, limit, testSumInDouble);
    TextPieces::AppendEntries(m_text, entry, count, track.lineCount);
    if constexpr (kObserve)
        if (count > 0)
            m_observer->OnEntries(key, count);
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
