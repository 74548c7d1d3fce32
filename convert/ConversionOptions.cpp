/*
 * Turns the text of option values into numbers, keys, channel masks and key ranges, and turns
 * settings back into the spellings that reports show. The readers build on one another:
 * ParseSigned, ParseKey and ParseChannels all come down to ParseUnsigned, and ParseRange tries
 * ParseKey on both halves of its text. Text that does not read gives std::nullopt, with no
 * exception and no message. In the other direction InEffect lists the settings that differ from
 * their defaults, while IsDefault and HasNoteRules answer the same question with a yes or no.
 */
#include "convert/ConversionOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

bool CConversionOptions::HasNoteRules() const
{
    // The range counts by the presence of its low end alone, so both ends have to be set together.
    return m_voice != EVoice::kLast || m_channels != 0xFFFF || m_transpose != 0 || m_rangeLow || m_rearticulate;
}

bool CConversionOptions::IsDefault() const
{
    return !HasNoteRules() && !HasTextForm() && m_step == 0.25f && !m_gridMs && !m_loop && !m_wavLoops && !m_fitBytes &&
           !m_chunksByLength;
}

const char* CConversionOptions::VoiceName(EVoice voice)
{
    switch (voice) {
    case EVoice::kHighest:
        return "highest";
    case EVoice::kLowest:
        return "lowest";
    case EVoice::kLast:
        break;
    }
    // Reached through the break for kLast, and also by a value outside the enumeration, so the
    // result is never null.
    return "last";
}

const char* CConversionOptions::TypeName(EEntryType type)
{
    switch (type) {
    case EEntryType::kSignedChar:
        return "signed char";
    case EEntryType::kUnsignedChar:
        return "unsigned char";
    case EEntryType::kUint8:
        return "uint8_t";
    case EEntryType::kChar:
        break;
    }
    return "char";
}

std::string CConversionOptions::ChannelList(std::uint16_t channels)
{
    std::string list;
    // Each pass takes one whole run of set bits. Mask 0x003B (bits 0, 1, 3, 4, 5) gives "1-2,4-6":
    // a run of two is written with a dash too. Mask 0 gives an empty string.
    for (int first = 0; first < 16;) {
        if (!(channels >> first & 1)) {
            ++first;
            continue;
        }
        int last = first;
        while (last + 1 < 16 && (channels >> (last + 1) & 1))
            ++last;
        if (!list.empty())
            list += ',';
        list += std::to_string(first + 1);
        if (last > first)
            list += '-' + std::to_string(last + 1);
        first = last + 1;
    }
    return list;
}

std::string CConversionOptions::KeyName(int key)
{
    static const char* const kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Key 60 gives index 0 and octave 60 / 12 - 1 = 4, so "C4"; key 0 gives "C-1". A negative key
    // would index before the table.
    return std::string(kNames[key % 12]) + std::to_string(key / 12 - 1);
}

std::vector<CConversionOptions::CInEffect> CConversionOptions::InEffect() const
{
    // With both range ends set or neither, this list is empty exactly when IsDefault is true, so a
    // new option needs its test in both places.
    std::vector<CInEffect> options;
    if (m_voice != EVoice::kLast)
        options.push_back({"--voice", VoiceName(m_voice)});
    // The mask 0xFDFF is reported as --no-drums however it was given, even as a list of the other
    // fifteen channels.
    if (m_channels == (0xFFFF & ~(1u << 9)))
        options.push_back({"--no-drums", ""});
    else if (m_channels != 0xFFFF)
        options.push_back({"--channels", ChannelList(m_channels)});
    if (m_transpose != 0)
        options.push_back({"--transpose", std::to_string(m_transpose)});
    if (m_rangeLow && m_rangeHigh)
        options.push_back({"--range", KeyName(*m_rangeLow) + "-" + KeyName(*m_rangeHigh)});
    if (m_rearticulate)
        options.push_back({"--rearticulate", ""});
    if (m_type != EEntryType::kChar)
        options.push_back({"--type", TypeName(m_type)});
    if (m_progmem)
        options.push_back({"--progmem", ""});
    if (!m_prefix.empty())
        options.push_back({"--prefix", m_prefix});
    char number[32];
    if (m_step != 0.25f) {
        // %g keeps six significant digits, so a grid of 1234.5678 is reported as 1234.57. The
        // buffer can be reused below because m_value is a string with its own copy.
        std::snprintf(number, sizeof number, "%g", static_cast<double>(m_step));
        options.push_back({"--step", number});
    }
    if (m_gridMs) {
        std::snprintf(number, sizeof number, "%g", *m_gridMs);
        options.push_back({"--grid-ms", number});
    }
    if (m_loop)
        options.push_back({"--loop", ""});
    if (m_wavLoops)
        options.push_back({"--wav-loops", std::to_string(*m_wavLoops)});
    if (m_fitBytes)
        options.push_back({"--fit", std::to_string(*m_fitBytes)});
    if (m_chunksByLength)
        options.push_back({"--chunks", "by-length"});
    return options;
}

