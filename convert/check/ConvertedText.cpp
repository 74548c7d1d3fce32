#include "convert/check/ConvertedText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>

namespace
{
enum class EToken { Identifier, Number, Punct, Other, End };

struct SToken
{
    EToken m_kind;
    std::string m_text;
    int m_line;
    long double m_value = 0; // for numbers
    bool m_valid = true;     // for numbers: a well-formed literal
};

bool IsIdentStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Value of a C integer literal with an optional u/l suffix.
bool ParseInteger(const std::string& literal, long double& value)
{
    std::size_t i = 0;
    int base = 10;
    if (literal.size() > 1 && literal[0] == '0' && (literal[1] == 'x' || literal[1] == 'X'))
        base = 16, i = 2;
    else if (literal.size() > 1 && literal[0] == '0' && (literal[1] == 'b' || literal[1] == 'B'))
        base = 2, i = 2;
    else if (literal.size() > 1 && literal[0] == '0')
        base = 8, i = 1;
    value = 0;
    const std::size_t digitsStart = i;
    for (; i < literal.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(literal[i])));
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f' && base == 16)
            digit = c - 'a' + 10;
        else
            break;
        if (digit >= base)
            return false;
        value = value * base + digit;
    }
    if (i == digitsStart && base != 8)
        return false;
    std::string suffix;
    for (; i < literal.size(); ++i)
        suffix += static_cast<char>(std::tolower(static_cast<unsigned char>(literal[i])));
    static const char* const suffixes[] = {"", "u", "l", "ul", "lu", "ll", "ull", "llu"};
    return std::find(std::begin(suffixes), std::end(suffixes), suffix) != std::end(suffixes);
}

class CTokenizer
{
public:
    CTokenizer(const std::string& text, std::vector<CConvertedText::SProblem>& problems)
        : m_text(text), m_problems(problems)
    {}

    SToken Next()
    {
        SkipSpace();
        if (m_pos >= m_text.size())
            return {EToken::End, "", m_line};
        const char c = m_text[m_pos];
        const int line = m_line;
        if (IsIdentStart(c)) {
            const std::size_t start = m_pos;
            while (m_pos < m_text.size() && IsIdentChar(m_text[m_pos]))
                ++m_pos;
            return {EToken::Identifier, m_text.substr(start, m_pos - start), line};
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            const std::size_t start = m_pos;
            while (m_pos < m_text.size() && (IsIdentChar(m_text[m_pos]) || m_text[m_pos] == '.'))
                ++m_pos;
            SToken token{EToken::Number, m_text.substr(start, m_pos - start), line};
            token.m_valid = ParseInteger(token.m_text, token.m_value);
            return token;
        }
        if (c == '\'' || c == '"') {
            const std::size_t start = m_pos++;
            while (m_pos < m_text.size() && m_text[m_pos] != c && m_text[m_pos] != '\n')
                m_pos += m_text[m_pos] == '\\' ? 2 : 1;
            m_pos = std::min(m_pos + 1, m_text.size());
            return {EToken::Other, m_text.substr(start, m_pos - start), line};
        }
        ++m_pos;
        return {EToken::Punct, std::string(1, c), line};
    }

private:
    void SkipSpace()
    {
        bool lineStart = m_pos == 0;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == '\n') {
                ++m_line;
                ++m_pos;
                lineStart = true;
            } else if (std::isspace(static_cast<unsigned char>(c)) || c == '\0')
                ++m_pos;
            else if (c == '#' && lineStart) {
                // A preprocessor line, such as an added #include; continued lines included.
                while (m_pos < m_text.size() && m_text[m_pos] != '\n') {
                    if (m_text[m_pos] == '\\' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\n')
                        ++m_line, ++m_pos;
                    else if (m_text[m_pos] == '\\' && m_text.compare(m_pos, 3, "\\\r\n") == 0)
                        ++m_line, m_pos += 2;
                    ++m_pos;
                }
            } else if (m_text.compare(m_pos, 2, "//") == 0) {
                while (m_pos < m_text.size() && m_text[m_pos] != '\n')
                    ++m_pos;
            } else if (m_text.compare(m_pos, 2, "/*") == 0) {
                const int line = m_line;
                const std::size_t end = m_text.find("*/", m_pos + 2);
                const std::size_t stop = end == std::string::npos ? m_text.size() : end + 2;
                m_line += static_cast<int>(std::count(m_text.begin() + static_cast<std::ptrdiff_t>(m_pos),
                                                      m_text.begin() + static_cast<std::ptrdiff_t>(stop), '\n'));
                m_pos = stop;
                if (end == std::string::npos)
                    m_problems.push_back({line, "comment is not closed"});
            } else
                return;
        }
    }

    const std::string& m_text;
    std::vector<CConvertedText::SProblem>& m_problems;
    std::size_t m_pos = 0;
    int m_line = 1;
};

