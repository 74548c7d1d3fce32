#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The choices a user makes about what the arrays keep. Every default means
// the plain conversion: a conversion whose options are all default writes
// exactly the text it always has. Standard C++ only.
struct CConversionOptions
{
    // Which key sounds while several are held on one track.
    enum class EVoice { kLast, kHighest, kLowest };
    // The element type of the arrays.
    enum class EEntryType { kChar, kSignedChar, kUnsignedChar, kUint8 };

    // --voice: kLast sounds the latest key started, as always.
    EVoice m_voice = EVoice::kLast;
    // --channels, --no-drums: bit N set keeps the events of channel N + 1
    // (as musicians count); the others are ignored.
    std::uint16_t m_channels = 0xFFFF;
    // --transpose: semitones added to every key, -127..127.
    int m_transpose = 0;
    // --range LO-HI: keys outside are folded by octaves into it; both ends
    // are keys 1..127, low <= high.
    std::optional<std::uint8_t> m_rangeLow;
    std::optional<std::uint8_t> m_rangeHigh;
    // --rearticulate: a repeated note silences the entry before it.
    bool m_rearticulate = false;
    // --type: the arrays' element type.
    EEntryType m_type = EEntryType::kChar;
    // --progmem: the arrays as "const unsigned char TrackN[] PROGMEM".
    bool m_progmem = false;
    // --prefix: put before every array name (TrackN, TrackLengthN, TrackLoopN).
    std::string m_prefix;

    // --step: beats per entry; 0.25, 0.125, 0.5 or 1.
    float m_step = 0.25f;
    // --grid-ms: milliseconds of real time per entry, following the tempo
    // map; empty for the beat grid of m_step.
    std::optional<double> m_gridMs;
    // --loop: a TrackLoopN line after each length line of an array with
    // loop markers.
    bool m_loop = false;
    // --wav-loops: how many times the preview plays each array's loop.
    std::optional<std::uint32_t> m_wavLoops;
    // --fit: the arrays together take at most this many bytes.
    std::optional<std::uint64_t> m_fitBytes;
    // --chunks=by-length: the chunk scan passes over a chunk of an unknown
    // type by its length field, as the file format prescribes, instead of
    // four bytes at a time.
    bool m_chunksByLength = false;

    bool IsDefault() const;
    // Whether the arrays' type is unsigned (--progmem writes unsigned char
    // unless --type says uint8_t).
    bool IsUnsignedType() const
    {
        return m_progmem || m_type == EEntryType::kUnsignedChar || m_type == EEntryType::kUint8;
    }
    // Whether the text pieces differ from the plain ones (type, PROGMEM,
    // names).
    bool HasTextForm() const { return m_type != EEntryType::kChar || m_progmem || !m_prefix.empty(); }
    // Whether the note handling differs from the plain one.
    bool HasNoteRules() const;

    // The options in effect, as an option and its value ("" for a switch),
    // in the order of the command line's help, for reports.
    struct CInEffect
    {
        std::string m_option; // "--voice"
        std::string m_value;  // "highest"
    };
    std::vector<CInEffect> InEffect() const;

    // The spellings of the values.
    static const char* VoiceName(EVoice voice);
    static const char* TypeName(EEntryType type);
    // "1,2,4-6" for a channel mask.
    static std::string ChannelList(std::uint16_t channels);
    // "C4" for key 60.
    static std::string KeyName(int key);

    // The readings of the options' values, as the command line and the
    // Import Options dialog take them; std::nullopt for text that does not
    // read. Each caller words its own message.
    // Decimal digits only, at most max.
    static std::optional<std::uint64_t> ParseUnsigned(const std::string& text, std::uint64_t max);
    // An optional sign, then digits; -limit..limit.
    static std::optional<int> ParseSigned(const std::string& text, int limit);
    // A positive decimal number such as 120 or 62.5.
    static std::optional<double> ParsePositive(const std::string& text);
    // A key as a number (0-127) or a note name: a letter A-G, then # or b,
    // then the octave, -1 to 9, with C4 = 60.
    static std::optional<int> ParseKey(const std::string& text);
    // "1,2,4-6": channels 1 to 16, as a mask like m_channels.
    static std::optional<std::uint16_t> ParseChannels(const std::string& text);
    // LOW-HIGH, each end a key as ParseKey reads it; the ends as read, not yet
    // checked against IsUsableRange.
    struct CKeyRange
    {
        int m_low = 0;
        int m_high = 0;
    };
    static std::optional<CKeyRange> ParseRange(const std::string& text);
    // Keys from 1 to 127, at least an octave apart.
    static bool IsUsableRange(CKeyRange range) { return range.m_low >= 1 && range.m_high >= range.m_low + 11; }
};
