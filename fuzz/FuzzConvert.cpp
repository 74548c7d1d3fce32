// libFuzzer target over the whole conversion: any bytes as a MIDI file. Beside
// the sanitizers' checks, it stops on a text longer than the text limit plus
// one catch-up, and on an observed conversion, or one with every track
// scouted ahead by other threads (in pieces), whose text differs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "convert/ConversionObserver.h"
#include "convert/MidiConversion.h"
#include "convert/TrackLookahead.h"
#include "tests/support/CountingObserver.h"

namespace
{
// The text limit, the longest catch-up (every step up to 2^22 beats with
// ten-digit entries and their line breaks), and the pieces of one event and
// the finishing.
constexpr std::size_t kLongestText = 60000 + 16777217u * 11 + (16777217u / 10 + 1) * 3 + 200;

std::string Convert(const std::uint8_t* data, std::size_t size, CConversionObserver* observer, bool lookahead = false)
{
    CMidiConversion doc;
    doc.m_text.clear();
    doc.m_observer = observer;
    doc.m_midiFile.OpenMemory(data, size);
    {
        // Every track chunk scouted before the conversion meets it, in
        // pieces of a few events.
        CTrackLookahead scouts(doc.m_midiFile, lookahead ? 2 : 0, 0, 24);
        scouts.WaitUntilIdle();
        if (lookahead)
            doc.m_lookahead = &scouts;
        if (!doc.m_midiFile.Fail())
            doc.ReadMidiFile();
        doc.m_lookahead = nullptr;
    }
    doc.m_midiFile.Close();
    return std::move(doc.m_text);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string plain = Convert(data, size, nullptr);
    if (plain.size() > kLongestText)
        std::abort();
    CCountingObserver observer;
    if (Convert(data, size, &observer) != plain)
        std::abort();
    if (Convert(data, size, nullptr, true) != plain)
        std::abort();
    return 0;
}
