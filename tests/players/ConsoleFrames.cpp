/*
 * Works out which key must sound at each entry of a song and holds an emulator's record of the
 * sound chip against it. ReadConsoleFrames turns the record's text into frames; CheckConsoleFrames
 * expands each voice once through PlayedKeys, then walks the frames and converts each frame number
 * into an entry number. Failures are returned as text, so the caller decides how to report them.
 */
#include "tests/players/ConsoleFrames.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "tests/players/PlayerTestSupport.h"

std::vector<int> PlayedKeys(const CConsoleVoice& voice, std::optional<unsigned> loops, std::size_t limit)
{
    std::vector<int> keys;
    auto key = [&](std::size_t i) { return voice.m_keys[i] > 127 ? 0 : voice.m_keys[i]; };
    // A loop that is empty or runs past the array is ignored and the array plays once. An endless
    // loop therefore adds at least one key each pass and reaches the limit.
    const bool looped = loops && voice.m_loop && voice.m_loop->first < voice.m_loop->second &&
                        static_cast<std::size_t>(voice.m_loop->second) <= voice.m_keys.size();
    if (!looped) {
        for (std::size_t i = 0; i < voice.m_keys.size(); ++i)
            keys.push_back(key(i));
        return keys;
    }
    const auto [start, end] = *voice.m_loop;
    for (int i = 0; i < start; ++i)
        keys.push_back(key(static_cast<std::size_t>(i)));
    // The limit is tested between passes, so the result may exceed it: a loop from 4 to 12 with
    // limit 10 gives 4 + 8 = 12 keys.
    for (unsigned pass = 0; *loops == 0 ? keys.size() < limit : pass < *loops; ++pass)
        for (int i = start; i < end; ++i)
            keys.push_back(key(static_cast<std::size_t>(i)));
    return keys;
}

namespace
{
bool Plays(const CChannelState& state, const CConsoleChannel& channel, int key)
{
    if (key == 0)
        return state.m_volume == 0;
    // Outside the channel's range the target is the chip's nearest value instead of the true
    // pitch. Either way, a target of 440 Hz accepts 437.8 to 442.2 Hz.
    const double want = key >= channel.m_lowKey && key <= channel.m_highKey ? KeyHz(key) : channel.m_playedHz(key);
    return state.m_volume > 0 && std::fabs(state.m_hz / want - 1) <= 0.005;
}

std::string Describe(const CChannelState& state)
{
    std::ostringstream s;
    s << state.m_hz << " Hz at volume " << state.m_volume;
    return s.str();
}
} // namespace

std::vector<std::string> CheckConsoleFrames(const std::vector<CConsoleFrame>& frames,
                                            const std::vector<CConsoleChannel>& channels,
                                            const std::vector<CConsoleVoice>& voices, std::optional<unsigned> loops,
                                            double usPerEntry, double usPerFrame)
{
    std::vector<std::string> failures;
    auto fail = [&](const std::string& what) {
        if (failures.size() < 20)
            failures.push_back(what);
    };
    const auto start =
        std::find_if(frames.begin(), frames.end(), [](const CConsoleFrame& f) { return f.m_state == 1; });
    if (start == frames.end())
        return {"the song never started (no frame of state 1)"};
    const std::size_t first = static_cast<std::size_t>(start - frames.begin());
    // More entries than the record can cover, so an endless voice does not run out within it:
    // frames of 16742.7 us and entries of 20000 us give 2 entries a frame, where the clock
    // advances 0.84.
    const std::size_t limit = frames.size() * static_cast<std::size_t>(usPerFrame / usPerEntry + 2) + 2;
    std::vector<std::vector<int>> played;
    std::size_t songEntries = 0;
    for (const CConsoleVoice& v : voices) {
        played.push_back(PlayedKeys(v, loops, limit));
        songEntries = std::max(songEntries, played.back().size());
    }
    // LOOPS=0 alone is not enough: if no voice has a usable loop, each plays once and the song
    // still ends.
    const bool forEver = loops && *loops == 0 && songEntries >= limit;
    // The entry in effect k frames after the start: the clock adds a frame each update.
    auto entryAt = [&](long k) {
        // The 1e-9 keeps rounding from putting an entry that starts exactly on a frame one too
        // low.
        return k < 0 ? std::size_t{0} : static_cast<std::size_t>(std::floor(k * usPerFrame / usPerEntry + 1e-9));
    };
    auto keyOf = [&](std::size_t voice, std::size_t entry) {
        return entry < played[voice].size() ? played[voice][entry] : 0;
    };
    std::optional<long> ended;
    for (std::size_t i = first; i < frames.size(); ++i) {
        const CConsoleFrame& f = frames[i];
        const long k = static_cast<long>(i - first);
        if (f.m_state == 2 && !ended)
            ended = k;
        for (std::size_t c = 0; c < channels.size(); ++c) {
            const CChannelState& state = f.m_channels.at(c);
            bool ok = false;
            for (long d = -1; d <= 1 && !ok; ++d) {
                const std::size_t e = entryAt(k + d);
                // A channel without a voice must stay silent throughout.
                ok = Plays(state, channels[c], c < voices.size() ? keyOf(c, e) : 0);
            }
            if (!ok) {
                const std::size_t e = entryAt(k);
                const int want = c < voices.size() ? keyOf(c, e) : 0;
                fail("frame " + std::to_string(k) + " after the start (entry " + std::to_string(e) +
                     "): " + channels[c].m_name + " plays " + Describe(state) + ", not key " + std::to_string(want) +
                     (want ? " (" + std::to_string(KeyHz(want)) + " Hz)" : " (silence)"));
            }
        }
    }
    if (forEver) {
        if (ended)
            fail("a song that loops for ever ended at frame " + std::to_string(*ended));
        return failures;
    }
    long endFrame = 0;
    // For example, 20 entries of 100000 us at 16742.7 us a frame end at frame 120, as 2000000 /
    // 16742.7 is about 119.5.
    while (entryAt(endFrame) < songEntries)
        ++endFrame;
    if (!ended)
        fail("the song never ended; it should have at frame " + std::to_string(endFrame) + " after the start");
    else if (std::labs(*ended - endFrame) > 1)
        fail("the song ended at frame " + std::to_string(*ended) + " after the start, not " + std::to_string(endFrame));
    // The loop above has checked the frames after the end for silence, which proves little unless
    // enough of them were recorded.
    if (ended && frames.size() - first < static_cast<std::size_t>(*ended) + 30)
        fail("the record stops less than 30 frames after the end");
    return failures;
}

std::vector<CConsoleFrame> ReadConsoleFrames(const std::string& text, std::size_t channels)
{
    std::vector<CConsoleFrame> frames;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        CConsoleFrame f;
        f.m_channels.resize(channels);
        fields >> f.m_frame >> f.m_state;
        for (CChannelState& c : f.m_channels)
            fields >> c.m_hz >> c.m_volume;
        // A missing or non-numeric field leaves the stream failed, so a cut-off line or other
        // output of the emulator is skipped.
        if (fields)
            frames.push_back(f);
    }
    return frames;
}
