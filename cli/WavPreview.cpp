#include "cli/WavPreview.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <sndfile.h>
#include <string>
#include <type_traits>

#include "cli/OutputError.h"
#include "filewriter/FileWriter.h"

namespace
{
// libsndfile is loaded when a preview is written rather than linked: with the
// codec libraries it brings, it would add about a millisecond to every start
// of tallisk-convert, more than converting a small file takes.
struct SSndfile
{
    decltype(&sf_open_fd) openFd = nullptr;
    decltype(&sf_write_short) writeShort = nullptr;
    decltype(&sf_close) close = nullptr;
    decltype(&sf_strerror) strerror = nullptr;
};

// The library's functions, or nullptr with the reason in error.
const SSndfile* LoadSndfile(std::string& error)
{
    static SSndfile functions;
    static std::string failure;
    static const bool loaded = [] {
        void* const library = ::dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* const reason = ::dlerror();
            failure = reason != nullptr ? reason : "libsndfile.so.1 could not be loaded";
            return false;
        }
        const auto find = [library](const char* name, auto& function) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
            if (function == nullptr)
                failure = std::string("libsndfile.so.1 lacks ") + name;
            return function != nullptr;
        };
        return find("sf_open_fd", functions.openFd) && find("sf_write_short", functions.writeShort) &&
               find("sf_close", functions.close) && find("sf_strerror", functions.strerror);
    }();
    if (!loaded)
        error = failure;
    return loaded ? &functions : nullptr;
}
} // namespace

CWavPreview::CWavPreview(std::vector<const std::vector<std::int8_t>*> arrays, double secondsPerEntry)
    : CWavPreview(std::move(arrays), {}, 0, secondsPerEntry)
{}

CWavPreview::CWavPreview(std::vector<const std::vector<std::int8_t>*> arrays,
                         const std::vector<std::optional<SLoop>>& loops, unsigned loopTimes, double secondsPerEntry)
    : m_framesPerEntry(std::isfinite(secondsPerEntry) && secondsPerEntry > 0 ? secondsPerEntry * kSampleRate : 0)
{
    std::size_t longest = 0;
    for (std::size_t i = 0; i < arrays.size(); ++i) {
        SVoice voice{arrays[i]};
        voice.m_played = arrays[i]->size();
        if (i < loops.size() && loops[i] && loops[i]->m_start < loops[i]->m_end &&
            loops[i]->m_end <= arrays[i]->size()) {
            voice.m_loopStart = loops[i]->m_start;
            voice.m_loopLength = loops[i]->m_end - loops[i]->m_start;
            voice.m_played = voice.m_loopStart + voice.m_loopLength * loopTimes;
        }
        m_voices.push_back(voice);
        longest = std::max(longest, voice.m_played);
    }
    const double frames = std::round(static_cast<double>(longest) * m_framesPerEntry);
    const double maxFrames = kMaxSeconds * kSampleRate;
    m_cut = frames > maxFrames;
    m_frames = static_cast<std::uint64_t>(std::min(frames, maxFrames));
    // Full scale shared among the voices, with some headroom.
    m_amplitude = m_voices.empty() ? 0 : static_cast<int>(24000 / m_voices.size());
}

int CWavPreview::KeyAt(const SVoice& voice, std::size_t played)
{
    if (voice.m_loopLength == 0 || played < voice.m_loopStart)
        return (*voice.m_keys)[played];
    return (*voice.m_keys)[voice.m_loopStart + (played - voice.m_loopStart) % voice.m_loopLength];
}

double CWavPreview::Frequency(int key)
{
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

std::uint64_t CWavPreview::EntryStart(std::uint64_t entry) const
{
    return static_cast<std::uint64_t>(std::llround(static_cast<double>(entry) * m_framesPerEntry));
}

std::size_t CWavPreview::Render(std::int16_t* out, std::size_t capacity)
{
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, m_frames - m_position));
    std::fill(out, out + count, std::int16_t{0});
    for (SVoice& voice : m_voices) {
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
                    if (voice.m_phase >= 1.0)
                        voice.m_phase -= 1.0;
                }
            } else {
                // Silence; the next tone starts at the beginning of its wave.
                voice.m_phase = 0;
                frame = entryEnd;
            }
            if (frame == EntryStart(voice.m_next + 1))
                ++voice.m_next;
        }
    }
    m_position += count;
    return count;
}

std::string CWavPreview::WriteWav(const std::string& path)
{
    std::string error;
    const SSndfile* const sndfile = LoadSndfile(error);
    if (sndfile == nullptr)
        return error;
    CFileWriter file;
    if (!file.Open(path))
        return OutputErrorText(file);
    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sound = sndfile->openFd(file.Descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (!sound) {
        error = sndfile->strerror(nullptr);
        file.Abandon();
        return OutputErrorText(file, error);
    }
    std::vector<std::int16_t> block(65536);
    while (const std::size_t n = Render(block.data(), block.size())) {
        if (sndfile->writeShort(sound, block.data(), static_cast<sf_count_t>(n)) != static_cast<sf_count_t>(n)) {
            error = sndfile->strerror(sound);
            break;
        }
    }
    if (sndfile->close(sound) != 0 && error.empty())
        error = "the sound file could not be finished";
    if (!error.empty()) {
        file.Abandon();
        return OutputErrorText(file, error);
    }
    if (!file.Commit())
        return OutputErrorText(file);
    return {};
}
