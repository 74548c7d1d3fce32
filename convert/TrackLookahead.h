#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "convert/MidiReader.h"

// Reads long track chunks of a MIDI file ahead of its conversion, on
// threads of its own. Most of a large file is tracks of controllers and
// other events that write no text; such a silent track only moves the
// stream on and leaves its last status. One thread follows the chunk
// lengths through the file and lists each long track chunk by where its
// length field lies; the others scout them, last listed first, and note
// where each ends if it stays silent. The conversion, on its own thread,
// meets the tracks in order: it passes over those found silent and converts
// every other track itself, so that its text is the same as without the
// lookahead. It converts from the front while the threads scout from the
// back, until they meet.
class CTrackLookahead
{
public:
    // Shorter chunks are converted where they are met: scouting them saves
    // less than handing them over costs.
    static constexpr std::uint64_t kMinChunkLength = 256 * 1024;

    // Threads worth starting here: one fewer than the processors this
    // process may run on, as the conversion keeps one busy, up to
    // kMaxThreads.
    static constexpr unsigned kMaxThreads = 15;
    static unsigned DefaultThreads();
    // The processors this process may run on (sched_getaffinity), at least 1.
    static unsigned UsableProcessors();

    // Starts `threads` threads that scout track chunks of at least
    // `minChunkLength` bytes in the source of `reader`, from where it stands.
    // Nothing is scouted without threads, for a source whose positions are
    // not known (a pipe), or for a source too short to hold such a chunk.
    // `reader` may go on reading meanwhile; its source must stay open while
    // this object lives.
    CTrackLookahead(const CMidiReader& reader, unsigned threads, std::uint64_t minChunkLength = kMinChunkLength);
    // Stops the threads, cutting short the scouting under way.
    ~CTrackLookahead();
    CTrackLookahead(const CTrackLookahead&) = delete;
    CTrackLookahead& operator=(const CTrackLookahead&) = delete;

    struct SSilentTrack
    {
        std::uint64_t m_end;          // position of the first byte after the track
        std::uint8_t m_runningStatus; // the track's last status byte
    };
    // The track chunk whose length field lies at `offset`, if a thread
    // scouted it and found it silent. Empty, and the caller converts it
    // itself, when no thread scouted it to its end (a scouting under way is
    // cut short), or when it plays a note or meets the end of the input or
    // a read error. Never waits. Called by one thread, in order of position.
    std::optional<SSilentTrack> Take(std::uint64_t offset);

    // Waits until the threads have found and scouted every long track chunk
    // (tests use it to have every track scouted before the conversion).
    void WaitUntilIdle();

    // The number of threads started.
    std::size_t Threads() const { return m_threads.size(); }
    // The number of tracks that Take found silent.
    std::size_t SilentTracksHandedOver() const { return m_handedOver; }

private:
    enum class EState { kWaiting, kScouting, kSilent, kSounding, kTaken };
    struct SJob
    {
        explicit SJob(std::uint64_t offset) : m_offset(offset) {}
        std::uint64_t m_offset;
        EState m_state = EState::kWaiting;
        SSilentTrack m_track{};
        std::atomic<bool> m_cancel{false}; // ends its scouting early
    };

    void Run();
    // The position of the length field of the next long track chunk, as the
    // chunk scan would meet it if every chunk ends where its length says.
    std::optional<std::uint64_t> WalkToNextChunk();

    const std::uint64_t m_minChunkLength;
    CMidiReader m_origin; // the source from where the lookahead began; never read
    CMidiReader m_walker; // follows the chunk lengths; used by one thread at a time
    std::atomic<bool> m_stop{false};

    std::mutex m_mutex;
    std::condition_variable m_work; // a job or the walk is free, or stop
    std::condition_variable m_done; // a job's scouting ended, or the walk
    std::deque<SJob> m_jobs;        // in order of position; a deque keeps them in place
    std::deque<SJob*> m_waiting;    // the jobs of m_jobs not yet begun, in order of position
    std::size_t m_scouting = 0;     // jobs being scouted
    bool m_walking = false;
    bool m_walkEnded = false;
    std::size_t m_handedOver = 0; // read and written by the caller of Take only

    std::vector<std::thread> m_threads;
};
