#pragma once
// What the console players' proofs share: a song's voices as the player must
// play them, and the check of an emulator's frame-by-frame record of the
// sound chip against them on the player's frame clock.
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One channel in one frame, as the emulator reports it.
struct CChannelState
{
    double m_hz = 0;
    double m_volume = 0;
};
struct CConsoleFrame
{
    long m_frame = 0;
    int m_state = 0; // the program's: 0 before the song, 1 playing, 2 ended
    std::vector<CChannelState> m_channels;
};

// A channel of the sound chip: the keys it plays within 0.5 %, and the
// frequency it plays for any key (its nearest value).
struct CConsoleChannel
{
    std::string m_name;
    int m_lowKey, m_highKey;
    double (*m_playedHz)(int key);
};

// A voice: its array and its loop line.
struct CConsoleVoice
{
    std::vector<int> m_keys;
    std::optional<std::pair<int, int>> m_loop;
};

// The keys a voice plays entry by entry: without loops (LOOPS not given) the
// whole array once; with loops K the entries before the loop, then the loop
// K times (0: for ever, up to limit entries).
std::vector<int> PlayedKeys(const CConsoleVoice& voice, std::optional<unsigned> loops, std::size_t limit);

// Checks every frame from the song's start (the first frame of state 1):
// each channel plays the key of the entry that the frame clock says is in
// effect, allowing one frame at each boundary (pitch within 0.5 % of the key
// in the channel's range, its nearest value outside it; silence silent), the
// end comes on time, and every channel is silent after it. Returns the
// failures, at most 20; none means the record is right.
std::vector<std::string> CheckConsoleFrames(const std::vector<CConsoleFrame>& frames,
                                            const std::vector<CConsoleChannel>& channels,
                                            const std::vector<CConsoleVoice>& voices, std::optional<unsigned> loops,
                                            double usPerEntry, double usPerFrame);

// Reads "FRAME STATE HZ VOLUME HZ VOLUME ..." lines.
std::vector<CConsoleFrame> ReadConsoleFrames(const std::string& text, std::size_t channels);
