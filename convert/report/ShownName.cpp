/*
 * Goes through byte strings one UTF-8 sequence at a time and rewrites what a terminal or a JSON
 * reader cannot take literally. ShownName and JsonString both ask Utf8Length about the current
 * position: a positive length is the number of bytes to step over, and 0 makes them escape a
 * single byte and try again at the next one. So one bad byte costs just itself, and decoding
 * resumes right after it.
 */
#include "convert/report/ShownName.h"

namespace
{
// "\\x9b", or "\\u009b" when wide.
std::string Hex(unsigned char c, bool wide = false)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    return std::string(wide ? "\\u00" : "\\x") + kDigits[c >> 4] + kDigits[c & 15];
}

// The escape of a C0 control character or DEL.
std::string ControlEscape(unsigned char c)
{
    switch (c) {
    case '\a':
        return "\\a";
    case '\b':
        return "\\b";
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\v':
        return "\\v";
    case '\f':
        return "\\f";
    case '\r':
        return "\\r";
    case 0x1B:
        return "\\e";
    default:
        return Hex(c);
    }
}
} // namespace

// Reads s[i] without a bounds check, so i must be below s.size().
std::size_t Utf8Length(std::string_view s, std::size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t length;
    unsigned int minimum;
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0)
        length = 2, minimum = 0x80;
    else if ((c & 0xF0) == 0xE0)
        length = 3, minimum = 0x800;
    else if ((c & 0xF8) == 0xF0)
        length = 4, minimum = 0x10000;
    else
        return 0;
    // A sequence cut off by the end of the string counts as invalid, which also keeps s[i + k]
    // below within bounds.
    if (i + length > s.size())
        return 0;
    // The shift leaves the payload bits of the lead byte: for E2 82 AC the mask is 0x0F, and code
    // goes 0x2, 0x82, 0x20AC.
    unsigned int code = c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(s[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (next & 0x3F);
    }
    // The minimum rejects overlong forms: C0 AF would decode to 0x2F, below 0x80.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

std::string ShownName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        const std::size_t length = Utf8Length(name, i);
        if (length == 0) {
            out += Hex(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            out += ControlEscape(c);
            // Length is 2 here, so name[i + 1] exists.
            ++i;
        } else if (c == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0) {
            // U+0080 to U+009F: the C1 controls, CSI among them.
            out += Hex(static_cast<unsigned char>(name[i + 1]), true);
            i += 2;
        } else {
            out.append(name, i, length);
            i += length;
        }
    }
    return out;
}

std::string JsonString(std::string_view s)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t length = Utf8Length(s, i);
        if (length == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\')
            out += {'\\', s[i]};
        else if (c < 0x20 || c == 0x7F)
            out += Hex(c, true);
        else
            out.append(s, i, length);
        i += length;
    }
    return out + "\"";
}
