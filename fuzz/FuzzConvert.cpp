// libFuzzer target over the whole conversion: any bytes as a MIDI file. Beside
// the sanitizers' checks, it stops on a text longer than the text limit plus
// one catch-up, and on an observed conversion whose text differs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "convert/ConversionObserver.h"
#include "doc/TalliskDoc.h"

namespace
{
// The text limit, the longest catch-up (every step up to 2^22 beats with
// ten-digit entries and their line breaks), and the pieces of one event and
// the finishing.
constexpr std::size_t kLongestText = 60000 + 16777217u * 11 + (16777217u / 10 + 1) * 3 + 200;

// Takes every hook, so that the observed conversion does all of its work.
class CCountingObserver : public CConversionObserver
{
public:
    std::uint64_t calls = 0;
    void OnHeader(std::uint16_t, std::uint16_t, std::uint16_t) override { ++calls; }
    void OnTrackStart(std::uint32_t) override { ++calls; }
    void OnTempo(std::uint64_t, std::uint32_t) override { ++calls; }
    void OnNoteStart(std::uint64_t, float, int, int, bool) override { ++calls; }
    void OnNoteEnd(std::uint64_t, float, int) override { ++calls; }
    void OnEntry(int) override { ++calls; }
    void OnTrackFinished(bool, std::uint16_t, std::uint32_t) override { ++calls; }
    void OnTextLimit() override { ++calls; }
};

std::string Convert(const std::uint8_t* data, std::size_t size, CConversionObserver* observer)
{
    CTalliskDoc doc;
    doc.m_text.clear();
    doc.m_observer = observer;
    doc.m_midiFile.OpenMemory(data, size);
    if (!doc.m_midiFile.Fail())
        doc.ReadMidiFile();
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
    return 0;
}
