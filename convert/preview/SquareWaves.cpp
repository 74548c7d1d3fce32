/*
 * Turns arrays of keys into one mono stream of mixed square waves. The constructor settles how
 * many entries each voice plays, the total frames and the share of loudness; Render then moves a
 * shared position forward block by block, while each voice keeps its own entry and phase between
 * calls. Render and EntryAt both take entry boundaries from EntryStart, so sound and reported
 * position agree.
 */
#include "convert/preview/SquareWaves.h"

#include <algorithm>
#include <cmath>
#include <utility>

CSquareWaves::CSquareWaves(std::vector<const std::vector<std::int8_t>*> arrays, double secondsPerEntry)
    : CSquareWaves(std::move(arrays), {}, 0, secondsPerEntry)
{}

CSquareWaves::CSquareWaves(std::vector<const std::vector<std::int8_t>*> arrays,
                           const std::vector<std::optional<CLoop>>& loops, unsigned loopTimes, double secondsPerEntry)
    : m_framesPerEntry(std::isfinite(secondsPerEntry) && secondsPerEntry > 0 ? secondsPerEntry * kSampleRate : 0)
{
    std::size_t longest = 0;
    for (std::size_t i = 0; i < arrays.size(); ++i) {
        CVoice voice{arrays[i]};
        voice.m_played = arrays[i]->size();
        // An empty loop or one reaching past the array is ignored, and the array plays once
        // through.
        if (i < loops.size() && loops[i] && loops[i]->m_start < loops[i]->m_end &&
            loops[i]->m_end <= arrays[i]->size()) {
            voice.m_loopStart = loops[i]->m_start;
            voice.m_loopLength = loops[i]->m_end - loops[i]->m_start;
            // Entries after the loop are not played: a loop [2, 6) taken 3 times gives 2 + 4 * 3 =
            // 14.
            voice.m_played = voice.m_loopStart + voice.m_loopLength * loopTimes;
        }
        m_voices.push_back(voice);
        longest = std::max(longest, voice.m_played);
    }
    const double frames = std::round(static_cast<double>(longest) * m_framesPerEntry);
    const double maxFrames = kMaxSeconds * kSampleRate;
    m_cut = frames > maxFrames;
    // Capped while still a double, so a huge length cannot overflow the cast.
    m_frames = static_cast<std::uint64_t>(std::min(frames, maxFrames));
    // Full scale shared among the voices, with some headroom.
    m_amplitude = m_voices.empty() ? 0 : static_cast<int>(24000 / m_voices.size());
}

int CSquareWaves::KeyAt(const CVoice& voice, std::size_t played)
{
    if (voice.m_loopLength == 0 || played < voice.m_loopStart)
        return (*voice.m_keys)[played];
    // With a loop [2, 6), played 7 gives 2 + 5 % 4 = entry 3.
    return (*voice.m_keys)[voice.m_loopStart + (played - voice.m_loopStart) % voice.m_loopLength];
}

double CSquareWaves::Frequency(int key)
{
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

std::uint64_t CSquareWaves::EntryStart(std::uint64_t entry) const
{
    // Rounding the product keeps errors from adding up: at 100.4 frames per entry, the starts are
    // 0, 100, 201, 301.
    return static_cast<std::uint64_t>(std::llround(static_cast<double>(entry) * m_framesPerEntry));
}

std::size_t CSquareWaves::Render(std::int16_t* out, std::size_t capacity)
{
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, m_frames - m_position));
    std::fill(out, out + count, std::int16_t{0});
    for (CVoice& voice : m_voices) {
        std::uint64_t frame = m_position;
        const std::uint64_t blockEnd = m_position + count;
        while (frame < blockEnd && voice.m_next < voice.m_played) {
            const std::uint64_t entryEnd = std::min(EntryStart(voice.m_next + 1), blockEnd);
            const int key = KeyAt(voice, voice.m_next);
            if (key > 0) {
                const double step = Frequency(key) / kSampleRate;
                for (; frame < entryEnd; ++frame) {
                    out[frame - m_position] = static_cast<std::int16_t>(
                        out[frame - m_position] + (voice.m_phase < 0.5 ? m_amplitude : -m_amplitude));
                    voice.m_phase += step;
                    // One subtraction is enough: key 127, the highest, steps about 0.28.
                    if (voice.m_phase >= 1.0)
                        voice.m_phase -= 1.0;
                }
            } else {
                // Silence; the next tone starts at the beginning of its wave.
                voice.m_phase = 0;
                frame = entryEnd;
            }
            // An entry cut by the block's end stays current and resumes in the next call.
            if (frame == EntryStart(voice.m_next + 1))
                ++voice.m_next;
        }
    }
    m_position += count;
    return count;
}

std::uint64_t CSquareWaves::EntryAt(std::uint64_t frame) const
{
    // Without this, every entry would start at 0 and the last loop would never end.
    if (m_framesPerEntry <= 0)
        return 0;
    auto entry = static_cast<std::uint64_t>(static_cast<double>(frame) / m_framesPerEntry);
    // EntryStart rounds: step to the entry whose span holds the frame.
    while (entry > 0 && EntryStart(entry) > frame)
        --entry;
    // At 100.4 frames per entry, frame 100 divides to entry 0, but entry 1 already starts there.
    while (EntryStart(entry + 1) <= frame)
        ++entry;
    return entry;
}