std::optional<unsigned long> NumberAfter(const std::string& name, const std::string& prefix)
{
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::string digits = name.substr(prefix.size());
    if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoul(digits);
}

struct SRange
{
    long double m_min, m_max;
};

// The values that every C implementation's type holds.
std::optional<SRange> RangeOf(const std::string& type)
{
    static const std::map<std::string, SRange> ranges = {
        {"char", {0, 127}},
        {"signed char", {-128, 127}},
        {"int8_t", {-128, 127}},
        {"unsigned char", {0, 255}},
        {"uint8_t", {0, 255}},
        {"short", {-32767, 32767}},
        {"signed short", {-32767, 32767}},
        {"short int", {-32767, 32767}},
        {"int16_t", {-32768, 32767}},
        {"unsigned short", {0, 65535}},
        {"unsigned short int", {0, 65535}},
        {"uint16_t", {0, 65535}},
        {"int", {-32767, 32767}},
        {"signed", {-32767, 32767}},
        {"signed int", {-32767, 32767}},
        {"unsigned", {0, 65535}},
        {"unsigned int", {0, 65535}},
        {"long", {-2147483647.0L, 2147483647.0L}},
        {"int32_t", {-2147483648.0L, 2147483647.0L}},
        {"unsigned long", {0, 4294967295.0L}},
        {"uint32_t", {0, 4294967295.0L}},
    };
    const auto it = ranges.find(type);
    if (it == ranges.end())
        return std::nullopt;
    return it->second;
}

std::string ValueText(long double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0Lf", v);
    return buffer;
}
} // namespace

void CConvertedText::Parse(const std::string& text)
{
    m_arrays.clear();
    m_lengths.clear();
    m_problems.clear();
    CTokenizer tokenizer(text, m_problems);

    // One top-level declaration at a time, up to its ';'.
    std::vector<SToken> decl;
    int depth = 0;
    auto finish = [&] {
        // The declared name is the identifier just before the first '['.
        std::size_t bracket = 0;
        while (bracket < decl.size() && !(decl[bracket].m_kind == EToken::Punct && decl[bracket].m_text == "["))
            ++bracket;
        std::size_t nameIndex = bracket;
        if (bracket == decl.size()) {
            // "const int TrackLength0 = 4;" has no brackets: the name stands before '='.
            nameIndex = 0;
            while (nameIndex < decl.size() && decl[nameIndex].m_text != "=")
                ++nameIndex;
        }
        if (nameIndex == 0 || decl[nameIndex - 1].m_kind != EToken::Identifier)
            return;
        const SToken& name = decl[nameIndex - 1];
        std::size_t eq = nameIndex;
        while (eq < decl.size() && decl[eq].m_text != "=")
            ++eq;
        if (eq == decl.size())
            return; // a declaration without initializer is not one of ours

        // The values after '=': a braced list or a single value.
        // A trailing comma is allowed; an empty item elsewhere is not C.
        std::vector<std::vector<SToken>> items;
        std::vector<int> itemLines; // the line of the ',' or '}' that ends each item
        const bool braced = eq + 1 < decl.size() && decl[eq + 1].m_text == "{";
        std::size_t i = eq + (braced ? 2 : 1);
        std::vector<SToken> item;
        int inner = 0;
        bool closed = !braced;
        for (; i < decl.size(); ++i) {
            const SToken& t = decl[i];
            if (braced && inner == 0 && t.m_text == "}") {
                closed = true;
                break;
            }
            if (t.m_text == "{" || t.m_text == "(")
                ++inner;
            if (t.m_text == "}" || t.m_text == ")")
                --inner;
            if (inner == 0 && t.m_text == ",") {
                items.push_back(item);
                itemLines.push_back(t.m_line);
                item.clear();
            } else
                item.push_back(t);
        }
        if (!item.empty()) {
            items.push_back(item);
            itemLines.push_back(item.back().m_line);
        }

        auto toEntry = [](const std::vector<SToken>& tokens, int fallbackLine) {
            SEntry entry{false, 0, tokens.empty() ? fallbackLine : tokens.front().m_line};
            std::size_t k = 0;
            bool negative = false;
            while (k < tokens.size() && (tokens[k].m_text == "-" || tokens[k].m_text == "+"))
                negative ^= tokens[k++].m_text == "-";
            if (k + 1 == tokens.size() && tokens[k].m_kind == EToken::Number && tokens[k].m_valid) {
                entry.m_isNumber = true;
                entry.m_value = negative ? -tokens[k].m_value : tokens[k].m_value;
            }
            return entry;
        };

        if (const auto number = NumberAfter(name.m_text, "TrackLength")) {
            SLength length{*number, name.m_line, false, 0};
            if (items.size() == 1 && closed && !items[0].empty()) {
                const SEntry value = toEntry(items[0], name.m_line);
                length.m_isNumber = value.m_isNumber;
                length.m_value = value.m_value;
            }
            m_lengths.push_back(length);
        } else if (const auto trackNumber = NumberAfter(name.m_text, "Track")) {
            SArray array{*trackNumber, {}, name.m_line, {}};
            for (std::size_t k = 0; k + 1 < nameIndex; ++k) {
                const std::string& word = decl[k].m_text;
                if (decl[k].m_kind != EToken::Identifier || word == "const" || word == "static" || word == "volatile" ||
                    word == "extern")
                    continue;
                array.m_type += (array.m_type.empty() ? "" : " ") + word;
            }
            if (!braced || !closed)
                m_problems.push_back({name.m_line, name.m_text + " has no closed {...} list of entries"});
            for (std::size_t k = 0; k < items.size(); ++k) {
                if (items[k].empty()) {
                    m_problems.push_back({itemLines[k], "an entry of " + name.m_text + " is missing before a comma"});
                    continue;
                }
                array.m_entries.push_back(toEntry(items[k], name.m_line));
            }
            m_arrays.push_back(std::move(array));
        }
    };

    for (SToken t = tokenizer.Next(); t.m_kind != EToken::End; t = tokenizer.Next()) {
        if (t.m_text == "{")
            ++depth;
        else if (t.m_text == "}")
            depth = std::max(0, depth - 1);
        if (depth == 0 && t.m_text == ";") {
            finish();
            decl.clear();
        } else
            decl.push_back(t);
    }
    if (!decl.empty()) {
        const int line = decl.front().m_line;
        const std::size_t before = m_arrays.size() + m_lengths.size();
        finish();
        if (m_arrays.size() + m_lengths.size() > before || depth > 0)
            m_problems.push_back({line, "declaration is not closed with ';'"});
    }
}

