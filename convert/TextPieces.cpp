#include "convert/TextPieces.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <sys/mman.h>

namespace TextPieces
{
namespace
{
// Appends the decimal digits of a value, as "%i" prints a non-negative number.
void AppendDecimal(std::string& text, std::uint32_t value)
{
    char digits[10];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, result.ptr);
}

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
} // namespace

void AppendHeaderComment(std::string& text, std::uint16_t format, std::uint16_t tracks, std::uint16_t division)
{
    text += "/*Format:";
    AppendDecimal(text, format);
    text += ", Tracks:";
    AppendDecimal(text, tracks);
    text += " TPQ:";
    AppendDecimal(text, division);
    text += "*/\r\n";
}

void AppendArrayOpening(std::string& text, std::uint16_t trackNumber)
{
    text += "const char Track";
    AppendDecimal(text, trackNumber);
    text += "[]={\r\n ";
}

void AppendLengthLine(std::string& text, std::uint16_t trackNumber, std::uint32_t entryCount)
{
    // The array closing has no line break of its own, so this piece begins with one.
    text += "\r\nconst int TrackLength";
    AppendDecimal(text, trackNumber);
    text += "[]={";
    AppendDecimal(text, entryCount);
    text += "};\r\n\r\n";
}

CTextForm FormOf(const CConversionOptions& options)
{
    CTextForm form;
    if (options.m_progmem && options.m_type != CConversionOptions::EEntryType::kUint8)
        form.m_type = "unsigned char";
    else
        form.m_type = CConversionOptions::TypeName(options.m_type);
    form.m_progmem = options.m_progmem;
    form.m_prefix = options.m_prefix;
    form.m_includeStdint = options.m_type == CConversionOptions::EEntryType::kUint8;
    return form;
}

void AppendIncludes(std::string& text, const CTextForm& form)
{
    if (form.m_includeStdint)
        text += "#include <stdint.h>\r\n";
    // The same flag puts PROGMEM, which this header defines, into the array openings.
    if (form.m_progmem)
        text += "#include <avr/pgmspace.h>\r\n";
}

void AppendArrayOpening(std::string& text, const CTextForm& form, std::uint16_t trackNumber)
{
    text += "const ";
    text += form.m_type;
    text += ' ';
    text += form.m_prefix;
    text += "Track";
    AppendDecimal(text, trackNumber);
    text += form.m_progmem ? "[] PROGMEM={\r\n " : "[]={\r\n ";
}

void AppendLengthLine(std::string& text, const CTextForm& form, std::uint16_t trackNumber, std::uint32_t entryCount)
{
    text += "\r\nconst int ";
    text += form.m_prefix;
    text += "TrackLength";
    AppendDecimal(text, trackNumber);
    text += "[]={";
    AppendDecimal(text, entryCount);
    text += "};\r\n\r\n";
}

void AppendLoopLine(std::string& text, const CTextForm& form, std::uint16_t trackNumber, std::uint32_t start,
                    std::uint32_t end)
{
    text += "const int ";
    text += form.m_prefix;
    text += "TrackLoop";
    AppendDecimal(text, trackNumber);
    text += "[]={";
    AppendDecimal(text, start);
    text += ",";
    AppendDecimal(text, end);
    text += "};\r\n\r\n";
}
// Appends `count` catch-up entries of one entry text, with their separators
// and line breaks, starting with `lineCount` entries on the current line.
// A catch-up may write some 16.8 million entries, so whole lines are copied
// rather than written entry by entry: one line is written, then the lines
// written so far are copied after themselves, doubling up to a block that
// stays in the processor's cache, and then that block again and again.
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
    const std::uint64_t lines = count / kEntriesPerLine;
    if (lines > 0) {
        char line[kEntriesPerLine * (sizeof CEntryText::m_text + kEntrySeparator.size()) + kLineBreak.size()];
        std::size_t lineSize = 0;
        const auto put = [&](std::string_view piece) {
            piece.copy(line + lineSize, piece.size());
            lineSize += piece.size();
        };
        put(entry.substr(0, sizeof CEntryText::m_text));
        put(kLineBreak);
        put(kEntrySeparator);
        for (std::size_t i = 1; i < kEntriesPerLine; ++i) {
            put(entry.substr(0, sizeof CEntryText::m_text));
            put(kEntrySeparator);
        }
        // Room for the lines, and for what the track still appends after
        // them (the last entries, the closing and the length line).
        // (Growing at least twofold keeps many short catch-ups from copying
        // the text each time.)
        const std::size_t needed = text.size() + static_cast<std::size_t>(lines) * lineSize + 256;
        if (text.capacity() < needed) {
            text.reserve(std::max(needed, 2 * text.capacity()));
            AdviseLargePages(text.data() + text.size(), text.capacity() - text.size());
        }
        constexpr std::size_t kBlock = 64 * 1024;
        const std::uint64_t blockLines = std::max<std::size_t>(kBlock / lineSize, 1);
        const std::size_t first = text.size();
        text.append(line, lineSize);
        for (std::uint64_t written = 1; written < lines;) {
            const std::uint64_t copied = std::min({written, lines - written, blockLines});
            text.append(text, first, static_cast<std::size_t>(copied) * lineSize);
            written += copied;
        }
        count -= lines * kEntriesPerLine;
        lineCount = kEntriesPerLine;
    }
    while (count > 0) {
        appendOne();
        --count;
    }
}
} // namespace TextPieces
