/*
 * Plays the windowing side in memory, so that tests can drive the core without a display. The
 * backend makes frames and a frame makes its edit and panes; the caller owns each of them, while
 * the fake keeps plain pointers for the tests to reach them. Calls from the core are stored in
 * public fields, and simulated user actions go back through the event interfaces. The edits share
 * one clipboard held by the backend. Posted tasks wait in a queue guarded by a mutex until
 * RunPostedTasks is called.
 */
#include "tests/framework/FakeBackend.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

CFakeEditPeer::CFakeEditPeer(CFakeBackend& backend, CEditEvents& events, const CEditOptions& options)
    : m_options(options), m_limit(options.m_limit), m_backend(backend), m_events(events)
{}

CFakeEditPeer::~CFakeEditPeer() = default;

// Unlike a user change, this ignores the limit, sends no notification and leaves nothing to undo.
void CFakeEditPeer::SetBytes(std::string_view bytes)
{
    m_text = bytes;
    m_selStart = m_selEnd = 0;
    m_undo.clear();
}

bool CFakeEditPeer::ClipboardHasText() const
{
    return m_backend.m_clipboardHasText;
}

void CFakeEditPeer::Replace(std::string_view bytes)
{
    // The selection is about to go, so its bytes count as free: with limit 10, 8 bytes of text and
    // 3 selected, room is 10 - 5 = 5. The inner min keeps the unsigned subtraction from wrapping
    // when SetBytes has stored more than the limit.
    const std::size_t room = m_limit - std::min(m_limit, m_text.size() - (m_selEnd - m_selStart));
    bytes = bytes.substr(0, std::min(bytes.size(), room));
    if (bytes.empty() && m_selEnd == m_selStart)
        return; // nothing changes: no undo step, no notification
    m_undo.push_back(m_text);
    m_text.replace(m_selStart, m_selEnd - m_selStart, bytes);
    m_selStart = m_selEnd = m_selStart + bytes.size();
    // Sent last, so that a listener reading the edit sees the new text and selection.
    m_events.OnPeerEditChanged();
}

void CFakeEditPeer::Type(std::string_view bytes)
{
    Replace(bytes);
}

// An end before the start collapses to an empty selection: Select(5, 2) on 10 bytes gives 5 and 5.
void CFakeEditPeer::Select(std::size_t start, std::size_t end)
{
    m_selStart = std::min(start, m_text.size());
    m_selEnd = std::min(std::max(end, m_selStart), m_text.size());
}

// Each step is a copy of the whole text. The selection is not restored, and there is no redo.
void CFakeEditPeer::Undo()
{
    if (m_undo.empty())
        return;
    m_text = m_undo.back();
    m_undo.pop_back();
    m_selStart = m_selEnd = 0;
    m_events.OnPeerEditChanged();
}

void CFakeEditPeer::Cut()
{
    if (!HasSelection())
        return;
    // Copy has to come first, because Replace removes the selected bytes.
    Copy();
    Replace({});
}

void CFakeEditPeer::Copy()
{
    if (!HasSelection())
        return;
    m_backend.m_clipboard = m_text.substr(m_selStart, m_selEnd - m_selStart);
    m_backend.m_clipboardHasText = true;
}

void CFakeEditPeer::Paste()
{
    if (m_backend.m_clipboardHasText)
        Replace(m_backend.m_clipboard);
}

CFakeFramePeer::CFakeFramePeer(CFakeBackend& backend, CFrameEvents& events) : m_backend(backend), m_events(events)
{
    m_backend.m_frames.push_back(this);
}

// Keeps m_frames to living frames, which HasFrame and Frame rely on.
CFakeFramePeer::~CFakeFramePeer()
{
    std::erase(m_backend.m_frames, this);
}

std::unique_ptr<CEditPeer> CFakeFramePeer::CreateEdit(CEditEvents& events, const CEditOptions& options)
{
    if (m_backend.m_failCreateEdit)
        return nullptr;
    auto edit = std::make_unique<CFakeEditPeer>(m_backend, events, options);
    m_edit = edit.get();
    return edit;
}

bool CFakeFramePeer::CreateStatusBar()
{
    if (m_backend.m_failCreateStatusBar)
        return false;
    m_hasStatusBar = true;
    m_statusVisible = true;
    return true;
}

// Needs CreateStatusBar to have succeeded first. New panes start with empty texts, so earlier ones
// are lost.
bool CFakeFramePeer::SetStatusPanes(std::span<const CStatusPane> panes)
{
    if (m_backend.m_failSetPanes || !m_hasStatusBar)
        return false;
    m_panes.assign(panes.begin(), panes.end());
    m_paneTexts.assign(panes.size(), std::string());
    return true;
}

void CFakeFramePeer::SetPaneText(int index, std::string_view text)
{
    // at() throws for an index without a pane; a negative one becomes a huge unsigned value and
    // throws too.
    m_paneTexts.at(static_cast<std::size_t>(index)) = text;
}

