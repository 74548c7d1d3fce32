#include "convert/TrackLookahead.h"

#include <algorithm>
#include <new>
#include <sched.h>
#include <system_error>

#include "convert/ChunkTags.h"
#include "convert/MidiConversion.h"

unsigned CTrackLookahead::UsableProcessors()
{
    // As nproc counts them: taskset or a container may allow fewer than the
    // machine has.
    unsigned hardware = std::thread::hardware_concurrency();
#ifndef __EMSCRIPTEN__
    // The browser page's WebAssembly has no affinity to ask for.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        hardware = static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
    return std::max(hardware, 1u);
}

unsigned CTrackLookahead::DefaultThreads()
{
    const unsigned hardware = UsableProcessors();
    return hardware > 1 ? std::min(hardware - 1, kMaxThreads) : 0;
}

CScoutThreads::CScoutThreads(unsigned threads)
{
    m_threads.reserve(threads);
    try {
        for (unsigned i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { Wait(); });
    } catch (const std::system_error&) {
        // Fewer threads only scout less.
    }
}

CScoutThreads::~CScoutThreads()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

void CScoutThreads::Wait()
{
    CMidiConversion scout;
    std::unique_lock lock(m_mutex);
    std::uint64_t done = 0;
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || m_generation != done; });
        if (m_stop)
            return;
        done = m_generation;
        CTrackLookahead& lookahead = *m_lookahead;
        lock.unlock();
        lookahead.Run(scout);
        lock.lock();
        if (--m_busy == 0)
            m_idle.notify_all();
    }
}

void CScoutThreads::Begin(CTrackLookahead& lookahead)
{
    {
        const std::lock_guard lock(m_mutex);
        m_lookahead = &lookahead;
        m_busy = m_threads.size();
        ++m_generation;
    }
    m_wake.notify_all();
}

void CScoutThreads::End()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [&] { return m_busy == 0; });
    m_lookahead = nullptr;
}

CTrackLookahead::CTrackLookahead(const CMidiReader& reader, unsigned threads, std::uint64_t minChunkLength,
                                 std::uint64_t pieceLength)
    : CTrackLookahead(reader, threads, nullptr, minChunkLength, pieceLength)
{}

CTrackLookahead::CTrackLookahead(const CMidiReader& reader, CScoutThreads& threads, std::uint64_t minChunkLength,
                                 std::uint64_t pieceLength)
    : CTrackLookahead(reader, static_cast<unsigned>(threads.Count()), &threads, minChunkLength, pieceLength)
{}

CTrackLookahead::CTrackLookahead(const CMidiReader& reader, unsigned threads, CScoutThreads* kept,
                                 std::uint64_t minChunkLength, std::uint64_t pieceLength)
    : m_minChunkLength(minChunkLength),
      m_pieceLength(std::max<std::uint64_t>(pieceLength, 16)),
      m_maxPieces(std::min<std::size_t>(kMaxPieces, 2 * std::size_t{threads}))
{
    if (threads == 0 || !OpenSources(reader, minChunkLength)) {
        m_walkEnded = true;
        return;
    }
    if (kept) {
        m_kept = kept;
        m_threadCount = threads;
        kept->Begin(*this);
        return;
    }
    m_threads.reserve(threads);
    try {
        for (unsigned i = 0; i < threads; ++i)
            m_threads.emplace_back([this] {
                CMidiConversion scout;
                Run(scout);
            });
    } catch (const std::system_error&) {
        // The system may refuse threads; fewer only scout less. Without
        // any, the jobs are never handed out and every track is converted
        // by the caller.
        if (m_threads.empty())
            m_walkEnded = true;
    }
    m_threadCount = m_threads.size();
}

bool CTrackLookahead::OpenSources(const CMidiReader& reader, std::uint64_t minChunkLength)
{
    const std::int64_t start = reader.Tell();
    const std::int64_t size = reader.SourceSize();
    // A chunk of that length needs its tag and length field too.
    return start >= 0 && size >= start && static_cast<std::uint64_t>(size - start) >= minChunkLength + 8 &&
           m_origin.OpenShared(reader, static_cast<std::uint64_t>(start)) &&
           m_walker.OpenShared(m_origin, static_cast<std::uint64_t>(start));
}

