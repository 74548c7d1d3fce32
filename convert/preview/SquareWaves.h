#pragma once
#include <cstdint>
#include <optional>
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

    // The entries [m_start, m_end) of an array that a player repeats.
    struct CLoop
    {
        std::size_t m_start;
        std::size_t m_end;
    };
    // One mono sample stream of 16-bit values.
    struct CVoice
    {
        const std::vector<std::int8_t>* m_keys;
        std::size_t m_next = 0;   // next entry played
        double m_phase = 0;       // 0 to 1 within the wave's period
        std::size_t m_played = 0; // entries played in all
        std::size_t m_loopStart = 0;
        std::size_t m_loopLength = 0; // 0: no loop
    };

    // The arrays are not copied: they must outlive the renderer.
    CSquareWaves(std::vector<const std::vector<std::int8_t>*> arrays, double secondsPerEntry);
    // With loops (one per array, or none for an array without one): such an
    // array plays the entries before its loop, then the loop `loopTimes`
    // times, and stops there.
    CSquareWaves(std::vector<const std::vector<std::int8_t>*> arrays, const std::vector<std::optional<CLoop>>& loops,
                 unsigned loopTimes, double secondsPerEntry);

    // Frames (samples) of the whole preview.
    std::uint64_t Frames() const { return m_frames; }
    bool WasCut() const { return m_cut; }
    // Fills the next block of samples; returns how many were written, 0 at the end.
    std::size_t Render(std::int16_t* out, std::size_t capacity);

    // The entry that sounds at this frame (the same for every array).
    std::uint64_t EntryAt(std::uint64_t frame) const;

    static double Frequency(int key);

private:
    static int KeyAt(const CVoice& voice, std::size_t played);
    std::uint64_t EntryStart(std::uint64_t entry) const;

    std::vector<CVoice> m_voices;
    double m_framesPerEntry;
    std::uint64_t m_frames = 0;
    std::uint64_t m_position = 0;
    bool m_cut = false;
    int m_amplitude = 0;
};
