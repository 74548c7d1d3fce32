#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "convert/report/NoteLog.h"
#include "frame/PianoRoll.h"
#include "framework/core/Backend.h"

// The arrays of the editor's text and the piano roll's picture made of them
// and of the last import's notes. Read reads on the calling thread; a
// reader reads on a thread of its own, so that typing never waits for a long
// text: Request hands over the newest text, a reading under way finishes,
// then the newest text is read, and only the reading of the newest text is
// delivered, on the user-interface thread through CBackend::PostTask.
class CRollReader
{
public:
    // One TrackN array of the text: its entries' keys and where they are.
    struct CArray
    {
        unsigned long m_number = 0;
        std::vector<std::int8_t> m_keys;
        std::vector<std::pair<std::size_t, std::size_t>> m_ranges;
    };
    struct CReading
    {
        std::vector<CArray> m_arrays; // by number
        std::shared_ptr<const CRollData> m_roll;
        std::vector<std::optional<std::size_t>> m_rollArrays; // per roll track, its array in m_arrays
    };
    using FDone = std::function<void(std::shared_ptr<const CReading>)>;

    CRollReader(CBackend& backend, FDone done);
    // Waits for a reading under way; one not yet delivered is dropped.
    ~CRollReader();
    CRollReader(const CRollReader&) = delete;
    CRollReader& operator=(const CRollReader&) = delete;

    // From the user-interface thread.
    void Request(std::string text, std::shared_ptr<const CNoteLog> notes);
    // Whether a requested reading has not been delivered yet.
    bool IsPending() const { return m_delivered != m_requested; }

    // The arrays of a text, as the checker reads them.
    static std::vector<CArray> ReadArrays(std::string_view text);
    // The arrays and the roll: the import's tracks with the entries the
    // text holds now, then the arrays of the text the import did not write.
    static CReading Read(std::string_view text, std::shared_ptr<const CNoteLog> notes);

private:
    struct CAlive
    {
        CRollReader* m_owner;
    };
    void Work();
    void Deliver(std::uint64_t generation, std::shared_ptr<const CReading> reading);

    CBackend& m_backend;
    FDone m_done;
    std::shared_ptr<CAlive> m_alive;
    std::uint64_t m_requested = 0; // user-interface thread only
    std::uint64_t m_delivered = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_text; // the newest text not yet taken, and its notes
    std::shared_ptr<const CNoteLog> m_notes;
    std::uint64_t m_textGeneration = 0;
    bool m_hasText = false;
    bool m_stop = false;
    std::thread m_thread;
};
