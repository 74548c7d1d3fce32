#include "convert/check/ConvertedText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <tuple>

#include "convert/check/TextTokens.h"

namespace
{
using TextTokens::CByteSource;
using TextTokens::CToken;
using TextTokens::CTokenizer;
using TextTokens::EToken;
using TextTokens::IsPunct;

std::optional<unsigned long> NumberAfter(const std::string& name, const std::string& prefix)
{
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::string digits = name.substr(prefix.size());
    if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoul(digits);
}

struct CRange
{
    long double m_min, m_max;
};

// The values that every C implementation's type holds.
std::optional<CRange> RangeOf(const std::string& type)
{
    static const std::map<std::string, CRange> ranges = {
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

void AppendValueText(std::string& out, long double v)
{
    // A whole number that long long holds prints as %.0Lf would print it
    // (zero aside, which may be -0).
    constexpr long double kLongLongEnd = 9223372036854775807.0L;
    char buffer[64];
    if (v != 0 && v > -kLongLongEnd && v < kLongLongEnd && static_cast<long double>(static_cast<long long>(v)) == v) {
        out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(v)).ptr);
        return;
    }
    std::snprintf(buffer, sizeof buffer, "%.0Lf", v);
    out += buffer;
}
std::string ValueText(long double v)
{
    std::string text;
    AppendValueText(text, v);
    return text;
}
// The problems found, ordered as they are listed: by line, and on one line
// syntax first, then the arrays, the lengths, and what the two lines of one
// array say of each other. Only the first kMaxListedProblems are kept.
class CProblemList
{
public:
    enum class EGroup { kSyntax, kArray, kLength, kArrayAndLength, kLengthAlone };
    struct CKey
    {
        std::uint64_t m_line;
        EGroup m_group;
        std::uint64_t m_order; // syntax: by declaration; otherwise as found
        std::uint64_t m_sub;   // syntax: within one declaration
        bool operator<(const CKey& o) const
        {
            return std::tie(m_line, m_group, m_order, m_sub) < std::tie(o.m_line, o.m_group, o.m_order, o.m_sub);
        }
    };

    void Add(const CKey& key, std::string message)
    {
        ++m_found;
        if (m_kept.size() < CConvertedText::kMaxListedProblems) {
            // A damaged text has a problem in entry after entry: room for
            // many at once rather than a copy at every doubling from one.
            if (m_kept.size() == m_kept.capacity())
                m_kept.reserve(std::min(std::max<std::size_t>(2 * m_kept.size(), 64),
                                        std::size_t{CConvertedText::kMaxListedProblems}));
            m_kept.push_back({key, std::move(message)});
            return;
        }
        // Full: from here on a heap, the last by key on top, which gives
        // way to an earlier problem.
        if (!m_isHeap)
            std::make_heap(m_kept.begin(), m_kept.end(), Earlier);
        m_isHeap = true;
        if (!(key < m_kept.front().m_key))
            return;
        std::pop_heap(m_kept.begin(), m_kept.end(), Earlier);
        m_kept.back() = {key, std::move(message)};
        std::push_heap(m_kept.begin(), m_kept.end(), Earlier);
    }
    void Take(CProblemList&& other)
    {
        const std::uint64_t dropped = other.m_found - other.m_kept.size();
        if (!m_isHeap && m_kept.size() + other.m_kept.size() <= CConvertedText::kMaxListedProblems) {
            // All of them kept, in their order, as Add would keep them.
            m_found += other.m_kept.size();
            if (m_kept.empty())
                m_kept.swap(other.m_kept);
            else
                m_kept.insert(m_kept.end(), std::make_move_iterator(other.m_kept.begin()),
                              std::make_move_iterator(other.m_kept.end()));
        } else
            for (auto& e : other.m_kept)
                Add(e.m_key, std::move(e.m_message));
        m_found += dropped;
        other = CProblemList{};
    }
    std::uint64_t Found() const { return m_found; }
    std::vector<CConvertedText::CProblem> Sorted()
    {
        // Mostly found in order already; no two keys are the same.
        if (!std::is_sorted(m_kept.begin(), m_kept.end(), Earlier))
            std::sort(m_kept.begin(), m_kept.end(), Earlier);
        std::vector<CConvertedText::CProblem> sorted;
        sorted.reserve(m_kept.size());
        for (auto& e : m_kept)
            sorted.push_back({e.m_key.m_line, std::move(e.m_message)});
        return sorted;
    }

private:
    struct CEntry
    {
        CKey m_key;
        std::string m_message;
    };
    static bool Earlier(const CEntry& a, const CEntry& b) { return a.m_key < b.m_key; }

