// libFuzzer target over the reader of converted text (--check): any bytes as
// C text must be read without a crash, with the same verdict whether the
// text comes at once or in uneven pieces, and also under a small declaration
// limit. The same bytes as a MIDI file are converted, and the check of the
// converter's own text must find every array in agreement.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "convert/check/ConvertedText.h"
#include "fuzz/FuzzBytes.h"
#include "fuzz/FuzzSupport.h"

namespace
{
// Text past the text limit (60000 characters) is one catch-up, the same
// line over and over; reading a long one back took most of the run. Twice
// the limit keeps every text that stops at the limit or short of it.
constexpr std::size_t kLongestCheckedText = 2 * 60000;

bool SameVerdict(const CConvertedText& a, const CConvertedText& b)
{
    if (a.ProblemCount() != b.ProblemCount() || a.ArrayCount() != b.ArrayCount() || a.StopLine() != b.StopLine() ||
        a.Problems().size() != b.Problems().size())
        return false;
    for (std::size_t i = 0; i < a.Problems().size(); ++i)
        if (a.Problems()[i].m_line != b.Problems()[i].m_line || a.Problems()[i].m_message != b.Problems()[i].m_message)
            return false;
    return true;
}

// Hands out `text` in pieces of 1 to 13 bytes, never filling the buffer.
bool CheckInPieces(CConvertedText& checker, std::string_view text)
{
    std::uint32_t state = static_cast<std::uint32_t>(text.size()) * 2654435761u + 1;
    return checker.Check([&](char* buffer, std::size_t size) {
        state = state * 1664525u + 1013904223u;
        const std::size_t n = std::min({size, text.size(), std::size_t{1} + (state >> 28) % 13});
        std::memcpy(buffer, text.data(), n);
        text.remove_prefix(n);
        return n;
    });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CConvertedText whole;
    const bool wholeRead = whole.Check(bytes);
    CConvertedText pieces;
    if (CheckInPieces(pieces, bytes) != wholeRead || !SameVerdict(whole, pieces))
        std::abort();
    // A limit that short texts reach: the stop must come the same way.
    CConvertedText limitedWhole(64);
    CConvertedText limitedPieces(64);
    if (limitedWhole.Check(bytes) != CheckInPieces(limitedPieces, bytes) || !SameVerdict(limitedWhole, limitedPieces))
        std::abort();

    static CFuzzConversion conversion;
    const std::string& text = conversion.Convert(data, size);
    if (text.size() > kLongestCheckedText)
        return 0;
    // Every array agrees with its length line. A key byte of 0x80 to 0xFF
    // (a damaged file) makes an entry of eight digits, 0xFFFFFF80 to
    // 0xFFFFFFFF, which char does not hold: those, and only those, are
    // problems.
    const std::uint64_t outOfRange = Bytes(text).Count("0xFFFFFF", 8);
    CConvertedText own;
    if (!own.Check(text) || own.ProblemCount() != outOfRange ||
        own.ArrayCount() != FuzzFindArrays(text).m_arrayNumbers.size())
        std::abort();
    constexpr char kOutOfRange[] = "which char does not hold";
    for (const auto& problem : own.Problems())
        if (Bytes(problem.m_message).Find(kOutOfRange, sizeof kOutOfRange - 1, 0) == CBytes::kNone)
            std::abort();
    return 0;
}
