// libFuzzer target over the whole conversion: any bytes as a MIDI file. Beside
// the sanitizers' checks, it stops on a text longer than the text limit plus
// one catch-up; on an observed conversion, or one with every track scouted
// ahead by other threads (in pieces), whose text differs; and on a text that
// the reference converter (tests/support) writes otherwise, plain or under
// options that take the rules path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzBytes.h"
#include "fuzz/FuzzSupport.h"
#include "tests/support/ReferenceConverter.h"

namespace
{
// The reference writes one entry at a time: it checks texts up to this
// length, which leaves out only the long catch-ups that the real converter
// counts rather than writes.
constexpr std::size_t kReferenceText = 1u << 18;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static CFuzzConversion plain, observed, scouted, ruled;
    static CEveryHook hooks;
    static const bool ruledSet = [] {
        ruled.Options().m_type = CConversionOptions::EEntryType::kSignedChar;
        ruled.Options().m_prefix = "r_";
        return true;
    }();
    (void)ruledSet;
    const std::string& text = plain.Convert(data, size);
    if (text.size() > kFuzzLongestText)
        std::abort();
    if (Bytes(observed.Convert(data, size, &hooks)) != Bytes(text))
        std::abort();
    if (Bytes(scouted.Convert(data, size, nullptr, true)) != Bytes(text))
        std::abort();
    if (text.size() <= kReferenceText) {
        // The reference's text keeps its room too.
        static std::string room;
        const std::optional<std::string_view> reference = ReferenceConvert(room, data, size, {}, kReferenceText);
        if (reference && Bytes(*reference) != Bytes(text))
            std::abort();
        const std::string& ruledText = ruled.Convert(data, size);
        const std::optional<std::string_view> ruledReference =
            ReferenceConvert(room, data, size, {"signed char", "r_"}, kReferenceText);
        if (ruledReference && Bytes(*ruledReference) != Bytes(ruledText))
            std::abort();
    }
    return 0;
}
