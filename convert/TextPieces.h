#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/ConversionOptions.h"

// The literal pieces of the converted text. Every line ends with CR LF; the
// text is 8-bit characters, one byte each.
namespace TextPieces
{
// Opens every array line, and stands between an entry and its separator
// once a line holds ten entries.
inline constexpr std::string_view kLineBreak = "\r\n ";
inline constexpr std::string_view kEntrySeparator = ",";
inline constexpr std::string_view kArrayClosing = "};";
// The whole text when the chosen file cannot be opened.
inline constexpr std::string_view kErrorLine = "Unable to open file\r\n";

// The conversion stops once the text holds this many characters or more.
inline constexpr std::size_t kTextLimit = 60000;
// Entries on a line of an array, before the line break.
inline constexpr std::size_t kEntriesPerLine = 10;

// The entry of a key: "0x%02X" of the key as a signed 8-bit number widened
// to 32 bits, so keys 0x00-0x7F print with two digits and the bytes
// 0x80-0xFF (only from damaged files) as 0xFFFFFF80-0xFFFFFFFF.
struct CEntryText
{
    char m_text[10];
    std::uint8_t m_size;
};

constexpr CEntryText MakeEntryText(unsigned byte)
{
    constexpr char kDigits[] = "0123456789ABCDEF";
    const std::uint32_t value = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(byte)));
    CEntryText entry{};
    entry.m_text[0] = '0';
    entry.m_text[1] = 'x';
    const int digits = value > 0xFF ? 8 : 2;
    for (int i = 0; i < digits; ++i)
        entry.m_text[2 + i] = kDigits[(value >> (4 * (digits - 1 - i))) & 0xF];
    entry.m_size = static_cast<std::uint8_t>(2 + digits);
    return entry;
}

struct CEntryTable
{
    CEntryText m_entries[256];
    constexpr CEntryTable() : m_entries{}
    {
        for (unsigned byte = 0; byte < 256; ++byte)
            m_entries[byte] = MakeEntryText(byte);
    }
};

inline constexpr CEntryTable kEntries{};

// The entry text of a key, indexed by the key's byte.
constexpr std::string_view EntryText(std::int8_t key)
{
    const CEntryText& entry = kEntries.m_entries[static_cast<std::uint8_t>(key)];
    return {entry.m_text, entry.m_size};
}

// The entry of a byte in an array of an unsigned type: "0x%02X", two digits
// for every byte.
struct CUnsignedEntryTable
{
    CEntryText m_entries[256];
    constexpr CUnsignedEntryTable() : m_entries{}
    {
        for (unsigned byte = 0; byte < 256; ++byte) {
            m_entries[byte] = MakeEntryText(byte & 0x7F);
            m_entries[byte].m_text[2] = "0123456789ABCDEF"[byte >> 4];
        }
    }
};

inline constexpr CUnsignedEntryTable kUnsignedEntries{};

constexpr std::string_view UnsignedEntryText(std::int8_t key)
{
    const CEntryText& entry = kUnsignedEntries.m_entries[static_cast<std::uint8_t>(key)];
    return {entry.m_text, entry.m_size};
}

// The most that one entry of this text adds to an array: the entry, its
// separator and a line break.
constexpr std::size_t LongestEntry(std::string_view entry)
{
    return entry.size() + kEntrySeparator.size() + kLineBreak.size();
}

// "/*Format:%i, Tracks:%i TPQ:%i*/\r\n"
// Appends `count` entries of one entry text, with their separators and
// line breaks, starting with `lineCount` entries on the current line (see
// TextPieces.cpp).
void AppendEntries(std::string& text, std::string_view entry, std::uint64_t count, std::uint32_t& lineCount);

void AppendHeaderComment(std::string& text, std::uint16_t format, std::uint16_t tracks, std::uint16_t division);
// "const char Track%i[]={\r\n " (ends with CR, LF and one space)
void AppendArrayOpening(std::string& text, std::uint16_t trackNumber);
// "\r\nconst int TrackLength%i[]={%i};\r\n\r\n"
void AppendLengthLine(std::string& text, std::uint16_t trackNumber, std::uint32_t entryCount);

// The same pieces as chosen by the conversion options: the arrays' type,
// PROGMEM and a prefix before every name. With default options each writes
// exactly what the plain piece does.
struct CTextForm
{
    std::string_view m_type = "char"; // "unsigned char" with PROGMEM
    bool m_progmem = false;
    std::string m_prefix;
    bool m_includeStdint = false; // "#include <stdint.h>" at the top
};
// The form that the options choose (the plain one for default options).
CTextForm FormOf(const CConversionOptions& options);
// The include lines at the very top, if any.
void AppendIncludes(std::string& text, const CTextForm& form);
// "const TYPE PREFIXTrack%i[]={\r\n " or "const TYPE PREFIXTrack%i[] PROGMEM={\r\n "
void AppendArrayOpening(std::string& text, const CTextForm& form, std::uint16_t trackNumber);
// "\r\nconst int PREFIXTrackLength%i[]={%i};\r\n\r\n"
void AppendLengthLine(std::string& text, const CTextForm& form, std::uint16_t trackNumber, std::uint32_t entryCount);
// "const int PREFIXTrackLoop%i[]={%i,%i};\r\n\r\n": the entries
// [start, end) that a player repeats (--loop).
void AppendLoopLine(std::string& text, const CTextForm& form, std::uint16_t trackNumber, std::uint32_t start,
                    std::uint32_t end);
} // namespace TextPieces
