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
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convert/ConversionOptions.h"
#include "convert/TextPieces.h"
#include "convert/check/ConvertedText.h"
#include "fuzz/FuzzBytes.h"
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

// Every array of one text: its number and its entries, the entries of all
// arrays in one run. Each is kept from one input to the next, so that its
// room is allocated once.
struct CArrays
{
    std::vector<std::uint64_t> m_numbers;
    std::vector<std::size_t> m_ends; // one past each array's last entry
    std::vector<std::uint32_t> m_entries;
    std::uint64_t m_damaged = 0; // entries of key bytes from 0x80 up, written 0xFFFFFFxx

    std::size_t Size() const { return m_numbers.size(); }
    const std::uint32_t* Begin(std::size_t a) const { return m_entries.data() + (a == 0 ? 0 : m_ends[a - 1]); }
    std::size_t Length(std::size_t a) const { return m_ends[a] - (a == 0 ? 0 : m_ends[a - 1]); }
};

// A hex digit's value (upper case, as the text writes them), else 16.
TALLISK_FUZZ_UNCHECKED std::uint32_t HexDigit(char c)
{
    return c >= '0' && c <= '9'   ? static_cast<std::uint32_t>(c - '0')
           : c >= 'A' && c <= 'F' ? static_cast<std::uint32_t>(c - 'A' + 10)
                                  : 16;
}

TALLISK_FUZZ_UNCHECKED std::uint32_t ReadHex(CBytes text, std::size_t& at)
{
    if (!text.Has(at, "0x", 2))
        std::abort();
    at += 2;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (;; ++at, ++digits) {
        const std::uint32_t digit = HexDigit(text.At(at));
        if (digit == 16)
            break;
        value = value << 4 | digit;
    }
    if (digits != 2 && digits != 8)
        std::abort();
    return value;
}

// The entries of one array from `at`, just inside its "={", up to its '}',
// appended to arrays.m_entries from `count` on; returns their number.
TALLISK_FUZZ_UNCHECKED std::size_t ReadEntries(CBytes text, std::size_t& at, CArrays& arrays, std::size_t count)
{
    // Every entry but the last takes at least five bytes ("0x00,").
    const std::size_t room = count + (text.Size() - at) / 5 + 1;
    if (arrays.m_entries.size() < room)
        arrays.m_entries.resize(room);
    std::uint32_t* const entries = arrays.m_entries.data();
    const std::size_t first = count;
    // A file with 0 ticks per quarter opens an array and samples nothing.
    while (text.At(at) != '}') {
        if (count == room)
            std::abort();
        // Most entries: two digits, the comma right after them.
        const std::uint32_t high = HexDigit(text.At(at + 2));
        const std::uint32_t low = HexDigit(text.At(at + 3));
        if (text.At(at) == '0' && text.At(at + 1) == 'x' && (high | low) < 16 && text.At(at + 4) == ',') {
            entries[count++] = high << 4 | low;
            at += 5;
            continue;
        }
        const std::uint32_t entry = ReadHex(text, at);
        arrays.m_damaged += entry > 0xFF;
        entries[count++] = entry;
        for (char c = text.At(at); c == '\r' || c == '\n' || c == ' '; c = text.At(++at)) {}
        if (text.At(at) == '}')
            break;
        if (text.At(at) != ',')
            std::abort();
        ++at;
    }
    return count - first;
}

// Every array of the text with its entries, each followed by its length
// line in agreement.
TALLISK_FUZZ_UNCHECKED void ReadArrays(CBytes text, const std::string& prefix, CArrays& arrays)
{
    const std::string array = prefix + "Track";
    const std::string length = "};\r\nconst int " + prefix + "TrackLength";
    const char* const arrayName = array.data();
    const std::size_t arraySize = array.size();
    const char* const lengthName = length.data();
    const std::size_t lengthSize = length.size();
    arrays.m_numbers.clear();
    arrays.m_ends.clear();
    arrays.m_damaged = 0;
    std::size_t count = 0;
    std::size_t end = CBytes::kNone;
    for (std::size_t at = text.Find(arrayName, arraySize, 0); at != CBytes::kNone;
         at = text.Find(arrayName, arraySize, at)) {
        at += arraySize;
        const char digit = text.At(at);
        if (at == arraySize || text.At(at - arraySize - 1) != ' ' || digit < '0' || digit > '9')
            continue; // the header comment's "Tracks:"
        const std::uint64_t number = text.Number(at);
        at = text.Find("={\r\n ", 5, at);
        if (at == CBytes::kNone)
            std::abort();
        at += 5;
        const std::size_t entries = ReadEntries(text, at, arrays, count);
        count += entries;
        if (!text.Has(at, lengthName, lengthSize))
            std::abort();
        at += lengthSize;
        if (text.Number(at) != number || !text.Has(at, "[]={", 4))
            std::abort();
        at += 4;
        if (text.Number(at) != entries || !text.Has(at, "};\r\n\r\n", 6))
            std::abort();
        end = at += 6;
        arrays.m_numbers.push_back(number);
        arrays.m_ends.push_back(count);
    }
    // After the last array only the header comments of further header
    // chunks may come.
    for (std::size_t at = end == CBytes::kNone ? text.Size() : end; at < text.Size();) {
        const std::size_t close = text.Find("*/\r\n", 4, at);
        if (!text.Has(at, "/*", 2) || close == CBytes::kNone || text.FindByte('\n', at, close) != CBytes::kNone)
            std::abort();
        at = close + 4;
    }
}

