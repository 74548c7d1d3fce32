#include "filewriter/SignalCleanup.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <time.h>
#include <unistd.h>

namespace
{
enum EKind : int {
    kFree = 0,
    // Owned by a watch but not ready for the handler, which skips it: the state while the fields
    // are filled and while a release is under way.
    kClaimed = 1,
    kName = 2,
    kInPlace = 3,
};

// What the handler may undo. A slot's fields are filled while it is claimed
// and published by storing its kind; the handler reads nothing else. The
// path's room is taken when a slot is first claimed and kept for good, so
// that the handler never meets freed memory.
struct CSlot
{
    std::atomic<int> m_kind{kFree};
    char* m_path = nullptr; // PATH_MAX + 1 bytes
    int m_fd = 0;           // set with the rest when claimed; zero keeps the table out of the file
    const char* m_data = nullptr;
    std::size_t m_size = 0;
};

// Enough for every file that a batch keeps pending at once, and more.
constexpr int kSlots = 16384;
CSlot g_slots[kSlots];
// One past the highest slot ever claimed: the handler looks no further.
std::atomic<int> g_slotsUsed{0};

// Threads inside a CBlock, creating or renaming a named file; and whether a
// handler has begun. A handler waits for the first to drop to 0, and a
// CBlock begun after it never starts: so no name is made that the handler
// does not see.
std::atomic<int> g_busy{0};
std::atomic<bool> g_dying{false};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::mutex g_mutex; // guards the two below; never taken by the handler
int g_watched = 0;
bool g_installed[sizeof kSignals / sizeof kSignals[0]] = {};

void RestoreInPlace(const CSlot& slot)
{
    // Emptying the file first drops new bytes beyond the old length: with 10 old bytes and 4000
    // new ones, writing back alone would leave 3990 behind. pwrite takes explicit offsets, so the
    // writer's file position does not matter.
    if (::ftruncate(slot.m_fd, 0) != 0)
        return;
    std::size_t done = 0;
    while (done < slot.m_size) {
        const ssize_t n = ::pwrite(slot.m_fd, slot.m_data + done, slot.m_size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
    ::fsync(slot.m_fd);
}

// Waits (a few seconds at most) until no other thread is inside a CBlock.
void WaitForBlocks()
{
    timespec pause{0, 1000000};
    for (int i = 0; i < 3000 && g_busy.load() > 0; ++i)
        ::nanosleep(&pause, nullptr);
}

extern "C" void OnSignal(int signal)
{
    const int savedErrno = errno;
    g_dying.store(true);
    WaitForBlocks();
    const int used = g_slotsUsed.load(std::memory_order_acquire);
    for (int i = 0; i < used; ++i) {
        CSlot& slot = g_slots[i];
        const int kind = slot.m_kind.load(std::memory_order_acquire);
        if (kind == kName)
            ::unlink(slot.m_path);
        else if (kind == kInPlace)
            RestoreInPlace(slot);
    }
    errno = savedErrno;
    // SA_RESETHAND has put the default action back, and SA_NODEFER lets the
    // signal through at once: the process ends as the signal would end it.
    ::raise(signal);
}

void Install()
{
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        struct sigaction old
        {};
        // An ignored signal stays ignored too, such as SIGHUP under nohup.
        if (::sigaction(kSignals[i], nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 ||
            old.sa_handler != SIG_DFL)
            continue; // the program's own choice
        struct sigaction action
        {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        g_installed[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

void Uninstall()
{
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        if (!g_installed[i])
            continue;
        g_installed[i] = false;
        struct sigaction current
        {};
        // Only a handler that is still ours is reset; one that the program set meanwhile stays.
        if (::sigaction(kSignals[i], nullptr, &current) == 0 && current.sa_handler == OnSignal) {
            struct sigaction action
            {};
            action.sa_handler = SIG_DFL;
            sigemptyset(&action.sa_mask);
            ::sigaction(kSignals[i], &action, nullptr);
        }
    }
}
} // namespace

bool CSignalCleanup::Watch(int kind, const std::string& path, int fd, const char* data, std::size_t size)
{
    Release();
    if (path.size() > PATH_MAX)
        return false;
    // Slots are taken round from where the last one was found, so that many
    // pending files do not each search past all the others.
    static std::atomic<int> hint{0};
    const int start = hint.load(std::memory_order_relaxed);
    for (int k = 0; k < kSlots; ++k) {
        const int i = (start + k) % kSlots;
        int expected = kFree;
        if (!g_slots[i].m_kind.compare_exchange_strong(expected, kClaimed))
            continue;
        CSlot& slot = g_slots[i];
        if (!slot.m_path) {
            slot.m_path = new (std::nothrow) char[PATH_MAX + 1];
            if (!slot.m_path) {
                slot.m_kind.store(kFree, std::memory_order_release);
                return false;
            }
        }
        for (int used = g_slotsUsed.load(); used <= i && !g_slotsUsed.compare_exchange_weak(used, i + 1);) {}
        std::memcpy(slot.m_path, path.c_str(), path.size() + 1);
        slot.m_fd = fd;
        slot.m_data = data;
        slot.m_size = size;
        {
            const std::lock_guard lock(g_mutex);
            if (g_watched++ == 0)
                Install();
        }
        slot.m_kind.store(kind, std::memory_order_release);
        hint.store((i + 1) % kSlots, std::memory_order_relaxed);
        m_slot = i;
        return true;
    }
    return false;
}

bool CSignalCleanup::WatchName(const std::string& path)
{
    return Watch(kName, path, -1, nullptr, 0);
}

bool CSignalCleanup::WatchInPlace(int fd, const char* data, std::size_t size)
{
    return Watch(kInPlace, {}, fd, data, size);
}

void CSignalCleanup::Release()
{
    if (m_slot < 0)
        return;
    // Back to claimed, not free: the handler now skips the slot, yet no other watch can take it
    // before the count is settled.
    g_slots[m_slot].m_kind.store(kClaimed, std::memory_order_release);
    {
        const std::lock_guard lock(g_mutex);
        if (--g_watched == 0)
            Uninstall();
    }
    g_slots[m_slot].m_kind.store(kFree, std::memory_order_release);
    m_slot = -1;
}

CSignalCleanup::CBlock::CBlock()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kSignals)
        sigaddset(&set, signal);
    ::pthread_sigmask(SIG_BLOCK, &set, &m_old);
    // The handler is in place before the steps make a name, so that a
    // signal taken by another thread meanwhile waits for them.
    {
        const std::lock_guard lock(g_mutex);
        if (g_watched++ == 0)
            Install();
    }
    g_busy.fetch_add(1);
    // A handler has begun on another thread and is undoing what it can see:
    // make nothing new, and wait here for the end it brings.
    if (g_dying.load()) {
        g_busy.fetch_sub(1);
        for (;;)
            ::pause();
    }
}

CSignalCleanup::CBlock::~CBlock()
{
    g_busy.fetch_sub(1);
    {
        const std::lock_guard lock(g_mutex);
        if (--g_watched == 0)
            Uninstall();
    }
    ::pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
}
