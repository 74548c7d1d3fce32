// libFuzzer target over the whole conversion: any bytes as a MIDI file. Beside
// the sanitizers' checks, it stops on a text longer than the text limit plus
// one catch-up, and on an observed conversion, or one with every track
// scouted ahead by other threads (in pieces), whose text differs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static CFuzzConversion plain, observed, scouted;
    static CEveryHook hooks;
    const std::string& text = plain.Convert(data, size);
    if (text.size() > kFuzzLongestText)
        std::abort();
    if (observed.Convert(data, size, &hooks) != text)
        std::abort();
    if (scouted.Convert(data, size, nullptr, true) != text)
        std::abort();
    return 0;
}
