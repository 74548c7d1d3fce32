// The timing options, within the note handling of the conversion options.

#include "convert/TimedGrid.h"

#include <algorithm>
#include <string>

#include "convert/NoteRules.h"
#include "convert/TextPieces.h"
#include "convert/TrackLookahead.h"
#include "convert/TrackState.h"

using TextPieces::kTextLimit;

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
                timing.m_input.reserve(HeldGrowth(timing.m_input.capacity()));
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
        timing.m_map.CollectShared(m_midiFile, static_cast<std::uint64_t>(start), CTrackLookahead::DefaultThreads(),
                                   m_options.m_chunksByLength))
        return true;
    timing.m_map.Collect(firstPass, m_options.m_chunksByLength);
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
    const auto loopEnd = timing.m_map.LoopEnd();
    timing.m_loop.emplace(GridTimeOfTick(*loopStart),
                          loopEnd ? std::optional<double>(GridTimeOfTick(*loopEnd)) : std::nullopt,
                          GridTimeOfTick(timing.m_map.Notes().m_lastTick),
                          GridTimeOfTick(timing.m_map.Notes().m_lastStart), timing.m_grid.Step());
    // Held silent to the loop's end, an array that ends inside the loop
    // repeats the same entries as the others. That is decided once for the
    // song, and only where it cannot move the text limit's stop: otherwise
    // the silence would take the room of a later track chunk, and such an
    // array's loop is cut at its own end instead.
    if (!timing.m_padLoops)
        timing.m_padLoops = LoopPaddingFits();
}

double CMidiConversion::GridTimeOfTick(std::uint64_t tick) const
{
    const CTiming& timing = *m_timing;
    return timing.m_grid.InMilliseconds() ? timing.m_map.Milliseconds(tick, m_ticksPerQuarter)
                                          : static_cast<double>(tick) / static_cast<double>(m_ticksPerQuarter);
}

bool CMidiConversion::LoopPaddingFits() const
{
    const CTiming& timing = *m_timing;
    const CTimingMap::CNotes& notes = timing.m_map.Notes();
    const CRules& rules = *m_rules;
    // Every line of an array but its entries, at their widest.
    constexpr std::uint16_t kWidestNumber = 65535;
    constexpr std::uint32_t kWidestCount = 4294967295u;
    std::string lines;
    TextPieces::AppendArrayOpening(lines, rules.m_form, kWidestNumber);
    lines += TextPieces::kArrayClosing;
    TextPieces::AppendLengthLine(lines, rules.m_form, kWidestNumber, kWidestCount);
    TextPieces::AppendLoopLine(lines, rules.m_form, kWidestNumber, kWidestCount, kWidestCount);
    // Keys 0x00-0x7F all print with two digits; bytes from 0x80 up may be
    // longer.
    const std::size_t entry = std::max(rules.Entry(0x7F).size(), notes.m_wideKeys ? rules.Entry(-1).size() : 0) +
                              TextPieces::kEntrySeparator.size();
    if (notes.m_tracks > notes.m_lastTicks.size())
        return false;
    std::uint64_t size = m_text.size();
    for (const std::uint64_t lastTick : notes.m_lastTicks) {
        const std::uint64_t entries = timing.m_loop->Longest(GridTimeOfTick(lastTick));
        if (entries >= kTextLimit)
            return false;
        size += lines.size() + entries * entry +
                (entries / TextPieces::kEntriesPerLine + 1) * TextPieces::kLineBreak.size();
        if (size >= kTextLimit)
            return false;
    }
    return true;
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
    const std::uint64_t count = grid.CatchUp(at, testSumInDouble);
    if (count != CTimingGrid::kBeyondTheEnd) {
        RuledEntries<kObserve>(track, m_heldNote, count);
        return;
    }
    // A limit the grid never reaches: entries up to the text limit (held
    // back silence counted as the text it would be), or until the end is cut.
    if (!m_trimTrailingSilence && !m_maxEntries) {
        // Nothing held back or cut: as RuledCatchUp, in batches that cannot
        // reach the text limit before their last entry, the steps taken one
        // by one as before.
        const std::size_t longest = TextPieces::LongestEntry(m_rules->Entry(m_heldNote));
        for (bool more = true; more;) {
            const std::size_t size = RuledTextSize(track);
            if (size >= kTextLimit)
                break;
            const std::uint64_t batch = std::max<std::size_t>((kTextLimit - size - 1) / longest, 1);
            RuledEntries<kObserve>(track, m_heldNote, grid.StepsUpTo(at, testSumInDouble, batch, more));
        }
        return;
    }
    do {
        if (RuledTextSize(track) + 5 * timing.m_pendingZeros >= kTextLimit || timing.m_cut)
            break;
        RuledEntries<kObserve>(track, m_heldNote, 1);
    } while (grid.StepOnce(at, testSumInDouble));
}