std::optional<std::uint64_t> CConversionOptions::ParseUnsigned(const std::string& text, std::uint64_t max)
{
    // The digit test refuses the blanks and signs that strtoull would accept; "-1" would otherwise
    // wrap to a huge number. Twenty digits are enough for the largest 64-bit value.
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    // strtoull sets errno on overflow but does not clear it on success, so an older error would
    // look like a failure here.
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || v > max)
        return std::nullopt;
    return v;
}

std::optional<int> CConversionOptions::ParseSigned(const std::string& text, int limit)
{
    std::string digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.erase(0, 1);
    }
    // Only one sign was removed, so "--5" still holds a dash and fails. The limit must not be
    // negative: the cast would make it huge.
    const std::optional<std::uint64_t> magnitude = ParseUnsigned(digits, static_cast<std::uint64_t>(limit));
    if (!magnitude)
        return std::nullopt;
    return negative ? -static_cast<int>(*magnitude) : static_cast<int>(*magnitude);
}

std::optional<double> CConversionOptions::ParsePositive(const std::string& text)
{
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The end test refuses "1.2.3" and a lone ".", isfinite refuses digits that overflow, and the
    // last test refuses zero.
    if (*end != '\0' || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

std::optional<int> CConversionOptions::ParseKey(const std::string& text)
{
    if (const std::optional<std::uint64_t> number = ParseUnsigned(text, 127))
        return static_cast<int>(*number);
    static const int kSemitones[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (text.empty())
        return std::nullopt;
    // Clearing bit 5 folds lower case into upper case.
    const char letter = static_cast<char>(text[0] & ~0x20);
    if (letter < 'A' || letter > 'G')
        return std::nullopt;
    int semitone = kSemitones[letter - 'A'];
    std::size_t at = 1;
    if (at < text.size() && (text[at] == '#' || text[at] == 'b')) {
        // This may leave the octave: Cb4 is 60 - 1 = 59 and B#3 is 48 + 12 = 60. The final check
        // on the key catches Cb-1 (-1) and G#9 (128).
        semitone += text[at] == '#' ? 1 : -1;
        ++at;
    }
    const std::optional<int> octave = ParseSigned(text.substr(at), 9);
    // ParseSigned accepts a plus sign, which a note name may not have, so "C+4" is refused here.
    if (!octave || *octave < -1 || text[at] == '+')
        return std::nullopt;
    const int key = (*octave + 1) * 12 + semitone;
    if (key < 0 || key > 127)
        return std::nullopt;
    return key;
}

std::optional<std::uint16_t> CConversionOptions::ParseChannels(const std::string& text)
{
    std::uint16_t channels = 0;
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = text.find(',', at);
        const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const std::size_t dash = item.find('-');
        // Without a dash, substr takes the whole item and both ends are the same channel. An empty
        // item, as in "1,,2" or after a trailing comma, fails.
        const std::optional<std::uint64_t> first = ParseUnsigned(item.substr(0, dash), 16);
        const std::optional<std::uint64_t> last =
            first ? ParseUnsigned(dash == std::string::npos ? item : item.substr(dash + 1), 16) : std::nullopt;
        if (!first || !last || *first < 1 || *last < *first)
            return std::nullopt;
        // Channels named twice just set the same bit again. Every accepted item sets at least one
        // bit, so the mask returned is never 0.
        for (std::uint64_t channel = *first; channel <= *last; ++channel)
            channels = static_cast<std::uint16_t>(channels | 1u << (channel - 1));
        if (comma == std::string::npos)
            return channels;
        at = comma + 1;
    }
}

std::optional<CConversionOptions::CKeyRange> CConversionOptions::ParseRange(const std::string& text)
{
    // Either end may hold a dash of its own (C-1), so try each dash.
    for (std::size_t dash = text.find('-', 1); dash != std::string::npos; dash = text.find('-', dash + 1)) {
        // In "C-1-G9" the first dash leaves "C", which has no octave and fails; the second gives
        // "C-1" and "G9", keys 0 and 127. The first dash with two readable sides wins, whichever
        // end is higher.
        const std::optional<int> low = ParseKey(text.substr(0, dash));
        const std::optional<int> high = low ? ParseKey(text.substr(dash + 1)) : std::nullopt;
        if (low && high)
            return CKeyRange{*low, *high};
    }
    return std::nullopt;
}
