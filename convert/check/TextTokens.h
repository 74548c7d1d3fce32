#pragma once
// The tokens of converted text, for the checker (ConvertedText.cpp): the
// bytes of the text, read in place or through a buffer up to a limit, and
// the C tokens they make, with comments, preprocessor lines and line
// splices stepped over. Standard C++ only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "convert/check/ConvertedText.h"

namespace TextTokens
{
enum class EToken { kIdentifier, kNumber, kPunct, kOther, kEnd };

struct CToken
{
    EToken m_kind;
    std::string m_text; // for strings and characters only the opening quote
    std::uint64_t m_line;
    long double m_value = 0;   // for numbers
    bool m_valid = true;       // for numbers: a well-formed literal
    std::uint64_t m_begin = 0; // byte offsets of the token in the text
    std::uint64_t m_end = 0;
};

inline bool IsPunct(const CToken& token, char c)
{
    return token.m_kind == EToken::kPunct && token.m_text[0] == c;
}

// The bytes of the text through a buffer that is filled as it empties, or
// in place when the text is all in memory. It stops short of a limit, so
// that an endless input ends like any other; OverLimit tells then whether
// there was more.
class CByteSource
{
public:
    explicit CByteSource(const CConvertedText::FRead& read);
    explicit CByteSource(std::string_view text);

    // The byte k places ahead, or -1 at the end of the input or the limit.
    int Peek(std::size_t k = 0)
    {
        if (m_pos + k < m_end || Fill(k))
            return static_cast<unsigned char>(m_data[m_pos + k]);
        return -1;
    }
    // Steps over n bytes that Peek has shown.
    void Skip(std::size_t n = 1) { m_pos += n; }
    // The bytes that Peek shows now without reading on: Ready() of them
    // from Next().
    const char* Next() const { return m_data + m_pos; }
    std::size_t Ready() const { return m_end - m_pos; }
    std::uint64_t Offset() const { return m_base + m_pos; }
    void SetLimit(std::uint64_t limit)
    {
        m_limit = limit;
        m_end = VisibleEnd();
    }
    bool OverLimit() const { return m_overLimit; }

private:
    static constexpr std::size_t kBufferSize = 65536;

    bool Fill(std::size_t k);
    std::size_t VisibleEnd() const
    {
        const std::uint64_t room = m_limit > m_base ? m_limit - m_base : 0;
        return static_cast<std::size_t>(room < m_filled ? room : m_filled);
    }

    const CConvertedText::FRead* m_read = nullptr; // null: the text is all at m_data
    std::unique_ptr<char[]> m_storage;
    const char* m_data;
    std::size_t m_pos = 0;    // the next byte
    std::size_t m_filled = 0; // bytes at m_data
    std::size_t m_end = 0;    // bytes at m_data before the limit
    std::uint64_t m_base = 0; // the offset of m_data's first byte
    std::uint64_t m_limit = 0;
    bool m_ended = false;
    bool m_overLimit = false;
};

class CTokenizer
{
public:
    explicit CTokenizer(CByteSource& source) : m_in(source) {}

    CToken Next();
    // Where the next token is a number literal followed, past blanks and
    // line ends only, by a comma, both among the bytes at hand: steps over
    // the two and tells them, as two calls of Next would. Otherwise steps
    // over white space and comments only and returns false.
    bool NextEntry(CToken& number, std::uint64_t& commaLine);
    // Steps over such entries and their commas as long as each is a
    // well-formed literal from low to high, and returns their number.
    std::uint64_t SkipEntriesWithin(long double low, long double high);
    std::uint64_t Line() const { return m_line; }
    // The line of a /* comment that the text ends inside.
    std::optional<std::uint64_t> UnclosedComment() const { return m_unclosedComment; }

private:
    // Whether a literal (the first `end` bytes at hand) and, after blanks
    // and `lines` line ends, a comma (at `comma`) are at hand.
    bool EntryAtHand(std::size_t& end, std::size_t& comma, std::uint64_t& lines) const;
    CToken Read();
    template <class FMore>
    std::size_t SkipWhile(FMore more);
    std::string Word(bool dots);
    CToken Quoted(char quote);
    bool SkipSplice();
    void SkipLine();
    void SkipBlockComment();
    void SkipSpace();

    CByteSource& m_in;
    std::uint64_t m_line = 1;
    std::optional<std::uint64_t> m_unclosedComment;
};
} // namespace TextTokens
