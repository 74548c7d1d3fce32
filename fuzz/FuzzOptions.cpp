// libFuzzer target over the conversion under options: the first bytes of an
// input choose the options (kOptionBytes, see ReadOptions), the rest is the
// MIDI file. Beside the sanitizers' checks, it stops when
//   - the --check reader finds more in the text than the type's own limit:
//     only the entries of key bytes from 0x80 up (a damaged file), as
//     0xFFFFFFxx, in char and signed char arrays, and none in unsigned ones;
//   - an array has no length line, or one that disagrees, or anything but
//     header comments follows the last length line;
//   - --transpose or --range write a key outside 1..127 where the same
//     conversion without them sounds a key, or anything but the key folded
//     by octaves into the range (with --voice last and no --rearticulate);
//   - the type, PROGMEM and prefix alone (on the same grid: --step,
//     --grid-ms) give other than the text without them, its declarations
//     renamed (where the text limit stops either conversion, other than
//     the same entries up to where one stops): note rules that change
//     nothing for a file change nothing in its text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "convert/ConversionOptions.h"
#include "convert/TextPieces.h"
#include "convert/check/ConvertedText.h"
#include "fuzz/FuzzSupport.h"

namespace
{
constexpr std::size_t kOptionBytes = 7;
// Past the text limit (60000 characters) a text is one catch-up, the same
// line over and over: reading it back would take most of the run.
constexpr std::size_t kLongestReadText = 2 * 60000;

using EVoice = CConversionOptions::EVoice;
using EType = CConversionOptions::EEntryType;

// byte 0: bits 0-1 the voice (last, highest, lowest, last), bit 2
//         --no-drums, bit 3 --rearticulate, bits 4-5 the type (char,
//         signed char, unsigned char, uint8_t), bit 6 --progmem, bit 7 the
//         prefix "Tune_";
// byte 1: --transpose, as a signed byte (-128 as 0);
// bytes 2-3: --channels, bit N channel N + 1 (0 as all sixteen);
// byte 4: --range: 0 none, else its low end 1..116;
// byte 5: how far above low + 11 the high end is, up to 127;
// byte 6: bits 0-2 the grid: --step 0.125, 0.5 or 1 for 1 to 3, --grid-ms
//         for 4 (bits 3-7 the milliseconds, 2.5 to 80 in steps of 2.5),
//         else the plain quarter-beat steps.
CConversionOptions ReadOptions(const std::uint8_t* bytes)
{
    CConversionOptions options;
    const unsigned voice = bytes[0] & 3;
    options.m_voice = voice == 1 ? EVoice::kHighest : voice == 2 ? EVoice::kLowest : EVoice::kLast;
    options.m_rearticulate = bytes[0] & 8;
    options.m_type = static_cast<EType>(bytes[0] >> 4 & 3);
    options.m_progmem = bytes[0] & 64;
    if (bytes[0] & 128)
        options.m_prefix = "Tune_";
    const int transpose = static_cast<std::int8_t>(bytes[1]);
    options.m_transpose = transpose == -128 ? 0 : transpose;
    const std::uint16_t channels = static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8);
    options.m_channels = channels == 0 ? 0xFFFF : channels;
    if (bytes[0] & 4)
        options.m_channels &= static_cast<std::uint16_t>(~(1u << 9));
    if (bytes[4] != 0) {
        const int low = 1 + (bytes[4] - 1) % 116;
        const int high = low + 11 + bytes[5] % (127 - (low + 11) + 1);
        options.m_rangeLow = static_cast<std::uint8_t>(low);
        options.m_rangeHigh = static_cast<std::uint8_t>(high);
    }
    const unsigned grid = bytes[6] & 7;
    if (grid >= 1 && grid <= 3)
        options.m_step = grid == 1 ? 0.125f : grid == 2 ? 0.5f : 1.0f;
    else if (grid == 4)
        options.m_gridMs = 2.5 * (1 + (bytes[6] >> 3));
    return options;
}

// The key a key byte sounds as under --transpose and --range.
int MovedKey(const CConversionOptions& options, std::uint32_t key)
{
    if (key >= 0x80)
        return static_cast<int>(key);
    const int low = options.m_rangeLow.value_or(1);
    const int high = options.m_rangeHigh.value_or(127);
    int moved = static_cast<int>(key) + options.m_transpose;
    while (moved < low)
        moved += 12;
    while (moved > high)
        moved -= 12;
    return moved;
}

struct CArray
{
    std::uint64_t m_number = 0;
    std::vector<std::uint32_t> m_entries;
};

TALLISK_FUZZ_UNCHECKED std::uint32_t ReadHex(std::string_view text, std::size_t& at)
{
    if (text.substr(at, 2) != "0x")
        std::abort();
    at += 2;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (; at < text.size(); ++at, ++digits) {
        const char c = text[at];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0)
            break;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    if (digits != 2 && digits != 8)
        std::abort();
    return value;
}

