#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Reads converted text back, hand edits included, and checks it: that every
// TrackN array agrees with its TrackLengthN line and holds only values of its
// type. It understands the C that such a file is made of (comments,
// preprocessor lines, any spacing and line ends, integer literals in any
// base, a trailing comma) and skips every other declaration. Line numbers
// count from 1.
//
// The text is read as a stream, one declaration at a time, and no entry is
// kept: memory stays within a small multiple of the longest declaration.
// A declaration longer than kMaxDeclarationBytes stops the check.
class CConvertedText
{
public:
    // Far above the longest text the converter writes (about 89 MB, one array).
    static constexpr std::uint64_t kMaxDeclarationBytes = std::uint64_t{256} << 20;
    // Problems kept for listing, the first by line; the rest are only counted.
    static constexpr std::size_t kMaxListedProblems = 10000;

    struct CProblem
    {
        std::uint64_t m_line;
        std::string m_message;
    };
    // Fills buffer with up to size bytes and returns their number, 0 at the end.
    using FRead = std::function<std::size_t(char* buffer, std::size_t size)>;
    // One entry of a TrackN array (the first definition of each N), as read.
    struct CEntry
    {
        unsigned long m_array; // N
        std::uint64_t m_index; // from 0
        bool m_isNumber;       // signs and one integer literal
        long double m_value;   // when a number
        std::uint64_t m_begin; // byte offsets of its text, end excluded
        std::uint64_t m_end;
        std::uint64_t m_line;
    };
    using FEntry = std::function<void(const CEntry& entry)>;

    explicit CConvertedText(std::uint64_t maxDeclarationBytes = kMaxDeclarationBytes)
        : m_maxDeclarationBytes(maxDeclarationBytes)
    {}

    // Reads and checks a whole text. Returns false when a declaration runs
    // past the limit (kMaxDeclarationBytes unless told); the check stops there (see StopLine).
    bool Check(const FRead& read);
    bool Check(std::string_view text);
    // Hears every entry of the next checks, in the order of the text (for
    // playing a text or finding its entries). Unset: the entries are only checked.
    void SetEntryListener(FEntry listener) { m_onEntry = std::move(listener); }

    // The problems sorted by line, at most kMaxListedProblems of them.
    const std::vector<CProblem>& Problems() const { return m_problems; }
    // Every problem found, listed or not.
    std::uint64_t ProblemCount() const { return m_problemCount; }
    // The TrackN arrays read, repeated definitions included.
    std::uint64_t ArrayCount() const { return m_arrayCount; }
    // Where the declaration that ran past the limit begins.
    std::uint64_t StopLine() const { return m_stopLine; }

    // What one check finds.
    struct CVerdict
    {
        std::vector<CProblem> m_problems;
        std::uint64_t m_problemCount = 0;
        std::uint64_t m_arrayCount = 0;
        std::uint64_t m_stopLine = 0;
    };

private:
    bool Keep(CVerdict&& verdict);

    std::uint64_t m_maxDeclarationBytes;
    std::vector<CProblem> m_problems;
    std::uint64_t m_problemCount = 0;
    std::uint64_t m_arrayCount = 0;
    std::uint64_t m_stopLine = 0;
    FEntry m_onEntry;
};
