#pragma once
// Forced into every file of the web build. The C++ library of Debian's
// emscripten (libc++ 13) lacks std::bit_cast, which its compiler provides as
// a builtin; later libraries bring their own and skip this.
#include <version>

#if !defined(__cpp_lib_bit_cast)
#include <type_traits>

namespace std
{
template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>) constexpr To
    bit_cast(const From& from) noexcept
{
    return __builtin_bit_cast(To, from);
}
} // namespace std
#endif

// Nor has it std::to_chars for floating point. The one form used here,
// fixed notation in the fewest digits that read back as the same number, is
// made with snprintf: the fewest decimals whose correctly rounded digits
// round-trip are the shortest such digits.
#include <charconv>
#if !defined(__cpp_lib_to_chars)
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace std
{
inline to_chars_result to_chars(char* first, char* last, double value, chars_format format)
{
    char buffer[400];
    int length = 0;
    for (int decimals = 0; decimals <= 40; ++decimals) {
        length = snprintf(buffer, sizeof buffer, "%.*f", format == chars_format::fixed ? decimals : 17, value);
        if (length < 0 || length >= static_cast<int>(sizeof buffer) || strtod(buffer, nullptr) == value)
            break;
    }
    if (length < 0 || length > last - first)
        return {last, errc::value_too_large};
    memcpy(first, buffer, static_cast<size_t>(length));
    return {first + length, errc{}};
}
} // namespace std
#endif
