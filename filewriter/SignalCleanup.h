#pragma once
#include <cstddef>
#include <signal.h>
#include <string>

// While a write is under way, SIGINT, SIGTERM and SIGHUP first undo it: a
// named temporary file is removed, and a file being rewritten in place gets
// its old contents back. The signal then takes its default action, so the
// process ends with that signal's status. Signals that the program handles or
// ignores itself are left alone. SIGKILL cannot be caught; the writer avoids
// named temporaries where it can for that reason.
//
// Internal to the file writer; one object watches one write.
class CSignalCleanup
{
public:
    CSignalCleanup() = default;
    ~CSignalCleanup() { Release(); }
    CSignalCleanup(const CSignalCleanup&) = delete;
    CSignalCleanup& operator=(const CSignalCleanup&) = delete;

    // Removes path on one of the signals. False when every slot is taken
    // (the write goes on unwatched).
    bool WatchName(const std::string& path);
    // Puts size bytes from data back into fd on one of the signals; data must
    // stay valid until Release.
    bool WatchInPlace(int fd, const char* data, std::size_t size);
    // Stops watching.
    void Release();

    // Blocks the three signals in this thread for the life of the object, so
    // that a few steps run as one (creating a file and watching its name,
    // naming a file and renaming it). A signal handled meanwhile on another
    // thread waits for the block to end before it undoes anything; a block
    // begun after such a signal waits for the process to end.
    class CBlock
    {
    public:
        CBlock();
        ~CBlock();
        CBlock(const CBlock&) = delete;
        CBlock& operator=(const CBlock&) = delete;

    private:
        sigset_t m_old{};
    };

private:
    bool Watch(int kind, const std::string& path, int fd, const char* data, std::size_t size);

    int m_slot = -1;
};
