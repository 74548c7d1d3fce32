/*
 * Assembles the C header as one string, from the include guard down to the closing #endif. Text
 * takes the type, prefix and includes from the options through FormOf, puts the extern
 * declarations inside an extern "C" block and adds the macros after it. Declarations and Constants
 * both go through report.Arrays() and name things by the array's own number, so a declaration and
 * its macros match by suffix.
 */
#include "convert/report/SongHeader.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "convert/TextPieces.h"

namespace
{
// A file name inside the opening comment: printable ASCII only. Being
// a name without its folder, it holds no "*/" that would end the comment.
std::string CommentSafe(const std::string& name)
{
    std::string out;
    for (const char c : name)
        out += c >= 0x20 && c < 0x7F ? c : '?';
    return out;
}

std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Declarations(const CConversionReport& report, const TextPieces::CTextForm& form)
{
    std::string out;
    for (const auto& a : report.Arrays()) {
        const std::string n = std::to_string(a.m_number);
        out += "extern const " + std::string(form.m_type) + " " + form.m_prefix + "Track" + n +
               (form.m_progmem ? "[] PROGMEM;\n" : "[];\n");
        out += "extern const int " + form.m_prefix + "TrackLength" + n + "[];\n";
        if (a.m_loop)
            out += "extern const int " + form.m_prefix + "TrackLoop" + n + "[];\n";
    }
    return out;
}

// TrackList(X) lets a program apply a macro of its own to the arrays in turn: arrays 0 and 1 give
// " X(0) X(1)". Without arrays the list is empty and TrackCount is 0.
std::string Constants(const CConversionReport& report, const std::string& p, double usPerEntry)
{
    std::string out;
    std::string list;
    for (const auto& a : report.Arrays()) {
        const std::string n = std::to_string(a.m_number);
        out += "#define " + p + "TrackEntries" + n + " " + std::to_string(a.m_entries) + "\n";
        if (a.m_loop) {
            out += "#define " + p + "TrackLoopStart" + n + " " + std::to_string(a.m_loop->first) + "\n";
            out += "#define " + p + "TrackLoopEnd" + n + " " + std::to_string(a.m_loop->second) + "\n";
        }
        list += " X(" + n + ")";
    }
    out += "#define " + p + "TrackCount " + std::to_string(report.Arrays().size()) + "\n";
    out += "#define " + p + "TrackList(X)" + list + "\n";
    // A whole number prints without a decimal point, which the UL suffix needs; infinity and NaN
    // become 0.
    const double rounded = std::isfinite(usPerEntry) ? std::round(usPerEntry) : 0;
    out += "#define " + p + "UsPerEntry " + CSongHeader::Microseconds(rounded) + "UL\n";
    // The added ".0" makes a whole value such as 125000 a floating constant, so that arithmetic
    // with it in C is not done in integers.
    std::string exact = CSongHeader::Microseconds(usPerEntry);
    if (exact.find('.') == std::string::npos)
        exact += ".0";
    out += "#define " + p + "UsPerEntryExact " + exact + "\n";
    return out;
}
} // namespace

std::string CSongHeader::Microseconds(double us)
{
    char buffer[400];
#ifdef __cpp_lib_to_chars
    // to_chars writes no terminating null, hence the string made from the two pointers.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, us, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
#else
    // A standard library without the floating-point to_chars (the page's):
    // the fewest decimals that read back as the same number, which is what
    // to_chars writes.
    for (int decimals = 0; decimals < 40; ++decimals) {
        // For 20833.5 the first pass prints "20834", which reads back as another number; the
        // second prints "20833.5" and stops the loop.
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, us);
        if (std::strtod(buffer, nullptr) == us)
            break;
    }
    return buffer;
#endif
}

std::string CSongHeader::Guard(const std::string& headerName)
{
    std::string name = BaseName(headerName);
    // Only the last extension goes, and a dot in front stays: "my.song.h" gives MY_SONG, ".h"
    // gives _H.
    if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    std::string guard = "TALLISK_SONG_";
    for (const char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        guard += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : letter || (c >= '0' && c <= '9') ? c : '_';
    }
    return guard + "_H";
}

std::string CSongHeader::Text(const CConversionReport& report, const CConversionOptions& options, const CInput& input)
{
    const TextPieces::CTextForm form = TextPieces::FormOf(options);
    const std::string guard = Guard(input.m_headerName);
    std::string out =
        "/* Arrays of " + CommentSafe(BaseName(input.m_song)) + ", written by tallisk-convert --header */\n";
    out += "#ifndef " + guard + "\n#define " + guard + "\n";
    // These includes come before the declarations, which use the type and PROGMEM.
    if (form.m_includeStdint)
        out += "#include <stdint.h>\n";
    if (form.m_progmem)
        out += "#include <avr/pgmspace.h>\n";
    out += "#ifdef __cplusplus\nextern \"C\" {\n#endif\n";
    out += Declarations(report, form);
    out += "#ifdef __cplusplus\n}\n#endif\n";
    out += Constants(report, form.m_prefix, input.m_usPerEntry);
    return out + "#endif\n";
}
