// The note handling of the conversion options: the channels, the keys
// moved by --transpose and --range, the voice rule and --rearticulate.

#include "convert/NoteRules.h"

#include "convert/GridSteps.h"
#include "convert/TextPieces.h"
#include "convert/TimedGrid.h"
#include "convert/TrackState.h"

using TextPieces::kEntriesPerLine;
using TextPieces::kTextLimit;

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
        if (rules.m_groupKeys.Has(static_cast<std::uint8_t>(voice)))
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
        rules.m_groupKeys.Clear();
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
        // Entries written at once or one at a time write the same text, and
        // each grows the text with what the rules hold back by at most one
        // entry of the key.
        StepsUpToTextLimit(
            sample, limit, testSumInDouble, TextPieces::LongestEntry(m_rules->Entry(key)), kTextLimit,
            [&] { return RuledTextSize(track); },
            [&](std::uint64_t count) { RuledEntries<kObserve>(track, key, count); });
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
    const auto channelBit = static_cast<std::uint16_t>(1u << channel);
    if (start)
        RuledNoteStart<kObserve>(track, time, tick, key, channelBit);
    else
        RuledNoteEnd<kObserve>(track, time, tick, key, channelBit, testSumInDouble);
}

template <bool kObserve>
void CMidiConversion::RuledNoteEnd(CTrackState& track, float time, std::uint64_t tick, std::int8_t key,
                                   std::uint16_t channelBit, bool testSumInDouble)
{
    CRules& rules = *m_rules;
    const auto byte = static_cast<std::uint8_t>(key);
    const std::int8_t sounds = rules.m_keyMap[byte];
    const auto soundsByte = static_cast<std::uint8_t>(sounds);
    if (track.arrayOpen)
        RuledCatchUp<kObserve>(track, time, testSumInDouble);
    if (rules.m_chords) {
        // Two keys that --transpose or --range fold onto one key each
        // hold it: the note end of one leaves the other sounding.
        if (rules.m_held[byte] & channelBit) {
            rules.m_held[byte] = static_cast<std::uint16_t>(rules.m_held[byte] & ~channelBit);
            if (--rules.m_holders[soundsByte] == 0)
                rules.m_heldKeys.Remove(soundsByte);
        }
        m_heldNote = rules.Voice(rules.m_heldKeys);
    } else
        m_heldNote = 0;
    if constexpr (kObserve)
        m_observer->OnNoteEnd(tick, time, sounds);
}

template <bool kObserve>
void CMidiConversion::RuledNoteStart(CTrackState& track, float time, std::uint64_t tick, std::int8_t key,
                                     std::uint16_t channelBit)
{
    CRules& rules = *m_rules;
    const auto byte = static_cast<std::uint8_t>(key);
    const std::int8_t sounds = rules.m_keyMap[byte];
    const auto soundsByte = static_cast<std::uint8_t>(sounds);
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
        rules.m_heldKeys.Add(soundsByte);
        rules.m_groupKeys.Add(soundsByte);
        ++rules.m_groupStarts;
        m_heldNote = rules.Voice(rules.m_heldKeys);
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

// The instantiations that the track conversion and the timed grid call.
template void CMidiConversion::RuledNote<false>(CTrackState&, float, std::uint64_t, std::uint8_t, std::int8_t, bool,
                                                bool);
template void CMidiConversion::RuledNote<true>(CTrackState&, float, std::uint64_t, std::uint8_t, std::int8_t, bool,
                                               bool);
template void CMidiConversion::RuledFlush<false>(CTrackState&, bool);
template void CMidiConversion::RuledFlush<true>(CTrackState&, bool);
template void CMidiConversion::RuledEntries<false>(CTrackState&, std::int8_t, std::uint64_t);
template void CMidiConversion::RuledEntries<true>(CTrackState&, std::int8_t, std::uint64_t);
