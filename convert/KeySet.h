#pragma once
// A set of key bytes, 0 to 255, one bit each: the keys that sound, or that
// a chord started, under a --voice rule.
#include <bit>
#include <cstdint>

class CKeySet
{
public:
    void Clear()
    {
        for (std::uint64_t& word : m_words)
            word = 0;
    }
    void Add(std::uint8_t key) { m_words[key >> 6] |= std::uint64_t{1} << (key & 63); }
    void Remove(std::uint8_t key) { m_words[key >> 6] &= ~(std::uint64_t{1} << (key & 63)); }
    bool Has(std::uint8_t key) const { return m_words[key >> 6] >> (key & 63) & 1; }
    CKeySet operator|(const CKeySet& other) const
    {
        CKeySet both;
        for (int word = 0; word < 4; ++word)
            both.m_words[word] = m_words[word] | other.m_words[word];
        return both;
    }
    // The highest and the lowest key byte of the set; 0 for an empty set.
    std::uint8_t Highest() const
    {
        for (int word = 3; word >= 0; --word)
            if (m_words[word])
                return static_cast<std::uint8_t>(word * 64 + 63 - std::countl_zero(m_words[word]));
        return 0;
    }
    std::uint8_t Lowest() const
    {
        for (int word = 0; word < 4; ++word)
            if (m_words[word])
                return static_cast<std::uint8_t>(word * 64 + std::countr_zero(m_words[word]));
        return 0;
    }

private:
    std::uint64_t m_words[4] = {};
};
