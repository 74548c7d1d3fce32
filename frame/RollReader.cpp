/*
 * Reads the arrays out of the editor's text and joins them with the notes of the last import to
 * make the roll's picture, off the user-interface thread. Request leaves the newest text in a
 * one-place slot under the mutex and wakes the worker, which takes it, reads it unlocked and posts
 * the result back. Deliver then compares generations and drops a reading that a later Request has
 * overtaken. The destructor cuts off posted deliveries before it stops and joins the worker.
 */
#include "frame/RollReader.h"

#include <algorithm>
#include <map>

#include "convert/check/ConvertedText.h"

namespace
{
// The key an entry of the text plays: 1 to 127 as they are; 0, anything
// else and what is not a number are silence.
std::int8_t KeyOf(const CConvertedText::CEntry& entry)
{
    // 127 is also the most a std::int8_t holds, so the range check keeps the cast from changing
    // the value.
    return entry.m_isNumber && entry.m_value >= 1 && entry.m_value <= 127 ? static_cast<std::int8_t>(entry.m_value)
                                                                          : std::int8_t{0};
}

// Binary search: arrays must rise by number, as ReadArrays leaves them. A number the text lacks
// gives no index.
std::optional<std::size_t> IndexOf(const std::vector<CRollReader::CArray>& arrays, unsigned long number)
{
    const auto it = std::lower_bound(arrays.begin(), arrays.end(), number,
                                     [](const CRollReader::CArray& a, unsigned long n) { return a.m_number < n; });
    if (it == arrays.end() || it->m_number != number)
        return std::nullopt;
    return static_cast<std::size_t>(it - arrays.begin());
}

// An imported track with the keys its array holds in the text now, at the
// import's beats and one step each past them.
CRollTrack TrackOf(const CNoteLog::CTrack& logged, const CRollReader::CArray* array)
{
    CRollTrack track;
    track.m_name = "Track" + std::to_string(logged.m_number);
    track.m_notes = logged.m_notes;
    // The text has no array of this number, so the track shows the entries the import logged.
    if (array == nullptr) {
        track.m_entryKeys = logged.m_entryKeys;
        track.m_entryBeats = logged.m_entryBeats;
        return track;
    }
    track.m_entryKeys = array->m_keys;
    // With 3 logged beats and 5 keys in the text, 3 beats are kept and 2 are added below; with 5
    // beats and 3 keys the last 2 beats fall away. Either way beats and keys end up equal in
    // number.
    const std::size_t known = std::min(logged.m_entryBeats.size(), track.m_entryKeys.size());
    track.m_entryBeats.assign(logged.m_entryBeats.begin(),
                              logged.m_entryBeats.begin() + static_cast<std::ptrdiff_t>(known));
    // Without a logged beat the count starts one step before zero, so that the first added beat is
    // 0.
    float beat = track.m_entryBeats.empty() ? -CNoteLog::kGridStep : track.m_entryBeats.back();
    while (track.m_entryBeats.size() < track.m_entryKeys.size())
        track.m_entryBeats.push_back(beat += CNoteLog::kGridStep);
    return track;
}
} // namespace

std::vector<CRollReader::CArray> CRollReader::ReadArrays(std::string_view text)
{
    // The map brings the arrays into rising order of number, which IndexOf relies on, and gathers
    // entries with the same number into one array.
    std::map<unsigned long, CArray> found;
    CConvertedText checker;
    checker.SetEntryListener([&found](const CConvertedText::CEntry& entry) {
        CArray& array = found[entry.m_array];
        array.m_number = entry.m_array;
        array.m_keys.push_back(KeyOf(entry));
        array.m_ranges.emplace_back(entry.m_begin, entry.m_end);
    });
    checker.Check(text);
    std::vector<CArray> arrays;
    arrays.reserve(found.size());
    for (auto& [number, array] : found)
        arrays.push_back(std::move(array));
    return arrays;
}

