#include "cli/WavPreview.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <sndfile.h>
#include <string>
#include <type_traits>
#include <unistd.h>

#include "cli/OutputError.h"
#include "filewriter/FileWriter.h"

namespace
{
// libsndfile is loaded when a preview is written rather than linked: with the
// codec libraries it brings, it would add about a millisecond to every start
// of tallisk-convert, more than converting a small file takes.
struct CSndfile
{
    decltype(&sf_open_fd) openFd = nullptr;
    decltype(&sf_write_short) writeShort = nullptr;
    decltype(&sf_close) close = nullptr;
    decltype(&sf_strerror) strerror = nullptr;
};

// The library's functions, or nullptr with the reason in error.
const CSndfile* LoadSndfile(std::string& error)
{
    static CSndfile functions;
    static std::string failure;
    // The initialiser runs once per process, so a failed load is not tried again and later calls
    // give the same reason.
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
        // The chain stops at the first missing function, so the reason names that one.
        return find("sf_open_fd", functions.openFd) && find("sf_write_short", functions.writeShort) &&
               find("sf_close", functions.close) && find("sf_strerror", functions.strerror);
    }();
    if (!loaded)
        error = failure;
    return loaded ? &functions : nullptr;
}
} // namespace

std::string CWavPreview::WriteWav(const std::string& path)
{
    std::string error;
    const CSndfile* const sndfile = LoadSndfile(error);
    if (sndfile == nullptr)
        return error;
    CFileWriter file;
    if (!file.Open(path))
        return OutputErrorText(file);
    // A WAV file's header gives its length, which is known only once the
    // sound is written: the writer goes back to it, which a pipe cannot do.
    if (::lseek(file.Descriptor(), 0, SEEK_CUR) < 0 && errno == ESPIPE) {
        file.Abandon();
        return OutputErrorText(file, "a WAV preview cannot be written to a pipe or socket; name a file");
    }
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