std::vector<CConvertedText::SProblem> CheckConvertedText(const CConvertedText& text)
{
    std::vector<CConvertedText::SProblem> problems = text.SyntaxProblems();
    std::map<unsigned long, const CConvertedText::SArray*> arrays;
    std::map<unsigned long, const CConvertedText::SLength*> lengths;

    for (const auto& a : text.Arrays()) {
        const std::string name = "Track" + std::to_string(a.m_number);
        const auto [it, isNew] = arrays.emplace(a.m_number, &a);
        if (!isNew) {
            problems.push_back(
                {a.m_line, name + " is defined again (first on line " + std::to_string(it->second->m_line) + ")"});
            continue;
        }
        const auto range = RangeOf(a.m_type);
        if (!range)
            problems.push_back({a.m_line, name + " has entries of type '" + a.m_type + "', whose range is not known"});
        for (std::size_t i = 0; i < a.m_entries.size(); ++i) {
            const auto& e = a.m_entries[i];
            const std::string which = "entry " + std::to_string(i + 1) + " of " + name;
            if (!e.m_isNumber)
                problems.push_back({e.m_line, which + " is not a number"});
            else if (range && (e.m_value < range->m_min || e.m_value > range->m_max))
                problems.push_back({e.m_line, which + " is " + ValueText(e.m_value) + ", which " + a.m_type +
                                                  " does not hold (" + ValueText(range->m_min) + " to " +
                                                  ValueText(range->m_max) + " on every compiler)"});
        }
    }
    for (const auto& l : text.Lengths()) {
        const std::string name = "TrackLength" + std::to_string(l.m_number);
        const auto [it, isNew] = lengths.emplace(l.m_number, &l);
        if (!isNew)
            problems.push_back(
                {l.m_line, name + " is defined again (first on line " + std::to_string(it->second->m_line) + ")"});
        else if (!l.m_isNumber)
            problems.push_back({l.m_line, name + " does not hold a single number"});
    }
    for (const auto& [number, a] : arrays) {
        const std::string name = "Track" + std::to_string(number);
        const auto it = lengths.find(number);
        if (it == lengths.end()) {
            problems.push_back({a->m_line, name + " has no length line TrackLength" + std::to_string(number)});
            continue;
        }
        const auto& l = *it->second;
        if (l.m_isNumber && l.m_value != static_cast<long double>(a->m_entries.size()))
            problems.push_back({l.m_line, "TrackLength" + std::to_string(number) + " says " + ValueText(l.m_value) +
                                              ", but " + name + " (line " + std::to_string(a->m_line) + ") has " +
                                              std::to_string(a->m_entries.size()) + " entries"});
    }
    for (const auto& [number, l] : lengths)
        if (!arrays.count(number))
            problems.push_back(
                {l->m_line, "TrackLength" + std::to_string(number) + " has no array Track" + std::to_string(number)});
    std::stable_sort(problems.begin(), problems.end(),
                     [](const auto& a, const auto& b) { return a.m_line < b.m_line; });
    return problems;
}
