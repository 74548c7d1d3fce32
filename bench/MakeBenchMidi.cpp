// Writes the benchmark's MIDI files: make-bench-midi OUT [MEGABYTES] the
// controller file (100 MB unless told), make-bench-midi OUT --mixed
// [MEGABYTES] the mixed streams of a sequencer (--mixed-long: the last of
// its tracks half the file), or the longest catch-up with
// --longest-catch-up.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BenchFiles.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s OUT [MEGABYTES | --mixed[-long] [MEGABYTES] | --longest-catch-up]\n", argv[0]);
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    if (argc == 3 && std::strcmp(argv[2], "--longest-catch-up") == 0) {
        bytes = BenchFiles::MakeLongestCatchUpFile();
    } else if (argc >= 3 && (std::strcmp(argv[2], "--mixed") == 0 || std::strcmp(argv[2], "--mixed-long") == 0)) {
        const unsigned long megabytes = argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 100;
        bytes = BenchFiles::MakeMixedFile(static_cast<std::size_t>(megabytes) * 1000 * 1000,
                                          std::strcmp(argv[2], "--mixed-long") == 0);
    } else if (argc == 4) {
        std::fprintf(stderr, "usage: %s OUT [MEGABYTES | --mixed[-long] [MEGABYTES] | --longest-catch-up]\n", argv[0]);
        return 2;
    } else {
        const unsigned long megabytes = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 100;
        bytes = BenchFiles::MakeControllerFile(static_cast<std::size_t>(megabytes) * 1000 * 1000);
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