CRollReader::CReading CRollReader::Read(std::string_view text, std::shared_ptr<const CNoteLog> notes)
{
    CReading reading;
    reading.m_arrays = ReadArrays(text);
    auto roll = std::make_shared<CRollData>();
    // Marks the arrays an imported track has taken, so that the second loop adds just the others.
    std::vector<bool> shown(reading.m_arrays.size(), false);
    if (notes != nullptr) {
        for (const CNoteLog::CTrack& logged : notes->Tracks()) {
            const std::optional<std::size_t> index = IndexOf(reading.m_arrays, logged.m_number);
            if (index)
                shown[*index] = true;
            roll->m_tracks.push_back(TrackOf(logged, index ? &reading.m_arrays[*index] : nullptr));
            // Pushed in step with m_tracks, here and in the loop below, so one index serves both
            // lists; an imported track without an array gets an empty place.
            reading.m_rollArrays.push_back(index);
        }
        // The tracks' note spans point into the log, so the picture takes a share of it. The move
        // waits until the loop over its tracks is done.
        roll->m_notes = std::move(notes);
    }
    for (std::size_t i = 0; i < reading.m_arrays.size(); ++i) {
        if (shown[i])
            continue;
        CRollTrack track;
        track.m_name = "Track" + std::to_string(reading.m_arrays[i].m_number);
        track.m_entryKeys = reading.m_arrays[i].m_keys;
        track.m_entryBeats.reserve(track.m_entryKeys.size());
        for (std::size_t k = 0; k < track.m_entryKeys.size(); ++k)
            track.m_entryBeats.push_back(static_cast<float>(k) * CNoteLog::kGridStep);
        roll->m_tracks.push_back(std::move(track));
        reading.m_rollArrays.push_back(i);
    }
    reading.m_roll = std::move(roll);
    return reading;
}

CRollReader::CRollReader(CBackend& backend, FDone done)
    : m_backend(backend), m_done(std::move(done)), m_alive(std::make_shared<CAlive>(CAlive{this}))
{}

CRollReader::~CRollReader()
{
    // A delivery already posted that runs after this finds no owner and does nothing.
    m_alive->m_owner = nullptr;
    {
        const std::lock_guard lock(m_mutex);
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CRollReader::Request(std::string text, std::shared_ptr<const CNoteLog> notes)
{
    // Raised before the text is handed over: a reading still under way now carries an older
    // number, and Deliver will drop it.
    ++m_requested;
    {
        const std::lock_guard lock(m_mutex);
        // Overwrites a text not yet taken. If B and C arrive while A is being read, B is never
        // read.
        m_text = std::move(text);
        m_notes = std::move(notes);
        m_textGeneration = m_requested;
        m_hasText = true;
    }
    // The thread starts with the first reading, not with the window.
    if (!m_thread.joinable())
        m_thread = std::thread([this]() { Work(); });
    m_wake.notify_one();
}

void CRollReader::Work()
{
    for (;;) {
        std::string text;
        std::shared_ptr<const CNoteLog> notes;
        std::uint64_t generation = 0;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this]() { return m_stop || m_hasText; });
            if (m_stop)
                return;
            text = std::move(m_text);
            m_text.clear();
            notes = std::move(m_notes);
            generation = m_textGeneration;
            m_hasText = false;
        }
        // Runs without the lock, so Request can leave a new text while a long one is being read.
        auto reading = std::make_shared<const CReading>(Read(text, std::move(notes)));
        std::weak_ptr<CAlive> alive = m_alive;
        m_backend.PostTask([alive, generation, reading = std::move(reading)]() {
            if (const std::shared_ptr<CAlive> state = alive.lock(); state != nullptr && state->m_owner != nullptr)
                state->m_owner->Deliver(generation, reading);
        });
    }
}

void CRollReader::Deliver(std::uint64_t generation, std::shared_ptr<const CReading> reading)
{
    // A newer text is on its way: this reading is already out of date.
    if (generation != m_requested)
        return;
    // Set before the handler runs, so IsPending is already false inside it.
    m_delivered = generation;
    if (m_done)
        m_done(std::move(reading));
}
