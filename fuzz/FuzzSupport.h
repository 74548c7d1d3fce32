#pragma once
// What the fuzz targets share: a conversion kept from one input to the next,
// and an observer that takes every hook at little cost (fuzz/FuzzBytes.h
// reads converted text back).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "convert/ConversionObserver.h"
#include "convert/MidiConversion.h"
#include "convert/TrackLookahead.h"

// The hooks are called once per entry, millions of times for a long
// catch-up: they carry no coverage or sanitizer checks of their own, the
// conversion that calls them does.
#if defined(__clang__)
#define TALLISK_FUZZ_UNCHECKED __attribute__((no_sanitize("coverage", "address", "undefined")))
#else
#define TALLISK_FUZZ_UNCHECKED
#endif

// The text limit, the longest catch-up (every step up to 2^22 beats with
// ten-digit entries and their line breaks), and the pieces of one event and
// the finishing.
constexpr std::size_t kFuzzLongestText = 60000 + 16777217u * 11 + (16777217u / 10 + 1) * 3 + 200;

// Takes every hook, so that an observed conversion does all of its work.
class CEveryHook : public CConversionObserver
{
public:
    std::uint64_t m_calls = 0;
    TALLISK_FUZZ_UNCHECKED void OnHeader(std::uint16_t, std::uint16_t, std::uint16_t) override { ++m_calls; }
    TALLISK_FUZZ_UNCHECKED void OnTrackStart(std::uint32_t) override { ++m_calls; }
    TALLISK_FUZZ_UNCHECKED void OnTempo(std::uint64_t, std::uint32_t) override { ++m_calls; }
    TALLISK_FUZZ_UNCHECKED void OnNoteStart(std::uint64_t, float, int, int, bool) override { ++m_calls; }
    TALLISK_FUZZ_UNCHECKED void OnNoteEnd(std::uint64_t, float, int) override { ++m_calls; }
    TALLISK_FUZZ_UNCHECKED void OnEntry(int) override { ++m_calls; }
    TALLISK_FUZZ_UNCHECKED void OnEntries(int, std::uint64_t count) override { m_calls += count; }
    TALLISK_FUZZ_UNCHECKED void OnTrackFinished(bool, std::uint16_t, std::uint32_t) override { ++m_calls; }
    TALLISK_FUZZ_UNCHECKED void OnTextLimit() override { ++m_calls; }
};

// One conversion object kept for every input of a run: its text keeps its
// room, so that a text of tens of megabytes is not allocated, faulted in
// and zeroed again for each input (that was most of the kernel's time).
class CFuzzConversion
{
public:
    // Converts `size` bytes at `data`; with `lookahead`, every track chunk
    // is scouted by another thread before the conversion meets it.
    const std::string& Convert(const std::uint8_t* data, std::size_t size, CConversionObserver* observer = nullptr,
                               bool lookahead = false)
    {
        m_doc.m_midiFile.OpenMemory(data, size);
        return Run(observer, lookahead);
    }
    // The options of the conversions to come.
    CConversionOptions& Options() { return m_doc.m_options; }
    // The same through a descriptor, which stays owned by the caller.
    const std::string& ConvertDescriptor(int fd, bool lookahead = false)
    {
        m_doc.m_midiFile.Attach(fd);
        return Run(nullptr, lookahead);
    }

private:
    const std::string& Run(CConversionObserver* observer, bool lookahead)
    {
        m_doc.m_text.clear();
        m_doc.m_observer = observer;
        if (lookahead) {
            // Every track chunk scouted before the conversion meets it, in
            // pieces of a few events, by two threads kept for every input
            // (starting them for each cost more than most conversions).
            static CScoutThreads threads(2);
            CTrackLookahead scouts(m_doc.m_midiFile, threads, 0, 24);
            scouts.WaitUntilIdle();
            m_doc.m_lookahead = &scouts;
            if (!m_doc.m_midiFile.Fail())
                m_doc.ReadMidiFile();
            m_doc.m_lookahead = nullptr;
        } else if (!m_doc.m_midiFile.Fail())
            m_doc.ReadMidiFile();
        m_doc.m_observer = nullptr;
        m_doc.m_midiFile.Close();
        return m_doc.m_text;
    }

    CMidiConversion m_doc;
};