    std::vector<CEntry> m_kept; // the first found, or once full the first by key
    bool m_isHeap = false;
    std::uint64_t m_found = 0;
};

// One value between commas: signs and one integer literal make a number.
class CValueItem
{
public:
    void Add(const CToken& token)
    {
        if (m_tokens++ == 0)
            m_line = token.m_line, m_begin = token.m_begin;
        m_end = token.m_end;
        if (m_phase == EPhase::kSigns && (IsPunct(token, '-') || IsPunct(token, '+')))
            m_negative ^= IsPunct(token, '-');
        else if (m_phase == EPhase::kSigns && token.m_kind == EToken::kNumber && token.m_valid) {
            m_phase = EPhase::kNumber;
            m_value = token.m_value;
        } else
            m_phase = EPhase::kOther;
    }
    bool Empty() const { return m_tokens == 0; }
    bool IsNumber() const { return m_phase == EPhase::kNumber; }
    long double Value() const { return m_negative ? -m_value : m_value; }
    std::uint64_t Line() const { return m_line; }
    std::uint64_t Begin() const { return m_begin; }
    std::uint64_t End() const { return m_end; }

private:
    enum class EPhase { kSigns, kNumber, kOther };
    EPhase m_phase = EPhase::kSigns;
    std::uint64_t m_tokens = 0;
    bool m_negative = false;
    long double m_value = 0;
    std::uint64_t m_line = 0;
    std::uint64_t m_begin = 0;
    std::uint64_t m_end = 0;
};

struct CArrayFound
{
    std::uint64_t m_line;
    std::uint64_t m_entries;
};
struct CLengthFound
{
    std::uint64_t m_line;
    bool m_isNumber;
    long double m_value;
};

// A loop line (--loop): the entries [start, end) that repeat.
struct CLoopFound
{
    std::uint64_t m_line;
    bool m_isPair; // two numbers
    long double m_start;
    long double m_end;
};

// What the declarations read so far hold.
struct CFindings
{
    // By prefix (--prefix, empty for none) and number.
    std::map<std::pair<std::string, unsigned long>, CArrayFound> m_arrays; // the first definition of each
    std::map<std::pair<std::string, unsigned long>, CLengthFound> m_lengths;
    std::map<std::pair<std::string, unsigned long>, CLoopFound> m_loops; // --loop
    std::uint64_t m_arrayCount = 0;
    CProblemList m_problems;
    std::uint64_t m_problemOrder = 0; // problems in the order found
    const CConvertedText::FEntry* m_onEntry = nullptr;
};

// One top-level declaration, read token by token up to its ';'. The declared
// name is the identifier just before the first '[', or before the first '='
// when the declaration has no '['; the values follow the next '=': a braced
// list or a single value. A trailing comma is allowed; an empty item
// elsewhere is not C.
//
// Until a '[' comes, the name before the '=' holds: its values are read as
// they come, and what they found is dropped if a '[' names another.
class CDeclaration
{
public:
    CDeclaration(CFindings& findings, std::uint64_t ordinal) : m_found(findings), m_ordinal(ordinal) {}

