#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "framework/core/Backend.h"
#include "framework/qt/LockStates.h"

class CFrameWindow;
class QScreen;
class QSize;
class CPaneDock;
class CQtPane;
class CScintillaEdit;

// The real dialogs: Qt message boxes and file dialogs, and dialogs built from
// templates.
class CQtDialogService : public CDialogService
{
public:
    // Native file dialogs (GTK's, under a GNOME desktop) can't be driven by
    // tests; turn them off there.
    void SetUseNativeFileDialogs(bool use) { m_native = use; }

    EMsgBoxResult MessageBox(CFramePeer* owner, std::string_view caption, std::string_view text, EMsgBoxButtons buttons,
                             EMsgBoxIcon icon) override;
    std::optional<std::string> FileDialog(CFramePeer* owner, const CFileDialogRequest& request) override;
    UINT RunDialog(CFramePeer* owner, const CDialogRes& dialog, const CResourceSet& resources) override;
    bool RunForm(CFramePeer* owner, CFormRequest& request) override;

private:
    bool m_native = true;
};

// The framework's window backend on Qt Widgets and QScintilla. A QApplication
// must exist for as long as the backend does.
class CQtBackend : public CBackend
{
public:
    CQtBackend();
    ~CQtBackend() override;

    std::unique_ptr<CFramePeer> CreateFrame(CFrameEvents& events) override;
    CDialogService& Dialogs() override;
    std::optional<bool> GetLockState(ELockKey key) const override;
    int Run() override;
    void Quit(int exitCode) override;
    // Loads the audio module (framework/qt/audio) on the first call.
    std::unique_ptr<CAudioPeer> StartAudio(CAudioEvents& events, int sampleRate, std::string& error) override;
    void PostTask(std::function<void()> task) override;

    // Dialogs go to service instead of the real ones (tests give scripted
    // answers this way); null restores the real dialogs. Not owned.
    void SetDialogService(CDialogService* service) { m_dialogOverride = service; }
    CQtDialogService& RealDialogs() { return m_dialogs; }

    // The maker of the custom panes named kind (CPaneOptions::m_customKind):
    // it puts its widget in the dock, which the frame window already holds,
    // and returns the pane's peer. Frames made later use it.
    using CPaneMaker =
        std::function<std::unique_ptr<CQtPane>(CPaneDock* dock, const CPaneOptions& options, CPaneEvents& events)>;
    using CPaneMakers = std::map<std::string, CPaneMaker, std::less<>>;
    void RegisterPaneKind(std::string kind, CPaneMaker maker);

    // Whether Quit was asked for, and with which code (tests drive the
    // application without a message loop).
    std::optional<int> QuitCode() const { return m_quitCode; }
    void ClearQuit() { m_quitCode.reset(); }

private:
    CQtDialogService m_dialogs;
    CDialogService* m_dialogOverride = nullptr;
    CPaneMakers m_paneMakers;
    bool m_running = false;
    std::optional<int> m_quitCode;
    mutable QElapsedTimer m_lockClock;
    mutable std::optional<CLockStates> m_lockStates;
};

// The size of a frame window when first shown, in logical pixels: 768 by 614,
// or less on a screen with less free room.
QSize FirstWindowSize(const QScreen* screen);

// The Qt window of a frame peer, for tests and for dialogs owned by it; null
// for another kind of peer.
CFrameWindow* WindowOf(CFramePeer* peer);
// The edit control of an edit peer; null for another kind of peer.
CScintillaEdit* EditOf(CEditPeer* peer);
