#include "convert/ConversionOptions.h"

#include <cstdio>

bool CConversionOptions::HasNoteRules() const
{
    return m_voice != EVoice::kLast || m_channels != 0xFFFF || m_transpose != 0 || m_rangeLow || m_rearticulate;
}

bool CConversionOptions::IsDefault() const
{
    return !HasNoteRules() && !HasTextForm() && m_step == 0.25f && !m_gridMs && !m_loop && !m_wavLoops && !m_fitBytes;
}

const char* CConversionOptions::VoiceName(EVoice voice)
{
    switch (voice) {
    case EVoice::kHighest:
        return "highest";
    case EVoice::kLowest:
        return "lowest";
    case EVoice::kLast:
        break;
    }
    return "last";
}

const char* CConversionOptions::TypeName(EEntryType type)
{
    switch (type) {
    case EEntryType::kSignedChar:
        return "signed char";
    case EEntryType::kUnsignedChar:
        return "unsigned char";
    case EEntryType::kUint8:
        return "uint8_t";
    case EEntryType::kChar:
        break;
    }
    return "char";
}

std::string CConversionOptions::ChannelList(std::uint16_t channels)
{
    std::string list;
    for (int first = 0; first < 16;) {
        if (!(channels >> first & 1)) {
            ++first;
            continue;
        }
        int last = first;
        while (last + 1 < 16 && (channels >> (last + 1) & 1))
            ++last;
        if (!list.empty())
            list += ',';
        list += std::to_string(first + 1);
        if (last > first)
            list += '-' + std::to_string(last + 1);
        first = last + 1;
    }
    return list;
}

std::string CConversionOptions::KeyName(int key)
{
    static const char* const kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return std::string(kNames[key % 12]) + std::to_string(key / 12 - 1);
}

std::vector<CConversionOptions::CInEffect> CConversionOptions::InEffect() const
{
    std::vector<CInEffect> options;
    if (m_voice != EVoice::kLast)
        options.push_back({"--voice", VoiceName(m_voice)});
    if (m_channels == (0xFFFF & ~(1u << 9)))
        options.push_back({"--no-drums", ""});
    else if (m_channels != 0xFFFF)
        options.push_back({"--channels", ChannelList(m_channels)});
    if (m_transpose != 0)
        options.push_back({"--transpose", std::to_string(m_transpose)});
    if (m_rangeLow && m_rangeHigh)
        options.push_back({"--range", KeyName(*m_rangeLow) + "-" + KeyName(*m_rangeHigh)});
    if (m_rearticulate)
        options.push_back({"--rearticulate", ""});
    if (m_type != EEntryType::kChar)
        options.push_back({"--type", TypeName(m_type)});
    if (m_progmem)
        options.push_back({"--progmem", ""});
    if (!m_prefix.empty())
        options.push_back({"--prefix", m_prefix});
    char number[32];
    if (m_step != 0.25f) {
        std::snprintf(number, sizeof number, "%g", static_cast<double>(m_step));
        options.push_back({"--step", number});
    }
    if (m_gridMs) {
        std::snprintf(number, sizeof number, "%g", *m_gridMs);
        options.push_back({"--grid-ms", number});
    }
    if (m_loop)
        options.push_back({"--loop", ""});
    if (m_wavLoops)
        options.push_back({"--wav-loops", std::to_string(*m_wavLoops)});
    if (m_fitBytes)
        options.push_back({"--fit", std::to_string(*m_fitBytes)});
    return options;
}
