#include "convert/TrackLookahead.h"

#include <algorithm>
#include <sched.h>
#include <system_error>

#include "convert/ChunkTags.h"
#include "convert/MidiConversion.h"

unsigned CTrackLookahead::UsableProcessors()
{
    // As nproc counts them: taskset or a container may allow fewer than the
    // machine has.
    unsigned hardware = std::thread::hardware_concurrency();
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        hardware = static_cast<unsigned>(CPU_COUNT(&allowed));
    return std::max(hardware, 1u);
}

unsigned CTrackLookahead::DefaultThreads()
{
    const unsigned hardware = UsableProcessors();
    return hardware > 1 ? std::min(hardware - 1, kMaxThreads) : 0;
}

CTrackLookahead::CTrackLookahead(const CMidiReader& reader, unsigned threads, std::uint64_t minChunkLength)
    : m_minChunkLength(minChunkLength)
{
    const std::int64_t start = reader.Tell();
    const std::int64_t size = reader.SourceSize();
    // A chunk of that length needs its tag and length field too.
    if (threads == 0 || start < 0 || size < start || static_cast<std::uint64_t>(size - start) < minChunkLength + 8 ||
        !m_origin.OpenShared(reader, static_cast<std::uint64_t>(start)) ||
        !m_walker.OpenShared(m_origin, static_cast<std::uint64_t>(start))) {
        m_walkEnded = true;
        return;
    }
    m_threads.reserve(threads);
    try {
        for (unsigned i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { Run(); });
    } catch (const std::system_error&) {
        // The system may refuse threads; fewer only scout less. Without
        // any, the jobs are never handed out and every track is converted
        // by the caller.
        if (m_threads.empty())
            m_walkEnded = true;
    }
}

CTrackLookahead::~CTrackLookahead()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        for (SJob& job : m_jobs)
            job.m_cancel = true;
    }
    m_work.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

std::optional<CTrackLookahead::SSilentTrack> CTrackLookahead::Take(std::uint64_t offset)
{
    const std::lock_guard lock(m_mutex);
    // Jobs up to this position that no thread has begun: the one here is
    // converted by the caller, the ones before it were guessed wrong or
    // passed over.
    while (!m_waiting.empty() && m_waiting.front()->m_offset <= offset) {
        m_waiting.front()->m_state = EState::kTaken;
        m_waiting.pop_front();
    }

    std::optional<SSilentTrack> track;
    const auto job = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const SJob& j) { return j.m_offset >= offset; });
    if (job != m_jobs.end() && job->m_offset == offset) {
        if (job->m_state == EState::kScouting) {
            // Converting it here costs no more than the scouting would
            // still take, and much less when the track turns out to play
            // late in it.
            job->m_cancel = true;
        } else {
            if (job->m_state == EState::kSilent) {
                track = job->m_track;
                ++m_handedOver;
            }
            job->m_state = EState::kTaken;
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
    m_done.wait(lock, [&] { return m_threads.empty() || (m_walkEnded && m_waiting.empty() && m_scouting == 0); });
}

void CTrackLookahead::Run()
{
    // A conversion of the thread's own to scout with; its text stays empty.
    CMidiConversion scout;
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_stop)
            return;
        // Finding the chunks comes first: it is quick, and the further
        // ahead the jobs lie, the less the conversion waits for them.
        if (!m_walking && !m_walkEnded) {
            m_walking = true;
            lock.unlock();
            const auto found = WalkToNextChunk();
            lock.lock();
            m_walking = false;
            if (found) {
                m_waiting.push_back(&m_jobs.emplace_back(*found));
                m_work.notify_one();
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
            SJob& job = *m_waiting.back();
            m_waiting.pop_back();
            job.m_state = EState::kScouting;
            ++m_scouting;
            const std::uint64_t offset = job.m_offset;
            lock.unlock();

            bool silent = false;
            SSilentTrack track{};
            if (scout.m_midiFile.OpenShared(m_origin, offset)) {
                // The end of the input or a read error is left for the
                // conversion to meet itself.
                silent =
                    scout.ReadSilentTrackChunk(&job.m_cancel) && !scout.m_midiFile.Eof() && !scout.m_midiFile.Fail();
                track = {static_cast<std::uint64_t>(scout.m_midiFile.Tell()), scout.m_runningStatus};
            }
            scout.m_midiFile.Close();

            lock.lock();
            job.m_state = silent && !job.m_cancel ? EState::kSilent : EState::kSounding;
            job.m_track = track;
            --m_scouting;
            m_done.notify_all();
            continue;
        }
        m_work.wait(lock);
    }
}

std::optional<std::uint64_t> CTrackLookahead::WalkToNextChunk()
{
    for (std::uint32_t steps = 0;; ++steps) {
        if (steps % 4096 == 0 && m_stop.load(std::memory_order_relaxed))
            return std::nullopt;
        // As the chunk scan does: four bytes at a time until a known tag.
        const std::uint32_t tag = CMidiConversion::ReadUInt32BE(m_walker);
        if (m_walker.Eof())
            return std::nullopt;
        if (tag != ChunkTags::kHeader && tag != ChunkTags::kTrack)
            continue;
        const auto lengthOffset = static_cast<std::uint64_t>(m_walker.Tell());
        const std::uint32_t length = CMidiConversion::ReadUInt32BE(m_walker);
        if (m_walker.Eof() || !m_walker.SeekTo(lengthOffset + 4 + length))
            return std::nullopt;
        if (tag == ChunkTags::kTrack && length >= m_minChunkLength)
            return lengthOffset;
    }
}
