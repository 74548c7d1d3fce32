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
