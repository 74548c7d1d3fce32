#include "convert/TextPieces.h"

#include <charconv>

namespace TextPieces
{
namespace
{
// Appends the decimal digits of a value, as "%i" prints a non-negative number.
void AppendDecimal(std::string& text, std::uint32_t value)
{
    char digits[10];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, result.ptr);
}
} // namespace

void AppendHeaderComment(std::string& text, std::uint16_t format, std::uint16_t tracks, std::uint16_t division)
{
    text += "/*Format:";
    AppendDecimal(text, format);
    text += ", Tracks:";
    AppendDecimal(text, tracks);
    text += " TPQ:";
    AppendDecimal(text, division);
    text += "*/\r\n";
}

void AppendArrayOpening(std::string& text, std::uint16_t trackNumber)
{
    text += "const char Track";
    AppendDecimal(text, trackNumber);
    text += "[]={\r\n ";
}

void AppendLengthLine(std::string& text, std::uint16_t trackNumber, std::uint32_t entryCount)
{
    text += "\r\nconst int TrackLength";
    AppendDecimal(text, trackNumber);
    text += "[]={";
    AppendDecimal(text, entryCount);
    text += "};\r\n\r\n";
}

CTextForm FormOf(const CConversionOptions& options)
{
    CTextForm form;
    if (options.m_progmem && options.m_type != CConversionOptions::EEntryType::kUint8)
        form.m_type = "unsigned char";
    else
        form.m_type = CConversionOptions::TypeName(options.m_type);
    form.m_progmem = options.m_progmem;
    form.m_prefix = options.m_prefix;
    form.m_includeStdint = options.m_type == CConversionOptions::EEntryType::kUint8;
    return form;
}

void AppendIncludes(std::string& text, const CTextForm& form)
{
    if (form.m_includeStdint)
        text += "#include <stdint.h>\r\n";
    if (form.m_progmem)
        text += "#include <avr/pgmspace.h>\r\n";
}

void AppendArrayOpening(std::string& text, const CTextForm& form, std::uint16_t trackNumber)
{
    text += "const ";
    text += form.m_type;
    text += ' ';
    text += form.m_prefix;
    text += "Track";
    AppendDecimal(text, trackNumber);
    text += form.m_progmem ? "[] PROGMEM={\r\n " : "[]={\r\n ";
}

void AppendLengthLine(std::string& text, const CTextForm& form, std::uint16_t trackNumber, std::uint32_t entryCount)
{
    text += "\r\nconst int ";
    text += form.m_prefix;
    text += "TrackLength";
    AppendDecimal(text, trackNumber);
    text += "[]={";
    AppendDecimal(text, entryCount);
    text += "};\r\n\r\n";
}

void AppendLoopLine(std::string& text, const CTextForm& form, std::uint16_t trackNumber, std::uint32_t start,
                    std::uint32_t end)
{
    text += "const int ";
    text += form.m_prefix;
    text += "TrackLoop";
    AppendDecimal(text, trackNumber);
    text += "[]={";
    AppendDecimal(text, start);
    text += ",";
    AppendDecimal(text, end);
    text += "};\r\n\r\n";
}
} // namespace TextPieces