    void Add(const CToken& token);
    // Whether Add would take a number and a comma as one entry of the
    // values: after the '[' and the values' start, outside inner braces.
    bool AwaitsEntry() const { return m_sawBracket && m_named.m_phase == EPhase::kValues && m_named.m_inner == 0; }
    // A number and the comma after it, where AwaitsEntry: as Add of each.
    void AddEntry(const CToken& number, std::uint64_t commaLine);
    // Whether AddEntry takes any well-formed literal from low to high as
    // a count only (where AwaitsEntry), and of how many such entries.
    bool CountsEntriesWithin(long double& low, long double& high) const;
    void AddCountedEntries(std::uint64_t count)
    {
        m_tokens += 2 * count;
        m_named.m_items += count;
        m_named.m_entries += count;
    }
    // The declaration ends. Returns whether it was an array or a length line.
    bool Finish();
    bool Empty() const { return m_tokens == 0; }
    std::uint64_t FirstLine() const { return m_firstLine; }
    // The key of a syntax problem of this declaration; sub orders those of one line.
    CProblemList::CKey SyntaxKey(std::uint64_t line, std::uint64_t sub) const
    {
        return {line, CProblemList::EGroup::kSyntax, 2 * m_ordinal + 1, sub};
    }

private:
    static constexpr std::size_t kMaxTypeLength = 1024;
    enum class EPhase { kNoName, kAfterName, kValuesStart, kValues, kValuesDone };
    enum class EKind { kArray, kLength, kLoop };
    // What the name and its values found.
    struct CNamed
    {
        EPhase m_phase = EPhase::kNoName;
        EKind m_kind = EKind::kArray;
        unsigned long m_number = 0;
        std::string m_prefix; // what stands before "Track"
        std::string m_name;
        std::string m_type;
        std::uint64_t m_line = 0;
        bool m_repeated = false;       // an array defined before: its entries are not checked
        std::optional<CRange> m_range; // of the array's entries
        std::string m_entryOf;         // with a range: " of TrackN"
        std::string m_outOfRange;      // and the end of a message on an entry outside it
        bool m_braced = false;
        bool m_closed = true;
        int m_inner = 0; // braces and parentheses open inside the values
        std::uint64_t m_items = 0;
        CValueItem m_item;
        CValueItem m_firstItem;
        CValueItem m_secondItem;
        std::uint64_t m_entries = 0;
        std::uint64_t m_missing = 0; // empty items so far
        CProblemList m_problems;
    };

    void AddTypeWord(const std::string& word)
    {
        // No type takes more than a few words: the rest of a long run of
        // words is shown as "..." only.
        if (m_type.size() > kMaxTypeLength)
            return;
        m_type += (m_type.empty() ? "" : " ") + word;
        if (m_type.size() > kMaxTypeLength)
            m_type.replace(kMaxTypeLength, std::string::npos, "...");
    }
    void TakeName();
    void StartValues();
    void AddValueToken(const CToken& token);
    void EndItem(std::uint64_t commaLine);
    void CheckEntry(const CValueItem& entry);
    void AddProblem(std::uint64_t line, CProblemList::EGroup group, std::string message)
    {
        m_named.m_problems.Add({line, group, m_found.m_problemOrder++, 0}, std::move(message));
    }
    void FinishArray();
    void FinishLength();
    void FinishLoop();

