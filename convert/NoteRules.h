#pragma once
// The note handling that the conversion options ask for, made once per
// conversion: which channels and keys sound as what, the voice rule and
// its chords, and the entries that --rearticulate holds back. Its
// functions are members of CMidiConversion (convert/NoteRules.cpp).
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "convert/ConversionOptions.h"
#include "convert/KeySet.h"
#include "convert/MidiConversion.h"
#include "convert/TextPieces.h"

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
    CKeySet m_heldKeys;           // keys with any channel holding them
    CKeySet m_groupKeys;          // keys started in the current chord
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
        m_heldKeys.Clear();
        m_groupKeys.Clear();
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
    std::int8_t Voice(const CKeySet& keys) const
    {
        return static_cast<std::int8_t>(m_voice == CConversionOptions::EVoice::kHighest ? keys.Highest()
                                                                                        : keys.Lowest());
    }
    std::int8_t ChordVoice() const { return Voice(m_heldKeys | m_groupKeys); }
};
