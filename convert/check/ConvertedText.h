#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Reads converted text back, hand edits included: the TrackN arrays with
// their entries and the TrackLengthN lines. It understands the C that such a
// file is made of (comments, preprocessor lines, any spacing and line ends,
// integer literals in any base, a trailing comma) and skips every other
// declaration. Line numbers count from 1.
class CConvertedText
{
public:
    struct SEntry
    {
        bool m_isNumber;     // false: something other than an integer literal
        long double m_value; // exact for every 64-bit literal; the sign applied
        int m_line;
    };
    struct SArray
    {
        unsigned long m_number;
        std::string m_type; // the entry type, e.g. "char" or "unsigned char"
        int m_line;         // the line of the array's name
        std::vector<SEntry> m_entries;
    };
    struct SLength
    {
        unsigned long m_number;
        int m_line;
        bool m_isNumber;
        long double m_value;
    };
    struct SProblem
    {
        int m_line;
        std::string m_message;
    };

    void Parse(const std::string& text);

    const std::vector<SArray>& Arrays() const { return m_arrays; }
    const std::vector<SLength>& Lengths() const { return m_lengths; }
    // Text that is not C of the expected form.
    const std::vector<SProblem>& SyntaxProblems() const { return m_problems; }

private:
    std::vector<SArray> m_arrays;
    std::vector<SLength> m_lengths;
    std::vector<SProblem> m_problems;
};

// Checks that every array agrees with its length line and holds only values
// of its type. Returns the problems sorted by line; none when all agree.
std::vector<CConvertedText::SProblem> CheckConvertedText(const CConvertedText& text);