// Every array of the text with its entries, each followed by its length
// line in agreement.
TALLISK_FUZZ_UNCHECKED std::vector<CArray> ReadArrays(std::string_view text, const std::string& prefix)
{
    const std::string array = prefix + "Track";
    const std::string length = "};\r\nconst int " + prefix + "TrackLength";
    std::vector<CArray> arrays;
    std::size_t end = std::string_view::npos;
    for (std::size_t at = text.find(array); at != std::string_view::npos; at = text.find(array, at)) {
        at += array.size();
        if (text[at - array.size() - 1] != ' ' || at == text.size() || text[at] < '0' || text[at] > '9')
            continue; // the header comment's "Tracks:"
        CArray found;
        found.m_number = FuzzReadNumber(text, at);
        at = text.find("={\r\n ", at);
        if (at == std::string_view::npos)
            std::abort();
        at += 5;
        // A file with 0 ticks per quarter opens an array and samples nothing.
        while (text.substr(at, 1) != "}") {
            found.m_entries.push_back(ReadHex(text, at));
            while (at < text.size() && (text[at] == '\r' || text[at] == '\n' || text[at] == ' '))
                ++at;
            if (at < text.size() && text[at] == '}')
                break;
            if (at >= text.size() || text[at] != ',')
                std::abort();
            ++at;
        }
        if (text.substr(at, length.size()) != length)
            std::abort();
        at += length.size();
        if (FuzzReadNumber(text, at) != found.m_number || text.substr(at, 4) != "[]={")
            std::abort();
        at += 4;
        if (FuzzReadNumber(text, at) != found.m_entries.size() || text.substr(at, 6) != "};\r\n\r\n")
            std::abort();
        end = at += 6;
        arrays.push_back(std::move(found));
    }
    // After the last array only the header comments of further header
    // chunks may come.
    for (std::size_t at = end == std::string_view::npos ? text.size() : end; at < text.size();) {
        const std::size_t close = text.find("*/\r\n", at);
        if (text.substr(at, 2) != "/*" || close == std::string_view::npos ||
            text.substr(at, close - at).find('\n') != std::string_view::npos)
            std::abort();
        at = close + 4;
    }
    return arrays;
}

