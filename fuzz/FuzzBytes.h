#pragma once
// Converted text read back as plain bytes, for the fuzz targets' checks of
// it: without coverage or sanitizer checks of its own (the conversion that
// wrote the text has them), and through the C library's own memchr, memcmp
// and memmem rather than string_view's members, which a function without
// those checks does not inline.
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"

// The C library's memchr, memcmp and memmem behind the sanitizer's
// interceptors of them, which check every byte's shadow and pass each
// comparison to libFuzzer: over texts of 100 KB, a tenth of a target's time
// spent on reads of the oracle's own.
struct CLibcBytes
{
    using FChr = const void* (*)(const void*, int, std::size_t);
    using FCmp = int (*)(const void*, const void*, std::size_t);
    using FMem = const void* (*)(const void*, std::size_t, const void*, std::size_t);
    FChr m_memchr;
    FCmp m_memcmp;
    FMem m_memmem;

    static CLibcBytes Find()
    {
        const CLibcBytes found{Next<FChr>("memchr"), Next<FCmp>("memcmp"), Next<FMem>("memmem")};
        if (found.m_memchr == nullptr || found.m_memcmp == nullptr || found.m_memmem == nullptr)
            std::abort();
        return found;
    }

private:
    template <typename F>
    static F Next(const char* name)
    {
        return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    }
};
// Found before the first input, so that no call asks whether it was.
inline const CLibcBytes kLibc = CLibcBytes::Find();

class CBytes
{
public:
    TALLISK_FUZZ_UNCHECKED CBytes(const char* data, std::size_t size) : m_data(data), m_size(size) {}
    TALLISK_FUZZ_UNCHECKED std::size_t Size() const { return m_size; }
    TALLISK_FUZZ_UNCHECKED const char* Data() const { return m_data; }
    // The byte at `at`, 0 past the end (the text holds no 0 byte).
    TALLISK_FUZZ_UNCHECKED char At(std::size_t at) const { return at < m_size ? m_data[at] : '\0'; }
    TALLISK_FUZZ_UNCHECKED bool Has(std::size_t at, const char* what, std::size_t n) const
    {
        if (at > m_size || n > m_size - at)
            return false;
        if (n > 16)
            return kLibc.m_memcmp(m_data + at, what, n) == 0;
        for (std::size_t i = 0; i < n; ++i)
            if (m_data[at + i] != what[i])
                return false;
        return true;
    }
    TALLISK_FUZZ_UNCHECKED bool operator==(const CBytes& other) const
    {
        return other.m_size == m_size && Has(0, other.m_data, other.m_size);
    }
    // Where `what` next occurs from `from` on, or npos.
    TALLISK_FUZZ_UNCHECKED std::size_t Find(const char* what, std::size_t n, std::size_t from) const
    {
        if (from > m_size)
            return kNone;
        if (n == 0 || what[0] == '0') {
            const void* found = kLibc.m_memmem(m_data + from, m_size - from, what, n);
            return found == nullptr ? kNone : static_cast<std::size_t>(static_cast<const char*>(found) - m_data);
        }
        // Names and line pieces start with a byte that the entries, most of
        // a long text, never hold: memchr passes over those faster than
        // memmem, then the rest is compared.
        for (std::size_t at = from; n <= m_size - at;) {
            const std::size_t first = FindByte(what[0], at, m_size - n + 1);
            if (first == kNone)
                return kNone;
            if (kLibc.m_memcmp(m_data + first + 1, what + 1, n - 1) == 0)
                return first;
            at = first + 1;
        }
        return kNone;
    }
    TALLISK_FUZZ_UNCHECKED std::size_t FindByte(char c, std::size_t from, std::size_t to) const
    {
        const void* found = from < to ? kLibc.m_memchr(m_data + from, c, to - from) : nullptr;
        return found == nullptr ? kNone : static_cast<std::size_t>(static_cast<const char*>(found) - m_data);
    }
    TALLISK_FUZZ_UNCHECKED std::uint64_t Number(std::size_t& at) const
    {
        std::uint64_t value = 0;
        const std::size_t start = at;
        for (; at < m_size && m_data[at] >= '0' && m_data[at] <= '9'; ++at)
            value = value * 10 + static_cast<std::uint64_t>(m_data[at] - '0');
        if (at == start)
            std::abort();
        return value;
    }
    TALLISK_FUZZ_UNCHECKED std::uint64_t Count(const char* what, std::size_t n) const
    {
        std::uint64_t count = 0;
        for (std::size_t at = Find(what, n, 0); at != kNone; at = Find(what, n, at + n))
            ++count;
        return count;
    }

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

private:
    const char* m_data;
    std::size_t m_size;
};

inline CBytes Bytes(std::string_view text)
{
    return {text.data(), text.size()};
}

// The arrays of converted text as its declarations name them: the number of
// each `const char TrackN[]` and the value of each `TrackLengthN` line.
struct CFuzzArrays
{
    std::vector<std::uint64_t> m_arrayNumbers;
    std::vector<std::uint64_t> m_lengthNumbers;
    std::vector<std::uint64_t> m_lengths;
};

inline std::uint64_t FuzzReadNumber(std::string_view text, std::size_t& at)
{
    return Bytes(text).Number(at);
}

// (One pass over the text for both declarations: a long text is mostly
// entries, which hold no 'c'.)
TALLISK_FUZZ_UNCHECKED inline CFuzzArrays FuzzFindArrays(std::string_view text)
{
    constexpr char kArray[] = "const char Track";
    constexpr char kLength[] = "const int TrackLength";
    constexpr char kBetween[] = "[]={";
    const CBytes bytes = Bytes(text);
    CFuzzArrays arrays;
    for (std::size_t at = bytes.FindByte('c', 0, bytes.Size()); at != CBytes::kNone;
         at = bytes.FindByte('c', at, bytes.Size())) {
        if (bytes.Has(at, kArray, sizeof kArray - 1)) {
            at += sizeof kArray - 1;
            arrays.m_arrayNumbers.push_back(bytes.Number(at));
        } else if (bytes.Has(at, kLength, sizeof kLength - 1)) {
            at += sizeof kLength - 1;
            arrays.m_lengthNumbers.push_back(bytes.Number(at));
            if (!bytes.Has(at, kBetween, sizeof kBetween - 1))
                std::abort();
            at += sizeof kBetween - 1;
            arrays.m_lengths.push_back(bytes.Number(at));
        } else
            ++at;
    }
    return arrays;
}
