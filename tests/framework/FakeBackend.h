#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/Backend.h"

// A backend without a display: it records what the core asks of it, plays
// the user's part on request and answers every modal dialog from a script.

class CFakeBackend;

class CFakeEditPeer : public CEditPeer
{
public:
    CFakeEditPeer(CFakeBackend& backend, CEditEvents& events, const CEditOptions& options);
    ~CFakeEditPeer() override;

    void SetBytes(std::string_view bytes) override;
    std::string GetBytes() const override { return m_text; }
    std::size_t GetLength() const override { return m_text.size(); }
    bool CanUndo() const override { return !m_undo.empty(); }
    bool HasSelection() const override { return m_selEnd > m_selStart; }
    bool ClipboardHasText() const override;
    void Undo() override;
    void Cut() override;
    void Copy() override;
    void Paste() override;
    void SetLimit(std::size_t characters) override { m_limit = characters; }
    void SetFocus() override { m_focused = true; }
    void SetLineMarks(std::span<const CLineMark> marks) override
    {
        m_marks.assign(marks.begin(), marks.end());
        ++m_markCalls;
    }

    // The user's part: typing replaces the selection and stops at the limit.
    void Type(std::string_view bytes);
    void Select(std::size_t start, std::size_t end);

    CEditOptions m_options;
    std::size_t m_limit = 0;
    bool m_focused = false;
    std::vector<CLineMark> m_marks; // the last SetLineMarks
    int m_markCalls = 0;

private:
    void Replace(std::string_view bytes); // a user change at the selection
    CFakeBackend& m_backend;
    CEditEvents& m_events;
    std::string m_text;
    std::size_t m_selStart = 0;
    std::size_t m_selEnd = 0;
    std::vector<std::string> m_undo;
};

class CFakePanePeer : public CPanePeer
{
public:
    CFakePanePeer(const CPaneOptions& options, CPaneEvents& events) : m_options(options), m_events(events) {}
    void Show(bool show) override { m_shown = show; }
    bool IsShown() const override { return m_shown; }
    void SetText(std::string_view text) override { m_text = text; }

    // The user's part: the pane's close button.
    void CloseButton()
    {
        m_shown = false;
        m_events.OnPeerPaneClosed(m_options.m_id);
    }

    CPaneOptions m_options;
    bool m_shown = false;
    std::string m_text;

private:
    CPaneEvents& m_events;
};

class CFakeFramePeer : public CFramePeer
{
public:
    CFakeFramePeer(CFakeBackend& backend, CFrameEvents& events);
    ~CFakeFramePeer() override;

    void SetCaption(std::string_view caption) override { m_caption = caption; }
    void SetIcon(const CIconRes* icon) override { m_iconId = icon != nullptr ? icon->m_id : 0; }
    void SetMenu(const CMenuTable& menu) override
    {
        m_menuId = menu.m_id;
        m_menu = &menu;
    }
    void SetAccelerators(const CAccelTable& table) override
    {
        m_accelId = table.m_id;
        m_accel = &table;
    }
    std::unique_ptr<CEditPeer> CreateEdit(CEditEvents& events, const CEditOptions& options) override;
    std::unique_ptr<CPanePeer> CreatePane(const CPaneOptions& options, CPaneEvents& events) override;
    // The pane made for this command, while it exists; null without one.
    CFakePanePeer* Pane(UINT id) const;
    bool CreateStatusBar() override;
    bool SetStatusPanes(std::span<const CStatusPane> panes) override;
    void SetPaneText(int index, std::string_view text) override;
    void ShowStatusBar(bool show) override { m_statusVisible = show; }
    void Show() override { ++m_showCount; }
    void BringToFront() override { ++m_frontCount; }
    void Destroy() override { m_destroyed = true; }

    // The user's part.
    void Command(UINT id) { m_events.OnPeerCommand(id); }
    // Presses the accelerator keys bound to key and modifiers, if any.
    bool PressKey(EVKey key, std::uint8_t modifiers);
    CFrameEvents::CCommandState Query(UINT id) { return m_events.OnPeerQueryCommand(id); }
    void Highlight(UINT id) { m_events.OnPeerMenuSelect(id); }
    void CloseMenus() { m_events.OnPeerMenuClosed(); }
    void CloseBox() { m_events.OnPeerCloseRequested(); }
    void Idle() { m_events.OnPeerIdle(); }