// The plain text as the type, PROGMEM and prefix of `options` write it.
TALLISK_FUZZ_UNCHECKED std::string InForm(std::string_view plain, const CConversionOptions& options)
{
    std::string type = CConversionOptions::TypeName(options.m_type);
    if (options.m_progmem && options.m_type != EType::kUint8)
        type = "unsigned char";
    std::string text;
    if (options.m_type == EType::kUint8)
        text += "#include <stdint.h>\r\n";
    if (options.m_progmem)
        text += "#include <avr/pgmspace.h>\r\n";
    // Declarations start lines with "const "; the entries hold no 'c'.
    constexpr std::string_view kArray = "const char Track";
    constexpr std::string_view kLength = "const int TrackLength";
    std::string renamed;
    for (std::size_t at = 0;;) {
        const std::size_t next = plain.find("const ", at);
        renamed.append(plain.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
        if (next == std::string_view::npos)
            break;
        at = next;
        if (plain.substr(at, kArray.size()) == kArray) {
            renamed += "const " + type + " " + options.m_prefix + "Track";
            at += kArray.size();
            const std::size_t open = plain.find('[', at);
            renamed.append(plain.substr(at, open - at));
            renamed += options.m_progmem ? "[] PROGMEM" : "[]";
            at = open + 2;
        } else if (plain.substr(at, kLength.size()) == kLength) {
            renamed += "const int " + options.m_prefix + "TrackLength";
            at += kLength.size();
        } else {
            renamed += "const ";
            at += 6;
        }
    }
    if (!options.IsUnsignedType())
        return text + renamed;
    // An unsigned type writes the bytes from 0x80 up with two digits.
    for (std::size_t at = 0;;) {
        const std::size_t next = renamed.find("0xFFFFFF", at);
        text.append(renamed, at, next == std::string::npos ? std::string::npos : next - at);
        if (next == std::string::npos)
            break;
        text += "0x";
        at = next + 8;
    }
    return text;
}

void CheckReader(const std::string& text, const CConversionOptions& options, std::size_t arrayCount)
{
    // Key bytes from 0x80 up come out as 0xFFFFFF80 to 0xFFFFFFFF in a
    // signed type, which neither char nor signed char holds: those, and
    // only those, are problems. Unsigned types hold every byte.
    std::uint64_t outOfRange = 0;
    if (!options.IsUnsignedType())
        for (std::size_t at = text.find("0xFFFFFF"); at != std::string::npos; at = text.find("0xFFFFFF", at + 8))
            ++outOfRange;
    CConvertedText checked;
    if (!checked.Check(text) || checked.ProblemCount() != outOfRange || checked.ArrayCount() != arrayCount)
        std::abort();
    for (const auto& problem : checked.Problems())
        if (problem.m_message.find(" does not hold (") == std::string::npos)
            std::abort();
}
// Entry by entry, the keys that --transpose and --range moved against the
// same conversion without them.
TALLISK_FUZZ_UNCHECKED void CheckMovedKeys(const std::vector<CArray>& before, const std::vector<CArray>& arrays,
                                           const CConversionOptions& options)
{
    if (before.size() != arrays.size())
        std::abort();
    const bool exact = options.m_voice == EVoice::kLast && !options.m_rearticulate;
    for (std::size_t a = 0; a < arrays.size(); ++a) {
        const std::vector<std::uint32_t>& was = before[a].m_entries;
        const std::vector<std::uint32_t>& is = arrays[a].m_entries;
        if (before[a].m_number != arrays[a].m_number || was.size() != is.size())
            std::abort();
        for (std::size_t i = 0; i < is.size(); ++i) {
            if (was[i] >= 0x80) {
                // A damaged key byte is no key: it stays as it is.
                if (is[i] != was[i])
                    std::abort();
            } else if (is[i] > 127 || (was[i] != 0 && is[i] == 0 && !options.m_rearticulate))
                std::abort();
            else if (exact && was[i] != 0 && static_cast<int>(is[i]) != MovedKey(options, was[i]))
                std::abort();
        }
    }
}

// The arrays of two conversions that the text limit stopped apart: the
// same up to where one stops.
TALLISK_FUZZ_UNCHECKED void CheckStopsAlike(const std::vector<CArray>& formArrays,
                                            const std::vector<CArray>& plainArrays)
{
    const std::size_t common = std::min(formArrays.size(), plainArrays.size());
    if (formArrays.size() > common + 1 || plainArrays.size() > common + 1)
        std::abort();
    for (std::size_t a = 0; a < common; ++a) {
        const std::vector<std::uint32_t>& x = formArrays[a].m_entries;
        const std::vector<std::uint32_t>& y = plainArrays[a].m_entries;
        // The event where a catch-up stopped still writes its own entry.
        std::size_t n = std::min(x.size(), y.size());
        if (a + 1 == common && n > 0)
            --n;
        if (formArrays[a].m_number != plainArrays[a].m_number || !std::equal(x.begin(), x.begin() + n, y.begin()) ||
            (a + 1 < common && x.size() != y.size()))
            std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < kOptionBytes)
        return 0;
    const CConversionOptions options = ReadOptions(data);
    data += kOptionBytes;
    size -= kOptionBytes;

    static CFuzzConversion chosen, unmoved, formOnly, plain;
    chosen.Options() = options;
    const std::string& text = chosen.Convert(data, size);
    if (text.size() > kFuzzLongestText)
        std::abort();
    if (text.size() > kLongestReadText)
        return 0;
    const std::vector<CArray> arrays = ReadArrays(text, options.m_prefix);
    CheckReader(text, options, arrays.size());

    // The keys --transpose and --range moved, entry by entry against the
    // same conversion without them: the two sample the same steps.
    if (options.m_transpose != 0 || options.m_rangeLow) {
        CConversionOptions without = options;
        without.m_transpose = 0;
        without.m_rangeLow.reset();
        without.m_rangeHigh.reset();
        unmoved.Options() = without;
        const std::vector<CArray> before = ReadArrays(unmoved.Convert(data, size), options.m_prefix);
        CheckMovedKeys(before, arrays, options);
    }

    // The text form alone (a prefix where the options have none), on the
    // same grid, takes the path of the note rules, which must then change
    // nothing.
    CConversionOptions timing;
    timing.m_step = options.m_step;
    timing.m_gridMs = options.m_gridMs;
    CConversionOptions form = timing;
    form.m_type = options.m_type;
    form.m_progmem = options.m_progmem;
    form.m_prefix = options.HasTextForm() ? options.m_prefix : "Tune_";
    formOnly.Options() = form;
    plain.Options() = timing;
    const std::string& plainText = plain.Convert(data, size);
    if (plainText.size() > kLongestReadText)
        return 0;
    const std::string& formText = formOnly.Convert(data, size);
    const std::string expected = InForm(plainText, form);
    // Texts only grow: one that ends short of the limit never met it.
    if (plainText.size() < TextPieces::kTextLimit && formText.size() < TextPieces::kTextLimit) {
        if (formText != expected)
            std::abort();
        return 0;
    }
    // The text limit counts the text as written, the longer names and the
    // shorter unsigned entries too: it may stop the catch-up of one
    // conversion some entries before the other's, and nothing else may
    // differ.
    CheckStopsAlike(ReadArrays(formText, form.m_prefix), ReadArrays(expected, form.m_prefix));
    return 0;
}