CTrackLookahead::~CTrackLookahead()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        for (CJob& job : m_jobs)
            job.m_cancel = true;
    }
    m_work.notify_all();
    if (m_kept)
        m_kept->End();
    for (auto& thread : m_threads)
        thread.join();
}

std::optional<CTrackLookahead::CSilentTrack> CTrackLookahead::Take(std::uint64_t offset)
{
    const std::lock_guard lock(m_mutex);
    // Jobs up to this position that no thread has begun: the one here is
    // converted by the caller, the ones before it were guessed wrong or
    // passed over.
    while (!m_waiting.empty() && m_waiting.front()->m_offset <= offset) {
        m_waiting.front()->m_state = EState::kTaken;
        m_waiting.pop_front();
    }

    std::optional<CSilentTrack> track;
    const auto first = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const CJob& j) { return j.m_offset >= offset; });
    if (first != m_jobs.end() && first->m_offset == offset && first->m_piece == 0) {
        // The chunk's pieces lie together, the first piece first. Its
        // outcome stands; a piece that met a later piece's start stands for
        // that piece's outcome, and so on to one that ended silent.
        const std::size_t pieces = first->m_chunk->m_starts.size();
        std::size_t piece = 0;
        bool joined = false;
        while (piece < pieces) {
            const CJob& job = first[static_cast<std::ptrdiff_t>(piece)];
            if (job.m_state == EState::kSilent)
                track = job.m_track;
            if (job.m_state != EState::kMet)
                break;
            piece = job.m_met;
            joined = true;
        }
        if (track) {
            ++m_handedOver;
            m_joined += joined ? 1 : 0;
        }
        for (std::size_t i = 0; i < pieces; ++i) {
            CJob& job = first[static_cast<std::ptrdiff_t>(i)];
            // Converting it here costs no more than the scouting would
            // still take, and much less when the track turns out to play
            // late in it.
            if (job.m_state == EState::kScouting)
                job.m_cancel = true;
            else
                job.m_state = EState::kTaken;
        }
    }

    // Forget the jobs up to here that no thread holds.
    while (!m_jobs.empty() && m_jobs.front().m_offset <= offset && m_jobs.front().m_state != EState::kScouting)
        m_jobs.pop_front();
    return track;
}

void CTrackLookahead::WaitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [&] { return m_threadCount == 0 || (m_walkEnded && m_waiting.empty() && m_scouting == 0); });
}

void CTrackLookahead::Run(CMidiConversion& scout)
{
    // Scouting only saves time: out of memory ends it, and the conversion
    // converts the tracks not found silent itself.
    try {
        Serve(scout);
    } catch (const std::bad_alloc&) {
        const std::lock_guard lock(m_mutex);
        m_walkEnded = true;
        m_done.notify_all();
    }
}

void CTrackLookahead::Serve(CMidiConversion& scout)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_stop)
            return;
        // Finding the chunks comes first: it is quick, and the further
        // ahead the jobs lie, the less the conversion waits for them.
        if (!m_walking && !m_walkEnded) {
            m_walking = true;
            lock.unlock();
            std::shared_ptr<const CChunk> found;
            try {
                found = WalkToNextChunk();
            } catch (const std::bad_alloc&) {
                // No more chunks are listed.
            }
            lock.lock();
            m_walking = false;
            if (found && ListPieces(found)) {
                // One thread woken for each piece; this one takes the next
                // job itself.
                m_work.notify_all();
            } else {
                m_walkEnded = true;
                m_done.notify_all();
            }
            continue;
        }
        // The conversion takes the jobs from the front as it meets them and
        // converts those not yet begun itself; the threads take them from
        // the back, so that both work until they meet.
        if (!m_waiting.empty()) {
            CJob& job = *m_waiting.back();
            m_waiting.pop_back();
            job.m_state = EState::kScouting;
            ++m_scouting;
            lock.unlock();
            EState outcome = EState::kSounding;
            try {
                outcome = Scout(scout, job);
            } catch (const std::bad_alloc&) {
                // Left for the conversion to convert.
            }
            lock.lock();
            job.m_state = job.m_cancel ? EState::kSounding : outcome;
            --m_scouting;
            m_done.notify_all();
            continue;
        }
        m_work.wait(lock);
    }
}

