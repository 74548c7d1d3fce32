#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "convert/MidiReader.h"

class CMidiConversion;
class CTrackLookahead;

// Scouting threads kept from one lookahead to the next, for a caller that
// converts many small inputs one after another (the fuzz targets): starting
// and ending threads costs more than converting most such inputs. Each
// thread keeps its scouting conversion too. One lookahead at a time may use
// them; the threads wait between lookaheads and end with this object.
class CScoutThreads
{
public:
    // Starts up to `threads` threads (fewer if the system refuses some).
    explicit CScoutThreads(unsigned threads);
    ~CScoutThreads();
    CScoutThreads(const CScoutThreads&) = delete;
    CScoutThreads& operator=(const CScoutThreads&) = delete;
    // The number of threads started.
    std::size_t Count() const { return m_threads.size(); }

private:
    friend class CTrackLookahead;
    // Every thread runs the lookahead's work once; End waits until each
    // has returned from it.
    void Begin(CTrackLookahead& lookahead);
    void End();
    void Wait();

    std::mutex m_mutex;
    std::condition_variable m_wake; // a lookahead begins, or stop
    std::condition_variable m_idle; // every thread returned from the lookahead's work
    CTrackLookahead* m_lookahead = nullptr;
    std::uint64_t m_generation = 0; // lookaheads begun
    std::size_t m_busy = 0;         // threads not yet returned from the current one
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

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
    // A chunk of at least two pieces of this length is scouted in pieces,
    // one thread each, at most two for each thread and kMaxPieces in all:
    // each piece after the first starts at what may be an event with its
    // own status (a one-byte delta, then a channel status), and the events
    // of the piece before it prove that start only by meeting it exactly.
    // Until one does, that piece goes on past it.
    static constexpr std::uint64_t kPieceLength = 1024 * 1024;
    static constexpr std::size_t kMaxPieces = 64;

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
    CTrackLookahead(const CMidiReader& reader, unsigned threads, std::uint64_t minChunkLength = kMinChunkLength,
                    std::uint64_t pieceLength = kPieceLength);
    // The same on kept threads, which no other lookahead uses meanwhile.
    CTrackLookahead(const CMidiReader& reader, CScoutThreads& threads, std::uint64_t minChunkLength = kMinChunkLength,
                    std::uint64_t pieceLength = kPieceLength);
    // Stops the threads, cutting short the scouting under way.
    ~CTrackLookahead();
    CTrackLookahead(const CTrackLookahead&) = delete;
    CTrackLookahead& operator=(const CTrackLookahead&) = delete;

    struct CSilentTrack
    {
        std::uint64_t m_end;          // position of the first byte after the track
        std::uint8_t m_runningStatus; // the track's last status byte
    };
    // The track chunk whose length field lies at `offset`, if a thread
    // scouted it and found it silent. Empty, and the caller converts it
    // itself, when no thread scouted it to its end (a scouting under way is
    // cut short), or when it plays a note or meets the end of the input or
    // a read error. Never waits. Called by one thread, in order of position.
    std::optional<CSilentTrack> Take(std::uint64_t offset);

    // Waits until the threads have found and scouted every long track chunk
    // (tests use it to have every track scouted before the conversion).
    void WaitUntilIdle();

    // The number of threads started.
    std::size_t Threads() const { return m_threadCount; }
    // The number of tracks that Take found silent.
    std::size_t SilentTracksHandedOver() const { return m_handedOver; }
    // The number of those that were scouted in more than one piece.
    std::size_t SilentTracksJoinedFromPieces() const { return m_joined; }

private:
    // kMet: the piece's events met the start of a later piece, m_met.
    enum class EState { kWaiting, kScouting, kSilent, kSounding, kMet, kTaken };
    // A long track chunk as the walk found it: the offsets into its body
    // where its pieces start, the first at 0.
    struct CChunk
    {
        std::uint64_t m_offset; // of its length field
        std::uint32_t m_length;
        std::vector<std::uint32_t> m_starts;
    };
    struct CJob
    {
        CJob(std::uint64_t offset, std::shared_ptr<const CChunk> chunk, std::size_t piece)
            : m_offset(offset), m_chunk(std::move(chunk)), m_piece(piece)
        {}
        std::uint64_t m_offset; // the chunk's, the same for all its pieces
        std::shared_ptr<const CChunk> m_chunk;
        std::size_t m_piece; // index in m_chunk->m_starts
        EState m_state = EState::kWaiting;
        CSilentTrack m_track{};
        std::size_t m_met = 0;
        std::atomic<bool> m_cancel{false}; // ends its scouting early
    };

    friend class CScoutThreads;
    CTrackLookahead(const CMidiReader& reader, unsigned threads, CScoutThreads* kept, std::uint64_t minChunkLength,
                    std::uint64_t pieceLength);
    // Whether there is anything to scout from where `reader` stands; opens
    // m_origin and m_walker if so.
    bool OpenSources(const CMidiReader& reader, std::uint64_t minChunkLength);
    // A thread's work, with the thread's own conversion to scout with
    // (its text stays empty); Serve scouts until stopped.
    void Run(CMidiConversion& scout);
    void Serve(CMidiConversion& scout);
    // Lists the chunk's pieces as jobs (the mutex held); false when memory ran out.
    bool ListPieces(const std::shared_ptr<const CChunk>& chunk);
    // Scouts one job's piece with `scout`; sets its outcome but not its state.
    EState Scout(CMidiConversion& scout, CJob& job);
    // The next long track chunk, as the chunk scan would meet it if every
    // chunk ends where its length says, with the starts of its pieces.
    std::shared_ptr<const CChunk> WalkToNextChunk();
    // The first place from `from` on, within the chunk's body, where a
    // one-byte delta is followed by a channel status; 0 if none is near.
    std::uint32_t FindPieceStart(std::uint64_t body, std::uint32_t from, std::uint32_t length);

    const std::uint64_t m_minChunkLength;
    const std::uint64_t m_pieceLength;
    const std::size_t m_maxPieces;
    CMidiReader m_origin; // the source from where the lookahead began; never read
    CMidiReader m_walker; // follows the chunk lengths; used by one thread at a time
    std::atomic<bool> m_stop{false};

    std::mutex m_mutex;
    std::condition_variable m_work; // a job or the walk is free, or stop
    std::condition_variable m_done; // a job's scouting ended, or the walk
    std::deque<CJob> m_jobs;        // in order of position; a deque keeps them in place
    std::deque<CJob*> m_waiting;    // the jobs of m_jobs not yet begun, in order of position
    std::size_t m_scouting = 0;     // jobs being scouted
    bool m_walking = false;
    bool m_walkEnded = false;
    std::size_t m_handedOver = 0; // read and written by the caller of Take only
    std::size_t m_joined = 0;     // the same

    std::vector<std::thread> m_threads; // started for this lookahead alone
    CScoutThreads* m_kept = nullptr;    // or the kept threads at work for it
    std::size_t m_threadCount = 0;
};