// The plain text with its declarations as the type, PROGMEM and prefix of
// `options` write them, into `renamed`.
TALLISK_FUZZ_UNCHECKED void Rename(CBytes plain, const CConversionOptions& options, std::string& renamed)
{
    std::string type = CConversionOptions::TypeName(options.m_type);
    if (options.m_progmem && options.m_type != EType::kUint8)
        type = "unsigned char";
    // Declarations start lines with "const "; the entries hold no 'c'.
    constexpr char kArray[] = "const char Track";
    constexpr char kLength[] = "const int TrackLength";
    const std::string array = "const " + type + " " + options.m_prefix + "Track";
    const std::string length = "const int " + options.m_prefix + "TrackLength";
    for (std::size_t at = 0;;) {
        const std::size_t next = plain.Find("const ", 6, at);
        const std::size_t to = next == CBytes::kNone ? plain.Size() : next;
        renamed.append(plain.Data() + at, to - at);
        if (next == CBytes::kNone)
            break;
        at = next;
        if (plain.Has(at, kArray, sizeof kArray - 1)) {
            renamed += array;
            at += sizeof kArray - 1;
            const std::size_t open = plain.FindByte('[', at, plain.Size());
            if (open == CBytes::kNone)
                std::abort();
            renamed.append(plain.Data() + at, open - at);
            renamed += options.m_progmem ? "[] PROGMEM" : "[]";
            at = open + 2;
        } else if (plain.Has(at, kLength, sizeof kLength - 1)) {
            renamed += length;
            at += sizeof kLength - 1;
        } else {
            renamed += "const ";
            at += 6;
        }
    }
}

// The plain text as the type, PROGMEM and prefix of `options` write it,
// into `text`; `renamed` is room for the work.
TALLISK_FUZZ_UNCHECKED void InForm(CBytes plain, const CConversionOptions& options, std::string& renamed,
                                   std::string& text)
{
    text.clear();
    renamed.clear();
    if (options.m_type == EType::kUint8)
        text += "#include <stdint.h>\r\n";
    if (options.m_progmem)
        text += "#include <avr/pgmspace.h>\r\n";
    if (!options.IsUnsignedType()) {
        Rename(plain, options, text);
        return;
    }
    Rename(plain, options, renamed);
    // An unsigned type writes the bytes from 0x80 up with two digits.
    const CBytes from(renamed.data(), renamed.size());
    for (std::size_t at = 0;;) {
        const std::size_t next = from.Find("0xFFFFFF", 8, at);
        const std::size_t to = next == CBytes::kNone ? from.Size() : next;
        text.append(from.Data() + at, to - at);
        if (next == CBytes::kNone)
            break;
        text += "0x";
        at = next + 8;
    }
}

