// libFuzzer target over reading from a descriptor: any bytes as a MIDI file,
// put in a memory file (read with positions, so that the scouting threads
// read it too, also from a descriptor that stands past other bytes) and
// through a pipe (read without positions). Each text must be the one
// converted from memory.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "fuzz/FuzzBytes.h"
#include "fuzz/FuzzSupport.h"

namespace
{
[[noreturn]] void Fail(const char* what)
{
    std::perror(what);
    std::abort();
}

void WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            Fail("fuzz target: write");
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// The bytes that stand in front of the input in the memory file.
constexpr std::uint8_t kPrefix[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 'M', 'T', 'r', 'k', 0xFF};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static CFuzzConversion fromMemory, fromDescriptor;
    static const int memoryFile = ::memfd_create("tallisk-fuzz", MFD_CLOEXEC);
    if (memoryFile < 0)
        Fail("fuzz target: memfd_create");
    const std::string& text = fromMemory.Convert(data, size);

    // The memory file, from its start and then from past a prefix.
    const std::size_t skip = size % (sizeof kPrefix + 1);
    if (::ftruncate(memoryFile, 0) != 0 || ::lseek(memoryFile, 0, SEEK_SET) != 0)
        Fail("fuzz target: ftruncate");
    WriteAll(memoryFile, kPrefix, skip);
    WriteAll(memoryFile, data, size);
    if (::lseek(memoryFile, static_cast<off_t>(skip), SEEK_SET) != static_cast<off_t>(skip))
        Fail("fuzz target: lseek");
    if (Bytes(fromDescriptor.ConvertDescriptor(memoryFile)) != Bytes(text))
        std::abort();
    if (::lseek(memoryFile, static_cast<off_t>(skip), SEEK_SET) != static_cast<off_t>(skip))
        Fail("fuzz target: lseek");
    if (Bytes(fromDescriptor.ConvertDescriptor(memoryFile, true)) != Bytes(text))
        std::abort();

    // The pipe: small inputs fit its buffer, larger ones need a writer.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        Fail("fuzz target: pipe");
    std::thread writer;
    if (size <= 4096) {
        WriteAll(ends[1], data, size);
        ::close(ends[1]);
    } else
        writer = std::thread([&] {
            WriteAll(ends[1], data, size);
            ::close(ends[1]);
        });
    const bool same = Bytes(fromDescriptor.ConvertDescriptor(ends[0])) == Bytes(text);
    if (writer.joinable())
        writer.join();
    ::close(ends[0]);
    if (!same)
        std::abort();
    return 0;
}
