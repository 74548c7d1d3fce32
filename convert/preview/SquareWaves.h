#pragma once
#include <cstdint>
#include <vector>

// Renders arrays as a beeper or tone generator plays them: every entry lasts
// the same time; a key k above 0 is a square wave of 440 * 2^((k - 69) / 12)
// Hz, 0 (and every negative key) silence. Several arrays sound together, each
// with an equal share of the loudness; a shorter array falls silent at its end.
// Shared by the command line's WAV preview and the editor's Play.
class CSquareWaves
{
public:
    static constexpr int kSampleRate = 44100;
    // A preview never plays longer than this; longer arrays are cut here.
    static constexpr double kMaxSeconds = 3600.0;

    // One mono sample stream of 16-bit values.
    struct SVoice
    {
        const std::vector<std::int8_t>* m_keys;
        std::size_t m_next = 0; // next entry
        double m_phase = 0;     // 0 to 1 within the wave's period
    };

    // The arrays are not copied: they must outlive the renderer.
    CSquareWaves(std::vector<const std::vector<std::int8_t>*> arrays, double secondsPerEntry);

    // Frames (samples) of the whole preview.
    std::uint64_t Frames() const { return m_frames; }
    bool WasCut() const { return m_cut; }
    // Fills the next block of samples; returns how many were written, 0 at the end.
    std::size_t Render(std::int16_t* out, std::size_t capacity);

    // The entry that sounds at this frame (the same for every array).
    std::uint64_t EntryAt(std::uint64_t frame) const;

    static double Frequency(int key);

private:
    std::uint64_t EntryStart(std::uint64_t entry) const;

    std::vector<SVoice> m_voices;
    double m_framesPerEntry;
    std::uint64_t m_frames = 0;
    std::uint64_t m_position = 0;
    bool m_cut = false;
    int m_amplitude = 0;
};