void CheckReader(const std::string& text, const CConversionOptions& options, const CArrays& arrays)
{
    // Key bytes from 0x80 up come out as 0xFFFFFF80 to 0xFFFFFFFF in a
    // signed type, which neither char nor signed char holds: those, and
    // only those, are problems. Unsigned types hold every byte.
    const std::uint64_t outOfRange = options.IsUnsignedType() ? 0 : arrays.m_damaged;
    CConvertedText checked;
    if (!checked.Check(text) || checked.ProblemCount() != outOfRange || checked.ArrayCount() != arrays.Size())
        std::abort();
    constexpr char kOutOfRange[] = " does not hold (";
    for (const auto& problem : checked.Problems())
        if (Bytes(problem.m_message).Find(kOutOfRange, sizeof kOutOfRange - 1, 0) == CBytes::kNone)
            std::abort();
}
// Entry by entry, the keys that --transpose and --range moved against the
// same conversion without them.
TALLISK_FUZZ_UNCHECKED void CheckMovedKeys(const CArrays& before, const CArrays& arrays,
                                           const CConversionOptions& options)
{
    if (before.Size() != arrays.Size())
        std::abort();
    const bool exact = options.m_voice == EVoice::kLast && !options.m_rearticulate;
    for (std::size_t a = 0; a < arrays.Size(); ++a) {
        const std::uint32_t* const was = before.Begin(a);
        const std::uint32_t* const is = arrays.Begin(a);
        const std::size_t n = arrays.Length(a);
        if (before.m_numbers[a] != arrays.m_numbers[a] || before.Length(a) != n)
            std::abort();
        for (std::size_t i = 0; i < n; ++i) {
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
// same up to where one stops. One stops at most a track chunk before the
// other, unless the form's entries are the narrower (an unsigned type
// against damaged key bytes, 0xFFFFFFxx in the plain text): then the form
// may go on for many more.
TALLISK_FUZZ_UNCHECKED void CheckStopsAlike(const CArrays& formArrays, const CArrays& plainArrays, bool formNarrower)
{
    const std::size_t common = std::min(formArrays.Size(), plainArrays.Size());
    if ((formArrays.Size() > common + 1 && !formNarrower) || plainArrays.Size() > common + 1)
        std::abort();
    for (std::size_t a = 0; a < common; ++a) {
        const std::size_t xSize = formArrays.Length(a);
        const std::size_t ySize = plainArrays.Length(a);
        // The event where a catch-up stopped still writes its own entry.
        std::size_t n = std::min(xSize, ySize);
        if (a + 1 == common && n > 0)
            --n;
        if (formArrays.m_numbers[a] != plainArrays.m_numbers[a] ||
            kLibc.m_memcmp(formArrays.Begin(a), plainArrays.Begin(a), n * sizeof(std::uint32_t)) != 0 ||
            (a + 1 < common && xSize != ySize))
            std::abort();
    }
}

// The conversions keep what their last conversion made (the note rules,
// the timing) until the next one. Released at the end of every input, they
// free within an input what it allocated: libFuzzer runs an input again,
// with a leak check of the whole heap, whenever its mallocs outnumber its
// frees.
class CReleaseAtEnd
{
public:
    explicit CReleaseAtEnd(std::array<CFuzzConversion*, 4> conversions) : m_conversions(conversions) {}
    CReleaseAtEnd(const CReleaseAtEnd&) = delete;
    CReleaseAtEnd& operator=(const CReleaseAtEnd&) = delete;
    ~CReleaseAtEnd()
    {
        static const std::uint8_t kNothing = 0;
        for (CFuzzConversion* conversion : m_conversions) {
            conversion->Options() = CConversionOptions{};
            conversion->Convert(&kNothing, 0);
        }
    }

private:
    std::array<CFuzzConversion*, 4> m_conversions;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < kOptionBytes)
        return 0;
    const CConversionOptions options = ReadOptions(data);
    data += kOptionBytes;
    size -= kOptionBytes;

    static CFuzzConversion chosen, unmoved, formOnly, plain;
    static CArrays arrays, before, formArrays, expectedArrays;
    static std::string renamed, expected;
    const CReleaseAtEnd release({&chosen, &unmoved, &formOnly, &plain});
    chosen.Options() = options;
    const std::string& text = chosen.Convert(data, size);
    if (text.size() > kFuzzLongestText)
        std::abort();
    if (text.size() > kLongestReadText)
        return 0;
    ReadArrays(Bytes(text), options.m_prefix, arrays);
    CheckReader(text, options, arrays);

    // The keys --transpose and --range moved, entry by entry against the
    // same conversion without them: the two sample the same steps.
    if (options.m_transpose != 0 || options.m_rangeLow) {
        CConversionOptions without = options;
        without.m_transpose = 0;
        without.m_rangeLow.reset();
        without.m_rangeHigh.reset();
        unmoved.Options() = without;
        ReadArrays(Bytes(unmoved.Convert(data, size)), options.m_prefix, before);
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
    InForm(Bytes(plainText), form, renamed, expected);
    // Texts only grow: one that ends short of the limit never met it.
    if (plainText.size() < TextPieces::kTextLimit && formText.size() < TextPieces::kTextLimit) {
        if (Bytes(formText) != Bytes(expected))
            std::abort();
        return 0;
    }
    // The text limit counts the text as written, the longer names and the
    // shorter unsigned entries too: it may stop the catch-up of one
    // conversion some entries before the other's, and nothing else may
    // differ.
    ReadArrays(Bytes(formText), form.m_prefix, formArrays);
    ReadArrays(Bytes(expected), form.m_prefix, expectedArrays);
    const bool formNarrower = form.IsUnsignedType() && Bytes(plainText).Find("0xFFFFFF", 8, 0) != CBytes::kNone;
    CheckStopsAlike(formArrays, expectedArrays, formNarrower);
    return 0;
}