    CFindings& m_found;
    const std::uint64_t m_ordinal;
    std::uint64_t m_tokens = 0;
    std::uint64_t m_firstLine = 0;
    bool m_sawBracket = false;
    bool m_sawEquals = false;
    std::optional<CToken> m_last; // the token before, until a '[' fixes the name
    std::string m_type;           // the words before m_last, qualifiers left out
    CNamed m_named;
};

void CDeclaration::Add(const CToken& token)
{
    if (m_tokens++ == 0)
        m_firstLine = token.m_line;
    if (!m_sawBracket && IsPunct(token, '[')) {
        m_sawBracket = true;
        TakeName();
        m_last.reset();
        m_type.clear();
        return;
    }
    if (!m_sawBracket && !m_sawEquals && IsPunct(token, '=')) {
        m_sawEquals = true;
        TakeName();
        if (m_named.m_phase == EPhase::kAfterName)
            StartValues();
    } else if (m_named.m_phase == EPhase::kAfterName && IsPunct(token, '='))
        StartValues();
    else if (m_named.m_phase == EPhase::kValuesStart) {
        m_named.m_phase = EPhase::kValues;
        m_named.m_braced = IsPunct(token, '{');
        m_named.m_closed = !m_named.m_braced;
        if (!m_named.m_braced)
            AddValueToken(token);
    } else if (m_named.m_phase == EPhase::kValues)
        AddValueToken(token);

    if (m_sawBracket)
        return;
    if (m_last && m_last->m_kind == EToken::kIdentifier) {
        const std::string& word = m_last->m_text;
        if (word != "const" && word != "static" && word != "volatile" && word != "extern")
            AddTypeWord(word);
    }
    m_last = token;
}

// The token before the first '[', or before the first '=' until a '[' comes,
// names what is declared.
void CDeclaration::TakeName()
{
    m_named = CNamed{};
    if (!m_last || m_last->m_kind != EToken::kIdentifier)
        return;
    // PREFIXTrackLengthN or PREFIXTrackN, the prefix empty or any start of
    // a name.
    const std::string& word = m_last->m_text;
    const std::size_t digits = word.find_last_not_of("0123456789") + 1;
    const auto endsWith = [&](const std::string& tail) {
        return digits >= tail.size() && word.compare(digits - tail.size(), tail.size(), tail) == 0;
    };
    const std::string tail = endsWith("TrackLength") ? "TrackLength"
                             : endsWith("TrackLoop") ? "TrackLoop"
                             : endsWith("Track")     ? "Track"
                                                     : "";
    if (tail.empty())
        return;
    const std::string prefix = word.substr(0, digits - tail.size());
    const auto number = NumberAfter(word.substr(prefix.size()), tail);
    if (!number)
        return;
    m_named.m_kind = tail == "Track" ? EKind::kArray : tail == "TrackLoop" ? EKind::kLoop : EKind::kLength;
    m_named.m_number = *number;
    m_named.m_prefix = prefix;
    m_named.m_name = m_last->m_text;
    m_named.m_line = m_last->m_line;
    m_named.m_type = m_type;
    m_named.m_phase = EPhase::kAfterName;
}

// The '=': from here on the declaration is an array or a length line.
void CDeclaration::StartValues()
{
    CNamed& n = m_named;
    n.m_phase = EPhase::kValuesStart;
    if (n.m_kind != EKind::kArray)
        return;
    const std::string name = n.m_prefix + "Track" + std::to_string(n.m_number);
    if (const auto it = m_found.m_arrays.find({n.m_prefix, n.m_number}); it != m_found.m_arrays.end()) {
        n.m_repeated = true;
        AddProblem(n.m_line, CProblemList::EGroup::kArray,
                   name + " is defined again (first on line " + std::to_string(it->second.m_line) + ")");
        return;
    }
    n.m_range = RangeOf(n.m_type);
    if (!n.m_range) {
        AddProblem(n.m_line, CProblemList::EGroup::kArray,
                   name + " has entries of type '" + n.m_type + "', whose range is not known");
        return;
    }
    n.m_entryOf = " of " + name;
    n.m_outOfRange = ", which " + n.m_type + " does not hold (" + ValueText(n.m_range->m_min) + " to " +
                     ValueText(n.m_range->m_max) + " on every compiler)";
}

void CDeclaration::AddValueToken(const CToken& token)
{
    CNamed& n = m_named;
    if (n.m_braced && n.m_inner == 0 && IsPunct(token, '}')) {
        n.m_closed = true;
        n.m_phase = EPhase::kValuesDone;
        return;
    }
    if (IsPunct(token, '{') || IsPunct(token, '('))
        ++n.m_inner;
    if (IsPunct(token, '}') || IsPunct(token, ')'))
        --n.m_inner;
    if (n.m_inner == 0 && IsPunct(token, ','))
        EndItem(token.m_line);
    else
        n.m_item.Add(token);
}

// An item ends at a comma on commaLine, or the list ends after a non-empty item.
void CDeclaration::EndItem(std::uint64_t commaLine)
{
    CNamed& n = m_named;
    if (n.m_items == 1)
        n.m_secondItem = n.m_item;
    if (n.m_items++ == 0)
        n.m_firstItem = n.m_item;
    if (n.m_kind == EKind::kArray) {
        if (n.m_item.Empty())
            n.m_problems.Add(SyntaxKey(commaLine, 1 + n.m_missing++),
                             "an entry of " + n.m_name + " is missing before a comma");
        else {
            ++n.m_entries;
            if (!n.m_repeated) {
                CheckEntry(n.m_item);
                if (m_found.m_onEntry != nullptr)
                    (*m_found.m_onEntry)({n.m_number, n.m_entries - 1, n.m_item.IsNumber(), n.m_item.Value(),
                                          n.m_item.Begin(), n.m_item.End(), n.m_item.Line()});
            }
        }
    }
    n.m_item = CValueItem{};
}

// Most entries: a well-formed literal in its type's range, after the first
// two (those a length or loop line is read from), of an array seen first
// here, with no listener.
bool CDeclaration::CountsEntriesWithin(long double& low, long double& high) const
{
    const CNamed& n = m_named;
    if (n.m_items < 2 || !n.m_item.Empty() || n.m_kind != EKind::kArray || n.m_repeated || m_found.m_onEntry != nullptr)
        return false;
    low = n.m_range ? n.m_range->m_min : -std::numeric_limits<long double>::infinity();
    high = n.m_range ? n.m_range->m_max : std::numeric_limits<long double>::infinity();
    return true;
}

void CDeclaration::AddEntry(const CToken& number, std::uint64_t commaLine)
{
    long double low = 0;
    long double high = 0;
    if (number.m_valid && CountsEntriesWithin(low, high) && number.m_value >= low && number.m_value <= high) {
        AddCountedEntries(1);
        return;
    }
    m_tokens += 2;
    m_named.m_item.Add(number);
    EndItem(commaLine);
}

void CDeclaration::CheckEntry(const CValueItem& entry)
{
    const CNamed& n = m_named;
    const bool inRange =
        entry.IsNumber() && (!n.m_range || (entry.Value() >= n.m_range->m_min && entry.Value() <= n.m_range->m_max));
    if (inRange)
        return;
    std::string message;
    message.reserve(64 + n.m_entryOf.size() + n.m_outOfRange.size());
    message += "entry ";
    char number[24];
    message.append(number, std::to_chars(number, number + sizeof number, n.m_entries).ptr);
    if (n.m_range)
        message += n.m_entryOf;
    else
        message += " of " + n.m_prefix + "Track" + std::to_string(n.m_number);
    if (!entry.IsNumber())
        message += " is not a number";
    else {
        message += " is ";
        AppendValueText(message, entry.Value());
        message += n.m_outOfRange;
    }
    AddProblem(entry.Line(), CProblemList::EGroup::kArray, std::move(message));
}

bool CDeclaration::Finish()
{
    CNamed& n = m_named;
    if (n.m_phase != EPhase::kValuesStart && n.m_phase != EPhase::kValues && n.m_phase != EPhase::kValuesDone)
        return false; // a declaration without initializer is not one of ours
    if (!n.m_item.Empty())
        EndItem(n.m_item.Line());
    if (n.m_kind == EKind::kArray)
        FinishArray();
    else if (n.m_kind == EKind::kLoop)
        FinishLoop();
    else
        FinishLength();
    m_found.m_problems.Take(std::move(n.m_problems));
    return true;
}

void CDeclaration::FinishArray()
{
    CNamed& n = m_named;
    ++m_found.m_arrayCount;
    if (!n.m_braced || !n.m_closed)
        n.m_problems.Add(SyntaxKey(n.m_line, 0), n.m_name + " has no closed {...} list of entries");
    if (!n.m_repeated)
        m_found.m_arrays.emplace(std::make_pair(n.m_prefix, n.m_number), CArrayFound{n.m_line, n.m_entries});
}

void CDeclaration::FinishLength()
{
    CNamed& n = m_named;
    CLengthFound length{n.m_line, false, 0};
    if (n.m_items == 1 && n.m_closed && !n.m_firstItem.Empty()) {
        length.m_isNumber = n.m_firstItem.IsNumber();
        length.m_value = n.m_firstItem.IsNumber() ? n.m_firstItem.Value() : 0;
    }
    const std::string name = n.m_prefix + "TrackLength" + std::to_string(n.m_number);
    const auto [it, isNew] = m_found.m_lengths.emplace(std::make_pair(n.m_prefix, n.m_number), length);
    if (!isNew)
        AddProblem(n.m_line, CProblemList::EGroup::kLength,
                   name + " is defined again (first on line " + std::to_string(it->second.m_line) + ")");
    else if (!length.m_isNumber)
        AddProblem(n.m_line, CProblemList::EGroup::kLength, name + " does not hold a single number");
}

void CDeclaration::FinishLoop()
{
    CNamed& n = m_named;
    CLoopFound loop{n.m_line, false, 0, 0};
    if (n.m_items == 2 && n.m_closed && n.m_firstItem.IsNumber() && n.m_secondItem.IsNumber())
        loop = {n.m_line, true, n.m_firstItem.Value(), n.m_secondItem.Value()};
    const std::string name = n.m_prefix + "TrackLoop" + std::to_string(n.m_number);
    const auto [it, isNew] = m_found.m_loops.emplace(std::make_pair(n.m_prefix, n.m_number), loop);
    if (!isNew)
        AddProblem(n.m_line, CProblemList::EGroup::kLength,
                   name + " is defined again (first on line " + std::to_string(it->second.m_line) + ")");
    else if (!loop.m_isPair)
        AddProblem(n.m_line, CProblemList::EGroup::kLength, name + " does not hold two numbers, start and end");
}

// What the arrays and the length lines say of each other, once all are read.
void CheckArraysAgainstLengths(CFindings& found)
{
    const auto add = [&found](std::uint64_t line, CProblemList::EGroup group, std::string message) {
        found.m_problems.Add({line, group, found.m_problemOrder++, 0}, std::move(message));
    };
    for (const auto& [key, a] : found.m_arrays) {
        const auto& [prefix, number] = key;
        const std::string name = prefix + "Track" + std::to_string(number);
        const std::string lengthName = prefix + "TrackLength" + std::to_string(number);
        const auto it = found.m_lengths.find(key);
        if (it == found.m_lengths.end()) {
            add(a.m_line, CProblemList::EGroup::kArrayAndLength, name + " has no length line " + lengthName);
            continue;
        }
        const CLengthFound& l = it->second;
        if (l.m_isNumber && l.m_value != static_cast<long double>(a.m_entries))
            add(l.m_line, CProblemList::EGroup::kArrayAndLength,
                lengthName + " says " + ValueText(l.m_value) + ", but " + name + " (line " + std::to_string(a.m_line) +
                    ") has " + std::to_string(a.m_entries) + " entries");
    }
    // A loop's entries [start, end) lie within its array.
    for (const auto& [key, loop] : found.m_loops) {
        const std::string name = key.first + "TrackLoop" + std::to_string(key.second);
        const std::string arrayName = key.first + "Track" + std::to_string(key.second);
        const auto it = found.m_arrays.find(key);
        if (it == found.m_arrays.end())
            add(loop.m_line, CProblemList::EGroup::kLengthAlone, name + " has no array " + arrayName);
        else if (loop.m_isPair && !(loop.m_start >= 0 && loop.m_start < loop.m_end &&
                                    loop.m_end <= static_cast<long double>(it->second.m_entries)))
            add(loop.m_line, CProblemList::EGroup::kArrayAndLength,
                name + " says " + ValueText(loop.m_start) + " to " + ValueText(loop.m_end) + ", but " + arrayName +
                    " (line " + std::to_string(it->second.m_line) + ") has " + std::to_string(it->second.m_entries) +
                    " entries");
    }
    for (const auto& [key, l] : found.m_lengths)
        if (!found.m_arrays.count(key))
            add(l.m_line, CProblemList::EGroup::kLengthAlone,
                key.first + "TrackLength" + std::to_string(key.second) + " has no array " + key.first + "Track" +
                    std::to_string(key.second));
}
// Reads and checks the text of `source`.
CConvertedText::CVerdict CheckSource(CByteSource& source, std::uint64_t maxDeclarationBytes,
                                     const CConvertedText::FEntry& onEntry)
{
    source.SetLimit(maxDeclarationBytes);
    CTokenizer tokenizer(source);
    CFindings found;
    if (onEntry)
        found.m_onEntry = &onEntry;
    std::uint64_t ordinal = 0;
    std::optional<CDeclaration> decl(std::in_place, found, ordinal);
    int depth = 0;
    CToken t{EToken::kEnd, "", 0};
    for (std::uint64_t commaLine = 0;;) {
        // Entries and their commas, most of a converted text, two tokens
        // at once.
        if (decl->AwaitsEntry()) {
            long double low = 0;
            long double high = 0;
            if (decl->CountsEntriesWithin(low, high))
                decl->AddCountedEntries(tokenizer.SkipEntriesWithin(low, high));
            if (tokenizer.NextEntry(t, commaLine)) {
                decl->AddEntry(t, commaLine);
                continue;
            }
        }
        t = tokenizer.Next();
        if (t.m_kind == EToken::kEnd)
            break;
        if (IsPunct(t, '{'))
            ++depth;
        else if (IsPunct(t, '}'))
            depth = std::max(0, depth - 1);
        if (depth == 0 && IsPunct(t, ';')) {
            decl->Finish();
            decl.emplace(found, ++ordinal);
            source.SetLimit(source.Offset() + maxDeclarationBytes);
        } else
            decl->Add(t);
    }

    CConvertedText::CVerdict verdict;
    if (source.OverLimit()) {
        verdict.m_stopLine = decl->Empty() ? tokenizer.Line() : decl->FirstLine();
        found.m_problems = CProblemList{};
    } else {
        // The text ends inside the comment, before the open declaration ends.
        if (const auto line = tokenizer.UnclosedComment())
            found.m_problems.Add({*line, CProblemList::EGroup::kSyntax, 2 * ordinal, 0}, "comment is not closed");
        if (!decl->Empty() && (decl->Finish() || depth > 0))
            found.m_problems.Add(decl->SyntaxKey(decl->FirstLine(), std::numeric_limits<std::uint64_t>::max()),
                                 "declaration is not closed with ';'");
        CheckArraysAgainstLengths(found);
    }
    verdict.m_problemCount = found.m_problems.Found();
    verdict.m_problems = found.m_problems.Sorted();
    verdict.m_arrayCount = found.m_arrayCount;
    return verdict;
}
} // namespace

bool CConvertedText::Check(const FRead& read)
{
    CByteSource source(read);
    return Keep(CheckSource(source, m_maxDeclarationBytes, m_onEntry));
}

bool CConvertedText::Check(std::string_view text)
{
    CByteSource source(text);
    return Keep(CheckSource(source, m_maxDeclarationBytes, m_onEntry));
}

bool CConvertedText::Keep(CVerdict&& verdict)
{
    m_problems = std::move(verdict.m_problems);
    m_problemCount = verdict.m_problemCount;
    m_arrayCount = verdict.m_arrayCount;
    m_stopLine = verdict.m_stopLine;
    return m_stopLine == 0;
}
