#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/Backend.h"

// The check of --check (convert/check, CConvertedText), run on the editor's
// text while the user edits: on a thread of its own, so that typing never
// waits for it. Request hands over the newest text; a check under way
// finishes, then the newest text is checked, and only the result for the
// newest text is delivered, on the user-interface thread through
// CBackend::PostTask.
class CLiveCheck
{
public:
    struct CResult
    {
        std::vector<CLineMark> m_marks; // the listed problems, by line
        std::uint64_t m_arrays = 0;
        std::uint64_t m_problems = 0;
        bool m_complete = true; // false: a declaration ran past the limit
        std::uint64_t m_stopLine = 0;
    };
    using FDone = std::function<void(const CResult&)>;

    CLiveCheck(CBackend& backend, FDone done);
    // Waits for a check under way; a result not yet delivered is dropped.
    ~CLiveCheck();
    CLiveCheck(const CLiveCheck&) = delete;
    CLiveCheck& operator=(const CLiveCheck&) = delete;

    // From the user-interface thread.
    void Request(std::string text);
    // Whether a requested check has not been delivered yet.
    bool IsPending() const { return m_delivered != m_requested; }

    // What the status bar's message pane says of a result: "2 arrays, all
    // agree", "1 problem".
    static std::string Summary(const CResult& result);
    // Checks on the calling thread.
    static CResult Check(std::string_view text);

private:
    struct CAlive
    {
        CLiveCheck* m_owner;
    };
    void Work();
    void Deliver(std::uint64_t generation, const CResult& result);

    CBackend& m_backend;
    FDone m_done;
    std::shared_ptr<CAlive> m_alive;
    std::uint64_t m_requested = 0; // user-interface thread only
    std::uint64_t m_delivered = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_text; // the newest text not yet taken
    std::uint64_t m_textGeneration = 0;
    bool m_hasText = false;
    bool m_stop = false;
    std::thread m_thread;
};