bool CMidiConversion::TimedTakesStep(float time)
{
    return m_timing->m_grid.TakeStep(TimedGridTime(time));
}

template <bool kObserve>
void CMidiConversion::RuledAppend(CTrackState& track, std::int8_t key, std::uint64_t count)
{
    const CRules& rules = *m_rules;
    if (!m_timing || (!m_trimTrailingSilence && !m_maxEntries)) {
        TextPieces::AppendEntries(m_text, rules.Entry(key), count, track.lineCount);
        if constexpr (kObserve)
            if (count > 0)
                m_observer->OnEntries(key, count);
        track.entryCount += static_cast<std::uint32_t>(count);
        return;
    }
    // --fit: silence is held back until a key follows it, and nothing is
    // written past the cut.
    CTiming& timing = *m_timing;
    const auto writeOne = [&](std::int8_t entryKey) {
        TextPieces::AppendEntries(m_text, rules.Entry(entryKey), 1, track.lineCount);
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
        TextPieces::AppendEntries(m_text, m_rules->Entry(0), 1, track.lineCount);
        if constexpr (kObserve)
            m_observer->OnEntry(0);
        ++track.entryCount;
    }
    m_timing->m_pendingZeros = 0;
    // An array that ends inside the song's loop is held silent to its end,
    // so that every voice repeats the same entries (see TimedTrackStart).
    if (!m_timing->m_loop || !m_timing->m_padLoops.value_or(false))
        return;
    std::uint64_t pad = m_timing->m_cut ? 0 : m_timing->m_loop->Padding(track.entryCount);
    if (m_maxEntries)
        pad = std::min<std::uint64_t>(pad, *m_maxEntries - std::min(*m_maxEntries, track.entryCount));
    // The room was made sure of before the first track; a file whose track
    // chunks disagree with their lengths may still run short of it.
    const std::uint64_t room = kTextLimit - std::min(kTextLimit, RuledTextSize(track) + TextPieces::kLineBreak.size());
    const std::uint64_t perLine =
        TextPieces::kEntriesPerLine * (m_rules->Entry(0).size() + TextPieces::kEntrySeparator.size()) +
        TextPieces::kLineBreak.size();
    pad = std::min<std::uint64_t>(pad, room * TextPieces::kEntriesPerLine / perLine);
    if (pad == 0)
        return;
    TextPieces::AppendEntries(m_text, m_rules->Entry(0), pad, track.lineCount);
    if constexpr (kObserve)
        m_observer->OnEntries(0, pad);
    track.entryCount += static_cast<std::uint32_t>(pad);
}

template <bool kObserve>
void CMidiConversion::TimedFinish(const CTrackState& track)
{
    CTiming& timing = *m_timing;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    if (!timing.m_loop || !timing.m_loop->For(track.entryCount, start, end))
        return;
    // The loop line joins the length line, before the blank line after it.
    m_text.resize(m_text.size() - 2);
    TextPieces::AppendLoopLine(m_text, m_rules->m_form, m_trackNumber, static_cast<std::uint32_t>(start),
                               static_cast<std::uint32_t>(end));
    const auto songEnd = static_cast<std::uint32_t>(std::min<std::uint64_t>(timing.m_loop->End(), 4294967295u));
    if (end < songEnd) {
        m_loopCut.m_arrays.push_back(m_trackNumber);
        m_loopCut.m_songStart = static_cast<std::uint32_t>(timing.m_loop->Start());
        m_loopCut.m_songEnd = songEnd;
    }
    if constexpr (kObserve)
        m_observer->OnLoop(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end), songEnd);
}

// The instantiations that the note rules and the track conversion call.
template void CMidiConversion::TimedCatchUp<false>(CTrackState&, float, bool);
template void CMidiConversion::TimedCatchUp<true>(CTrackState&, float, bool);
template void CMidiConversion::RuledAppend<false>(CTrackState&, std::int8_t, std::uint64_t);
template void CMidiConversion::RuledAppend<true>(CTrackState&, std::int8_t, std::uint64_t);
template void CMidiConversion::TimedBeforeClosing<false>(CTrackState&);
template void CMidiConversion::TimedBeforeClosing<true>(CTrackState&);
template void CMidiConversion::TimedFinish<false>(const CTrackState&);
template void CMidiConversion::TimedFinish<true>(const CTrackState&);
