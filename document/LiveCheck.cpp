/*
 * Checks the editor's text on a worker thread and hands results back to the user-interface thread.
 * Request puts a numbered text into a one-place slot under the mutex and wakes Work, which takes
 * it, runs Check and posts the result with its number. Deliver compares that number with the
 * latest request before it calls m_done.
 */
#include "document/LiveCheck.h"

#include "convert/check/ConvertedText.h"

namespace
{
std::string Count(std::uint64_t n, const char* one, const char* many)
{
    return std::to_string(n) + (n == 1 ? one : many);
}
} // namespace

CLiveCheck::CLiveCheck(CBackend& backend, FDone done)
    : m_backend(backend), m_done(std::move(done)), m_alive(std::make_shared<CAlive>(CAlive{this}))
{}

CLiveCheck::~CLiveCheck()
{
    // Tasks already posted can run after the destructor; they find no owner or an expired pointer
    // and drop their result.
    m_alive->m_owner = nullptr;
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CLiveCheck::Request(std::string text)
{
    ++m_requested;
    {
        const std::lock_guard lock(m_mutex);
        m_text = std::move(text);
        m_textGeneration = m_requested;
        m_hasText = true;
    }
    // The thread starts with the first check, not with the window.
    if (!m_thread.joinable())
        m_thread = std::thread([this]() { Work(); });
    m_wake.notify_one();
}

void CLiveCheck::Work()
{
    for (;;) {
        std::string text;
        std::uint64_t generation = 0;
        {
            std::unique_lock lock(m_mutex);
            // The predicate catches a text stored while the thread was busy checking, whose notify
            // nobody waited for.
            m_wake.wait(lock, [this]() { return m_stop || m_hasText; });
            // Stop is tested first, so a text still waiting does not start another check.
            if (m_stop)
                return;
            text = std::move(m_text);
            m_text.clear();
            generation = m_textGeneration;
            m_hasText = false;
        }
        // Runs without the mutex, so Request can store a newer text meanwhile.
        CResult result = Check(text);
        std::weak_ptr<CAlive> alive = m_alive;
        m_backend.PostTask([alive, generation, result = std::move(result)]() {
            if (const std::shared_ptr<CAlive> state = alive.lock(); state != nullptr && state->m_owner != nullptr)
                state->m_owner->Deliver(generation, result);
        });
    }
}

// If requests 2 and 3 arrive while text 1 is checked, 3 overwrites 2 in the slot, result 1 is
// dropped because 1 != 3, and result 3 is delivered.
void CLiveCheck::Deliver(std::uint64_t generation, const CResult& result)
{
    // A newer text is on its way: this result is already out of date.
    if (generation != m_requested)
        return;
    m_delivered = generation;
    if (m_done)
        m_done(result);
}

CLiveCheck::CResult CLiveCheck::Check(std::string_view text)
{
    CConvertedText checked;
    CResult result;
    result.m_complete = checked.Check(text);
    result.m_arrays = checked.ArrayCount();
    result.m_problems = checked.ProblemCount();
    result.m_stopLine = checked.StopLine();
    result.m_marks.reserve(checked.Problems().size());
    for (const CConvertedText::CProblem& problem : checked.Problems())
        result.m_marks.push_back({problem.m_line, problem.m_message});
    return result;
}

std::string CLiveCheck::Summary(const CResult& result)
{
    // An incomplete check is reported ahead of any problems it counted.
    if (!result.m_complete)
        return "The check stopped at line " + std::to_string(result.m_stopLine) + ": a declaration is far too long";
    if (result.m_problems > 0)
        return Count(result.m_problems, " problem", " problems");
    if (result.m_arrays == 0)
        return "No arrays";
    return result.m_arrays == 1 ? "1 array, it agrees" : Count(result.m_arrays, " arrays", " arrays") + ", all agree";
}