    CFakeEditPeer* m_edit = nullptr;
    std::vector<CFakePanePeer*> m_madePanes; // not owned; the core keeps them while the frame lives
    std::string m_caption;
    UINT m_iconId = 0;
    UINT m_menuId = 0;
    UINT m_accelId = 0;
    const CMenuTable* m_menu = nullptr;
    const CAccelTable* m_accel = nullptr;
    bool m_hasStatusBar = false;
    bool m_statusVisible = false;
    std::vector<CStatusPane> m_panes;
    std::vector<std::string> m_paneTexts;
    int m_showCount = 0;
    int m_frontCount = 0;
    bool m_destroyed = false;

private:
    CFakeBackend& m_backend;
    CFrameEvents& m_events;
};

// One call of the dialog service, as recorded.
struct CDialogCall
{
    enum class EKind { kMessageBox, kFileDialog, kDialog } kind = EKind::kMessageBox;
    std::string m_caption; // message box
    std::string m_text;    // message box
    EMsgBoxButtons m_buttons = EMsgBoxButtons::kOk;
    EMsgBoxIcon m_icon = EMsgBoxIcon::kNone;
    CFileDialogRequest m_file; // file dialog
    UINT m_dialogId = 0;       // template
    bool m_hadOwner = false;
};

class CFakeDialogs : public CDialogService
{
public:
    EMsgBoxResult MessageBox(CFramePeer* owner, std::string_view caption, std::string_view text, EMsgBoxButtons buttons,
                             EMsgBoxIcon icon) override;
    std::optional<std::string> FileDialog(CFramePeer* owner, const CFileDialogRequest& request) override;
    UINT RunDialog(CFramePeer* owner, const CDialogRes& dialog, const CResourceSet& resources) override;
    // A form goes to m_formAnswer, which plays the user (changes the fields,
    // reads the status through describe) and returns OK (true) or Cancel;
    // without one, Cancel.
    bool RunForm(CFramePeer*, CFormRequest& request) override
    {
        m_formTitles.push_back(request.m_title);
        return m_formAnswer ? m_formAnswer(request) : false;
    }
    std::function<bool(CFormRequest&)> m_formAnswer;
    std::vector<std::string> m_formTitles;

    // Scripted answers, used in order. A message box without an answer
    // gets Cancel, a file dialog nullopt (Cancel), a dialog IDOK.
    std::deque<EMsgBoxResult> m_boxAnswers;
    std::deque<std::optional<std::string>> m_fileAnswers;
    std::vector<CDialogCall> m_calls;

    // The texts of the message boxes shown, in order.
    std::vector<std::string> MessageTexts() const;
};

class CFakeBackend : public CBackend
{
public:
    std::unique_ptr<CFramePeer> CreateFrame(CFrameEvents& events) override;
    CDialogService& Dialogs() override { return m_dialogs; }
    std::optional<bool> GetLockState(ELockKey key) const override;
    int Run() override;
    void Quit(int exitCode) override
    {
        m_quitCode = exitCode;
        ++m_quitCount;
    }
    void PostTask(std::function<void()> task) override;
    // Runs the tasks posted so far (and those they post); waits up to
    // timeoutMs for at least one when wait is set. Returns how many ran.
    int RunPostedTasks(bool wait = false, int timeoutMs = 5000);

    // The frame peer created last, while it exists; throws without one.
    CFakeFramePeer* Frame() const;
    bool HasFrame() const { return !m_frames.empty(); }

    CFakeDialogs m_dialogs;
    std::map<ELockKey, bool> m_locks; // a key missing: unknown
    std::string m_clipboard;
    bool m_clipboardHasText = false;
    // Failures to play.
    bool m_failCreateFrame = false;
    bool m_failCreateEdit = false;
    bool m_failCreateStatusBar = false;
    bool m_failSetPanes = false;
    // What Run does: the user's actions while the loop runs.
    std::function<void(CFakeBackend&)> m_onRun;
    int m_runCount = 0;
    std::optional<int> m_quitCode;
    int m_quitCount = 0;

    std::vector<CFakeFramePeer*> m_frames; // alive ones

private:
    std::mutex m_taskMutex;
    std::condition_variable m_taskPosted;
    std::deque<std::function<void()>> m_tasks;
};