// Modifiers must match exactly and the first matching entry wins. True means that the command was
// sent, not that it ran.
bool CFakeFramePeer::PressKey(EVKey key, std::uint8_t modifiers)
{
    if (m_accel == nullptr)
        return false;
    for (const CAccelRes& entry : m_accel->m_entries)
        if (entry.m_key == key && entry.m_modifiers == modifiers) {
            m_events.OnPeerCommand(entry.m_command);
            return true;
        }
    return false;
}

EMsgBoxResult CFakeDialogs::MessageBox(CFramePeer* owner, std::string_view caption, std::string_view text,
                                       EMsgBoxButtons buttons, EMsgBoxIcon icon)
{
    CDialogCall call;
    call.kind = CDialogCall::EKind::kMessageBox;
    call.m_caption = caption;
    call.m_text = text;
    call.m_buttons = buttons;
    call.m_icon = icon;
    call.m_hadOwner = owner != nullptr;
    m_calls.push_back(call);
    // With no scripted answer, a box with only an OK button returns kOk; the others return
    // kCancel.
    if (m_boxAnswers.empty())
        return buttons == EMsgBoxButtons::kOk ? EMsgBoxResult::kOk : EMsgBoxResult::kCancel;
    const EMsgBoxResult answer = m_boxAnswers.front();
    m_boxAnswers.pop_front();
    return answer;
}

std::optional<std::string> CFakeDialogs::FileDialog(CFramePeer* owner, const CFileDialogRequest& request)
{
    CDialogCall call;
    call.kind = CDialogCall::EKind::kFileDialog;
    call.m_file = request;
    call.m_hadOwner = owner != nullptr;
    m_calls.push_back(call);
    if (m_fileAnswers.empty())
        return std::nullopt;
    // An entry may itself be nullopt, which scripts a Cancel between other answers.
    auto answer = m_fileAnswers.front();
    m_fileAnswers.pop_front();
    return answer;
}

UINT CFakeDialogs::RunDialog(CFramePeer* owner, const CDialogRes& dialog, const CResourceSet&)
{
    CDialogCall call;
    call.kind = CDialogCall::EKind::kDialog;
    call.m_dialogId = dialog.m_id;
    call.m_caption = dialog.m_caption;
    call.m_hadOwner = owner != nullptr;
    m_calls.push_back(call);
    return 1; // IDOK
}

std::vector<std::string> CFakeDialogs::MessageTexts() const
{
    std::vector<std::string> texts;
    for (const CDialogCall& call : m_calls)
        if (call.kind == CDialogCall::EKind::kMessageBox)
            texts.push_back(call.m_text);
    return texts;
}

std::unique_ptr<CFramePeer> CFakeBackend::CreateFrame(CFrameEvents& events)
{
    if (m_failCreateFrame)
        return nullptr;
    return std::make_unique<CFakeFramePeer>(*this, events);
}

std::optional<bool> CFakeBackend::GetLockState(ELockKey key) const
{
    const auto it = m_locks.find(key);
    if (it == m_locks.end())
        return std::nullopt;
    return it->second;
}

// There is no real loop: it returns as soon as m_onRun does, with 0 if Quit was never called.
int CFakeBackend::Run()
{
    ++m_runCount;
    if (m_onRun)
        m_onRun(*this);
    return m_quitCode.value_or(0);
}

CFakeFramePeer* CFakeBackend::Frame() const
{
    if (m_frames.empty())
        throw std::logic_error("no frame window");
    return m_frames.back();
}

std::unique_ptr<CPanePeer> CFakeFramePeer::CreatePane(const CPaneOptions& options, CPaneEvents& events)
{
    auto pane = std::make_unique<CFakePanePeer>(options, events);
    m_madePanes.push_back(pane.get());
    return pane;
}

CFakePanePeer* CFakeFramePeer::Pane(UINT id) const
{
    for (CFakePanePeer* pane : m_madePanes)
        if (pane->m_options.m_id == id)
            return pane;
    return nullptr;
}

void CFakeBackend::PostTask(std::function<void()> task)
{
    {
        const std::lock_guard lock(m_taskMutex);
        m_tasks.push_back(std::move(task));
    }
    // Notified after the lock is released, so the woken thread need not wait for the mutex.
    m_taskPosted.notify_all();
}

// Only the first task is waited for; after that it runs until the queue is empty. One task that
// posts another gives 2, and a timeout gives 0.
int CFakeBackend::RunPostedTasks(bool wait, int timeoutMs)
{
    int ran = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_taskMutex);
            if (wait && ran == 0 && m_tasks.empty())
                m_taskPosted.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_tasks.empty(); });
            if (m_tasks.empty())
                return ran;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // Run outside the lock: a task may call PostTask, which would otherwise deadlock on the
        // same mutex.
        task();
        ++ran;
    }
}