bool CTrackLookahead::ListPieces(const std::shared_ptr<const CChunk>& chunk)
{
    try {
        for (std::size_t piece = 0; piece < chunk->m_starts.size(); ++piece)
            m_waiting.push_back(&m_jobs.emplace_back(chunk->m_offset, chunk, piece));
    } catch (const std::bad_alloc&) {
        // Out of memory: the pieces listed stand, and no more are listed.
        return false;
    }
    return true;
}

CTrackLookahead::EState CTrackLookahead::Scout(CMidiConversion& scout, CJob& job)
{
    const CChunk& chunk = *job.m_chunk;
    const std::uint32_t start = chunk.m_starts[job.m_piece];
    CMidiConversion::CScoutPiece piece{chunk.m_length, start, chunk.m_starts.data() + job.m_piece + 1,
                                       chunk.m_starts.size() - job.m_piece - 1, 0};
    const std::uint64_t at = start == 0 ? job.m_offset : job.m_offset + 4 + start;
    EState outcome = EState::kSounding;
    if (scout.m_midiFile.OpenShared(m_origin, at)) {
        // The end of the input or a read error is left for the conversion
        // to meet itself.
        if (scout.ReadSilentTrackPiece(&job.m_cancel, piece) && !scout.m_midiFile.Eof() && !scout.m_midiFile.Fail()) {
            if (piece.m_met < piece.m_meetCount) {
                outcome = EState::kMet;
                job.m_met = job.m_piece + 1 + piece.m_met;
            } else {
                outcome = EState::kSilent;
                job.m_track = {static_cast<std::uint64_t>(scout.m_midiFile.Tell()), scout.m_runningStatus};
            }
        }
    }
    scout.m_midiFile.Close();
    return outcome;
}

std::uint32_t CTrackLookahead::FindPieceStart(std::uint64_t body, std::uint32_t from, std::uint32_t length)
{
    // Within 4 KiB, and leaving the piece some length.
    constexpr std::uint32_t kSearch = 4096;
    if (!m_walker.SeekTo(body + from))
        return 0;
    int before = m_walker.Get();
    for (std::uint32_t at = from; at + 1 < length && at < from + kSearch; ++at) {
        const int byte = m_walker.Get();
        if (byte < 0)
            break;
        if (before >= 0 && before < 0x80 && byte >= 0x80 && byte < 0xF0)
            return at;
        before = byte;
    }
    m_walker.Clear();
    return 0;
}

std::shared_ptr<const CTrackLookahead::CChunk> CTrackLookahead::WalkToNextChunk()
{
    for (std::uint32_t steps = 0;; ++steps) {
        if (steps % 4096 == 0 && m_stop.load(std::memory_order_relaxed))
            return nullptr;
        // As the chunk scan does: four bytes at a time until a known tag.
        const std::uint32_t tag = CMidiConversion::ReadUInt32BE(m_walker);
        if (m_walker.Eof())
            return nullptr;
        if (tag != ChunkTags::kHeader && tag != ChunkTags::kTrack)
            continue;
        const auto lengthOffset = static_cast<std::uint64_t>(m_walker.Tell());
        const std::uint32_t length = CMidiConversion::ReadUInt32BE(m_walker);
        if (m_walker.Eof())
            return nullptr;
        std::shared_ptr<CChunk> chunk;
        if (tag == ChunkTags::kTrack && length >= m_minChunkLength) {
            chunk = std::make_shared<CChunk>(CChunk{lengthOffset, length, {0}});
            const std::uint64_t pieces = std::min<std::uint64_t>(length / m_pieceLength, m_maxPieces);
            for (std::uint64_t i = 1; i < pieces; ++i) {
                const auto from = static_cast<std::uint32_t>(length * i / pieces);
                const std::uint32_t start = FindPieceStart(lengthOffset + 4, from, length);
                if (start > chunk->m_starts.back())
                    chunk->m_starts.push_back(start);
            }
        }
        if (!m_walker.SeekTo(lengthOffset + 4 + length))
            return nullptr;
        if (chunk)
            return chunk;
    }
}
