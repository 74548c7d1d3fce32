#include "convert/check/TextTokens.h"

#include <array>
#include <cctype>
#include <cstring>

namespace TextTokens
{
namespace
{
// What the bytes below 0x80 are, the same in every locale; <cctype> says
// it for the others.
enum : std::uint8_t { kBlank = 1, kIdentStart = 2, kIdentChar = 4 };
constexpr std::array<std::uint8_t, 128> MakeClasses()
{
    std::array<std::uint8_t, 128> classes{};
    for (const char c : {' ', '\t', '\v', '\f', '\r', '\0'})
        classes[static_cast<unsigned char>(c)] = kBlank;
    for (int c = 0; c < 128; ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        classes[static_cast<std::size_t>(c)] |= (letter ? kIdentStart : 0) | (letter || digit ? kIdentChar : 0);
    }
    return classes;
}
constexpr std::array<std::uint8_t, 128> kClasses = MakeClasses();

bool IsIdentStart(int c)
{
    return c >= 0 && (c < 128 ? (kClasses[static_cast<std::size_t>(c)] & kIdentStart) != 0 : std::isalpha(c) != 0);
}
bool IsIdentChar(int c)
{
    return c >= 0 && (c < 128 ? (kClasses[static_cast<std::size_t>(c)] & kIdentChar) != 0 : std::isalnum(c) != 0);
}
// White space other than a line end, and the 0 byte.
bool IsBlank(int c)
{
    return c >= 0 && (c < 128 ? (kClasses[static_cast<std::size_t>(c)] & kBlank) != 0 : std::isspace(c) != 0);
}

// Whether a literal's suffix (any case) is one of u, l, ul, lu, ll, ull,
// llu or none.
bool IsIntegerSuffix(const char* suffix, std::size_t size)
{
    if (size > 3)
        return false;
    char s[3] = {};
    for (std::size_t i = 0; i < size; ++i) {
        const char c = suffix[i];
        s[i] = c == 'U' || c == 'u' ? 'u' : c == 'L' || c == 'l' ? 'l' : '?';
        if (s[i] == '?')
            return false;
    }
    // At most one u; three letters are ull or llu.
    const int us = (s[0] == 'u') + (s[1] == 'u') + (s[2] == 'u');
    return us <= 1 && (size < 3 || (s[1] == 'l' && us == 1));
}

// Value of a C integer literal with an optional u/l suffix.
bool ParseInteger(std::string_view literal, long double& value)
{
    std::size_t i = 0;
    int base = 10;
    if (literal.size() > 1 && literal[0] == '0' && (literal[1] == 'x' || literal[1] == 'X'))
        base = 16, i = 2;
    else if (literal.size() > 1 && literal[0] == '0' && (literal[1] == 'b' || literal[1] == 'B'))
        base = 2, i = 2;
    else if (literal.size() > 1 && literal[0] == '0')
        base = 8, i = 1;
    // Up to 17 characters the digits fit an integer, whose value long
    // double holds exactly, as it does each step of the sum.
    const bool small = literal.size() <= 17;
    std::uint64_t whole = 0;
    value = 0;
    const std::size_t digitsStart = i;
    for (; i < literal.size(); ++i) {
        const char c = literal[i] >= 'A' && literal[i] <= 'Z' ? static_cast<char>(literal[i] - 'A' + 'a') : literal[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f' && base == 16)
            digit = c - 'a' + 10;
        else
            break;
        if (digit >= base)
            return false;
        if (small)
            whole = whole * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        else
            value = value * base + digit;
    }
    if (small)
        value = static_cast<long double>(whole);
    if (i == digitsStart && base != 8)
        return false;
    return IsIntegerSuffix(literal.data() + i, literal.size() - i);
}

// Each byte's value as a hex digit, 16 for the bytes that are none.
constexpr std::array<std::uint8_t, 256> MakeHexDigits()
{
    std::array<std::uint8_t, 256> digits{};
    for (int c = 0; c < 256; ++c)
        digits[static_cast<std::size_t>(c)] = c >= '0' && c <= '9'   ? static_cast<std::uint8_t>(c - '0')
                                              : c >= 'a' && c <= 'f' ? static_cast<std::uint8_t>(c - 'a' + 10)
                                              : c >= 'A' && c <= 'F' ? static_cast<std::uint8_t>(c - 'A' + 10)
                                                                     : 16;
    return digits;
}
constexpr std::array<std::uint8_t, 256> kHexDigits = MakeHexDigits();

// The values from 0 to 255 that lie from low to high: from first to last.
struct CByteRange
{
    CByteRange(long double low, long double high)
        : m_first(low <= 0    ? 0
                  : low > 255 ? 256
                              : Truncated(low) + (Truncated(low) < low)),
          m_last(high >= 255 ? 255
                 : high < 0  ? -1
                             : Truncated(high))
    {}
    // The integer part of a value from 0 to 255, without the C library's
    // floor and ceil for long double, which take longer than the entries.
    static int Truncated(long double value) { return static_cast<int>(value); }
    int m_first;
    int m_last;
};

// Steps over a run of entries that take a converted text's form, two hex
// digits with the comma right after them ("0x3C,"), within `range`;
// returns their number. The same as EntryAtHand and ParseInteger read them.
std::size_t SkipShortHex(const char* next, std::size_t ready, CByteRange range)
{
    const auto* const bytes = reinterpret_cast<const unsigned char*>(next);
    std::size_t at = 0;
    for (; ready - at >= 5; at += 5) {
        const unsigned char* const p = bytes + at;
        const int value = kHexDigits[p[2]] << 4 | kHexDigits[p[3]];
        if (p[0] != '0' || (p[1] | 0x20) != 'x' || p[4] != ',' || (kHexDigits[p[2]] | kHexDigits[p[3]]) > 15 ||
            value < range.m_first || value > range.m_last)
            break;
    }
    return at / 5;
}

// The commonest entry, a hex literal of up to 15 digits with its comma
// right after it, read at once; `comma` is where the comma is. The same
// as EntryAtHand and ParseInteger read it.
bool HexEntryAtHand(const char* next, std::size_t ready, std::size_t& comma, long double& value)
{
    if (ready < 4 || next[0] != '0' || (next[1] | 0x20) != 'x')
        return false;
    std::uint64_t whole = 0;
    std::size_t i = 2;
    for (; i < ready && i < 17; ++i) {
        const std::uint8_t digit = kHexDigits[static_cast<unsigned char>(next[i])];
        if (digit > 15)
            break;
        whole = whole << 4 | digit;
    }
    if (i == 2 || i == ready || next[i] != ',')
        return false;
    comma = i;
    value = static_cast<long double>(whole);
    return true;
}
} // namespace

CByteSource::CByteSource(const CConvertedText::FRead& read)
    : m_read(&read), m_storage(new char[kBufferSize]), m_data(m_storage.get())
{}

CByteSource::CByteSource(std::string_view text) : m_data(text.data()), m_filled(text.size()), m_ended(true) {}

bool CByteSource::Fill(std::size_t k)
{
    if (m_read != nullptr) {
        std::memmove(m_storage.get(), m_data + m_pos, m_filled - m_pos);
        m_base += m_pos;
        m_filled -= m_pos;
        m_pos = 0;
    }
    while (m_filled <= k && !m_ended) {
        const std::size_t n = (*m_read)(m_storage.get() + m_filled, kBufferSize - m_filled);
        m_ended = n == 0;
        m_filled += n;
    }
    m_end = VisibleEnd();
    if (m_pos + k < m_end)
        return true;
    m_overLimit = m_filled > m_end; // the byte asked for lies past the limit
    return false;
}

CToken CTokenizer::Next()
{
    SkipSpace();
    const std::uint64_t begin = m_in.Offset();
    CToken token = Read();
    token.m_begin = begin;
    token.m_end = m_in.Offset();
    return token;
}

bool CTokenizer::EntryAtHand(std::size_t& end, std::size_t& comma, std::uint64_t& lines) const
{
    const char* const next = m_in.Next();
    const std::size_t ready = m_in.Ready();
    if (ready == 0 || next[0] < '0' || next[0] > '9')
        return false;
    end = 1;
    while (end < ready && (IsIdentChar(static_cast<unsigned char>(next[end])) || next[end] == '.'))
        ++end;
    // Only blanks and line ends up to the comma; the literal ends before
    // the bytes at hand do.
    lines = 0;
    for (comma = end; comma < ready && next[comma] != ','; ++comma) {
        const int c = static_cast<unsigned char>(next[comma]);
        if (c == '\n')
            ++lines;
        else if (!IsBlank(c))
            return false;
    }
    return comma < ready;
}

bool CTokenizer::NextEntry(CToken& number, std::uint64_t& commaLine)
{
    SkipSpace();
    std::size_t end = 0;
    std::size_t comma = 0;
    std::uint64_t lines = 0;
    const bool hex = HexEntryAtHand(m_in.Next(), m_in.Ready(), comma, number.m_value);
    if (hex)
        end = comma;
    else if (!EntryAtHand(end, comma, lines))
        return false;
    number.m_kind = EToken::kNumber;
    number.m_text.clear();
    number.m_line = m_line;
    number.m_valid = hex || ParseInteger({m_in.Next(), end}, number.m_value);
    number.m_begin = m_in.Offset();
    number.m_end = number.m_begin + end;
    m_line += lines;
    commaLine = m_line;
    m_in.Skip(comma + 1);
    return true;
}

std::uint64_t CTokenizer::SkipEntriesWithin(long double low, long double high)
{
    const CByteRange range(low, high);
    for (std::uint64_t count = 0;; ++count) {
        const std::size_t run = SkipShortHex(m_in.Next(), m_in.Ready(), range);
        m_in.Skip(5 * run);
        count += run;
        // White space or a comment never starts with a digit.
        if (m_in.Ready() == 0 || *m_in.Next() < '0' || *m_in.Next() > '9')
            SkipSpace();
        std::size_t end = 0;
        std::size_t comma = 0;
        std::uint64_t lines = 0;
        long double value = 0;
        if (HexEntryAtHand(m_in.Next(), m_in.Ready(), comma, value)) {
            if (!(value >= low) || !(value <= high))
                return count;
        } else if (!EntryAtHand(end, comma, lines) || !ParseInteger({m_in.Next(), end}, value) || !(value >= low) ||
                   !(value <= high))
            return count;
        m_line += lines;
        m_in.Skip(comma + 1);
    }
}

CToken CTokenizer::Read()
{
    const int c = m_in.Peek();
    if (c < 0)
        return {EToken::kEnd, "", m_line};
    if (IsIdentStart(c))
        return {EToken::kIdentifier, Word(false), m_line};
    if (c >= '0' && c <= '9') {
        CToken token{EToken::kNumber, Word(true), m_line};
        token.m_valid = ParseInteger(token.m_text, token.m_value);
        return token;
    }
    if (c == '\'' || c == '"')
        return Quoted(static_cast<char>(c));
    m_in.Skip();
    return {EToken::kPunct, std::string(1, static_cast<char>(c)), m_line};
}

// Steps over the bytes at hand for which `more` holds and returns how
// many; fewer than Ready() when one stopped it.
template <class FMore>
std::size_t CTokenizer::SkipWhile(FMore more)
{
    const char* const next = m_in.Next();
    const std::size_t ready = m_in.Ready();
    std::size_t n = 0;
    while (n < ready && more(static_cast<unsigned char>(next[n])))
        ++n;
    m_in.Skip(n);
    return n;
}

// An identifier, or with dots a number.
std::string CTokenizer::Word(bool dots)
{
    const auto inWord = [dots](int c) { return IsIdentChar(c) || (dots && c == '.'); };
    std::string word;
    for (;;) {
        const char* const start = m_in.Next();
        word.append(start, SkipWhile(inWord));
        // A backslash-newline joins the word to what follows, as C reads it.
        if (!SkipSplice() && !inWord(m_in.Peek()))
            return word;
    }
}

// A string or character literal up to its closing quote or the end of its line.
CToken CTokenizer::Quoted(char quote)
{
    const std::uint64_t line = m_line;
    m_in.Skip();
    for (;;) {
        SkipWhile([quote](int c) { return c != quote && c != '\n' && c != '\\'; });
        const int c = m_in.Peek();
        if (c < 0 || c == quote || c == '\n')
            break;
        if (c != '\\' || !SkipSplice())
            m_in.Skip(c == '\\' && m_in.Peek(1) >= 0 ? 2 : 1);
    }
    if (m_in.Peek() == quote)
        m_in.Skip();
    return {EToken::kOther, std::string(1, quote), line};
}

// Steps over a backslash-newline, counting its line.
bool CTokenizer::SkipSplice()
{
    if (m_in.Peek() != '\\')
        return false;
    const std::size_t length = m_in.Peek(1) == '\n' ? 2 : m_in.Peek(1) == '\r' && m_in.Peek(2) == '\n' ? 3 : 0;
    if (length == 0)
        return false;
    m_in.Skip(length);
    ++m_line;
    return true;
}

// The rest of a preprocessor line or a // comment, continued lines included.
void CTokenizer::SkipLine()
{
    for (;;) {
        SkipWhile([](int c) { return c != '\n' && c != '\\'; });
        const int c = m_in.Peek();
        if (c < 0 || c == '\n')
            return;
        if (!SkipSplice())
            m_in.Skip();
    }
}

void CTokenizer::SkipBlockComment()
{
    const std::uint64_t line = m_line;
    m_in.Skip(2);
    for (;;) {
        SkipWhile([this](int c) {
            m_line += c == '\n';
            return c != '*';
        });
        const int c = m_in.Peek();
        if (c < 0)
            break;
        if (c == '*' && m_in.Peek(1) == '/') {
            m_in.Skip(2);
            return;
        }
        m_line += c == '\n';
        m_in.Skip();
    }
    m_unclosedComment = line;
}

void CTokenizer::SkipSpace()
{
    bool lineStart = m_in.Offset() == 0;
    for (;;) {
        SkipWhile([this, &lineStart](int c) {
            if (c == '\n') {
                ++m_line;
                lineStart = true;
                return true;
            }
            return IsBlank(c);
        });
        const int c = m_in.Peek();
        if (c < 0)
            return;
        if (c == '\n' || IsBlank(c))
            continue; // read on past the bytes at hand
        if (c == '\\' && SkipSplice())
            continue; // a backslash-newline between tokens is no token
        if (c == '#' && lineStart)
            SkipLine(); // a preprocessor line, such as an added #include
        else if (c == '/' && m_in.Peek(1) == '/')
            SkipLine();
        else if (c == '/' && m_in.Peek(1) == '*')
            SkipBlockComment();
        else
            return;
    }
}
} // namespace TextTokens
