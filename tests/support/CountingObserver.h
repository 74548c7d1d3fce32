#pragma once
#include <cstdint>

#include "convert/ConversionObserver.h"

// Takes every hook and counts the calls, so that an observed conversion does
// all of its work; used to check that observing never changes the text.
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
