/*
 * Carries the core's interfaces onto Qt: frame, edit control, panes, dialogs, lock keys, posted
 * tasks and audio. Calls from the core go through peers that hold their widgets by QPointer and
 * test them before use, so a peer may outlive its widget and then does nothing or gives an empty
 * answer. Events go the other way, from Qt through lambdas into the core's event objects, until
 * Destroy or a peer's destructor cuts them off. Run and Quit share the exit code, so a Quit before
 * the loop starts still counts.
 */
#include "framework/qt/QtBackend.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>

#include <cstdlib>
#include <dlfcn.h>
#include <limits>
#include <vector>

#include "framework/core/Ids.h"
#include "framework/qt/Accelerators.h"
#include "framework/qt/DialogBuilder.h"
#include "framework/qt/FormDialog.h"
#include "framework/qt/FrameWindow.h"
#include "framework/qt/LockStates.h"
#include "framework/qt/PaneDock.h"
#include "framework/qt/QtText.h"
#include "framework/qt/ScintillaEdit.h"
#include "framework/qt/StdDialogs.h"
#include "framework/qt/audio/AudioModule.h"

namespace
{

// File paths are the file system's bytes; Qt's file-name codec maps them.
QString PathToQString(const std::string& path)
{
    // Paths take this pair of functions and not ToQString, so that a name is encoded again by the
    // same codec that decoded it.
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string PathFromQString(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Does not own the control, which is a child of the frame window. The handlers keep a reference to
// events, so that object must live until this peer's destructor has taken them off.
class CQtEditPeer : public CEditPeer
{
public:
    CQtEditPeer(CScintillaEdit* edit, CEditEvents& events) : m_edit(edit)
    {
        edit->SetUserChangeHandler([&events]() { events.OnPeerEditChanged(); });
        edit->SetRefusedHandler([&events](std::size_t bytes) { events.OnPeerTextRefused(bytes); });
        edit->SetCaretHandler([&events](std::size_t offset) { events.OnPeerCaretMoved(offset); });
        edit->SetEscapeHandler([&events]() { return events.OnPeerEscape(); });
    }

    ~CQtEditPeer() override
    {
        // The control can live on in its window after the peer has gone. With the handlers left in
        // place, its next change would call into an events object that may no longer exist.
        if (CScintillaEdit* edit = Edit()) {
            edit->SetUserChangeHandler(nullptr);
            edit->SetRefusedHandler(nullptr);
            edit->SetCaretHandler(nullptr);
            edit->SetEscapeHandler(nullptr);
        }
    }

    void SetBytes(std::string_view bytes) override
    {
        if (CScintillaEdit* edit = Edit())
            edit->SetBytes(bytes);
    }
    std::string GetBytes() const override
    {
        const CScintillaEdit* edit = Edit();
        return edit != nullptr ? edit->GetBytes() : std::string();
    }
    std::size_t GetLength() const override
    {
        const CScintillaEdit* edit = Edit();
        return edit != nullptr ? edit->Length() : 0;
    }
    bool CanUndo() const override
    {
        const CScintillaEdit* edit = Edit();
        return edit != nullptr && edit->CanUndo();
    }
    bool HasSelection() const override
    {
        const CScintillaEdit* edit = Edit();
        return edit != nullptr && edit->HasSelection();
    }
    bool ClipboardHasText() const override
    {
        // Asks the system clipboard and not the control, so the answer holds even when the control
        // has gone. Qt may give null here.
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data != nullptr && data->hasText();
    }
    void Undo() override
    {
        if (CScintillaEdit* edit = Edit())
            edit->DoUndo();
    }
    void Cut() override
    {
        if (CScintillaEdit* edit = Edit())
            edit->DoCut();
    }
    void Copy() override
    {
        if (CScintillaEdit* edit = Edit())
            edit->DoCopy();
    }
    void Paste() override
    {
        if (CScintillaEdit* edit = Edit())
            edit->DoPaste();
    }
    void SetLimit(std::size_t bytes) override
    {
        if (CScintillaEdit* edit = Edit())
            edit->SetMaxUserLength(bytes);
    }
    void SetFocus() override
    {
        if (CScintillaEdit* edit = Edit())
            edit->setFocus();
    }
    std::size_t GetCaret() const override
    {
        const CScintillaEdit* edit = Edit();
        return edit != nullptr ? edit->Caret() : 0;
    }
    void SetCaret(std::size_t begin, std::size_t end) override
    {
        if (CScintillaEdit* edit = Edit())
            edit->SetCaret(begin, end);
    }
    void SetHighlights(std::span<const std::pair<std::size_t, std::size_t>> ranges) override
    {
        if (CScintillaEdit* edit = Edit())
            edit->SetHighlights({ranges.begin(), ranges.end()});
    }
    void SetLineMarks(std::span<const CLineMark> marks) override
    {
        CScintillaEdit* edit = Edit();
        if (edit == nullptr)
            return;
        std::vector<CScintillaEdit::CMark> shown;
        shown.reserve(marks.size());
        for (const CLineMark& mark : marks)
            if (mark.m_line >= 1 && mark.m_line <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
                shown.push_back({static_cast<int>(mark.m_line - 1), ToQString(mark.m_message)});
        edit->SetLineMarks(shown);
    }

    // The control, or null once its window has gone.
    CScintillaEdit* Edit() const { return m_edit.data(); }

private:
    QPointer<CScintillaEdit> m_edit;
};

// Calls OnPeerIdle once input has been handled: after key events and focus
// changes, and every quarter second while lock states can be read, since a
// lock key pressed in another window sends this one no event.
class CIdleNotifier : public QObject
{
public:
    CIdleNotifier(QObject* parent, CFrameEvents* events) : QObject(parent), m_events(events)
    {
        // A single shot of 0 ms fires once the events already waiting have been handled, so a
        // burst of keys ends in one call to the core.
        m_pending.setSingleShot(true);
        m_pending.setInterval(0);
        connect(&m_pending, &QTimer::timeout, this, [this]() { Notify(); });
        if (CanReadLockStates()) {
            connect(&m_poll, &QTimer::timeout, this, [this]() { Notify(); });
            m_poll.start(250);
        }
        // A filter on the application object sees the events of all its widgets, dialogs included,
        // and not just those of the frame window. Qt drops the filter when this object is deleted.
        qApp->installEventFilter(this);
    }

    // The notifier is a child of the window and lives on until that is deleted, so it has to be
    // silenced here. Clearing m_events also keeps eventFilter from starting the timer again.
    void Stop()
    {
        m_events = nullptr;
        m_pending.stop();
        m_poll.stop();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::FocusIn:
        case QEvent::WindowActivate:
            // One key press can pass here several times, as Qt offers it to one object after
            // another. The first pass starts the timer and the later ones join it.
            if (m_events && !m_pending.isActive())
                m_pending.start();
            break;
        default:
            break;
        }
        // The filter only watches: the event goes on to its receiver in every case.
        return QObject::eventFilter(watched, e);
    }

private:
    void Notify()
    {
        if (m_events)
            m_events->OnPeerIdle();
    }

    CFrameEvents* m_events;
    QTimer m_pending;
    QTimer m_poll;
};

} // namespace

// Bounds width and height separately: a free area of 1366 by 600 gives 768 by 600, and one of 1920
// by 1040 leaves 768 by 614. Without a screen the wanted size stands.
QSize FirstWindowSize(const QScreen* screen)
{
    const QSize wanted(768, 614);
    return screen != nullptr ? wanted.boundedTo(screen->availableGeometry().size()) : wanted;
}

namespace
{

// Owns the frame window and, through it, the edit control, the docks and the idle notifier. Each
// handler given to the window tests m_events first, so whatever the window reports between Destroy
// and its deletion reaches nobody.
class CQtFramePeer : public CFramePeer
{
public:
    CQtFramePeer(CFrameEvents& events, const CQtBackend::CPaneMakers& paneMakers)
        : m_events(&events), m_paneMakers(paneMakers)
    {
        CFrameWindow::CEvents handlers;
        handlers.m_onCommand = [this](UINT id) {
            if (m_events)
                m_events->OnPeerCommand(id);
        };
        handlers.m_onHighlight = [this](UINT id) {
            if (m_events)
                m_events->OnPeerMenuSelect(id);
        };
        handlers.m_onClosed = [this]() {
            if (m_events)
                m_events->OnPeerMenuClosed();
        };
        // An answer without m_checked means a command that has no check mark, while one holding
        // false means a mark that is off now. Once the core is detached, the defaults stand:
        // enabled and not checkable.
        handlers.m_onQueryState = [this](UINT id) {
            CQtCommandState state;
            if (m_events) {
                const CFrameEvents::CCommandState answer = m_events->OnPeerQueryCommand(id);
                state.m_enabled = answer.m_enabled;
                state.m_checkable = answer.m_checked.has_value();
                state.m_checked = answer.m_checked.value_or(false);
            }
            return state;
        };
        // The core decides whether the window closes.
        handlers.onCloseRequest = [this]() {
            if (m_events)
                m_events->OnPeerCloseRequested();
            // False in every case, even after Destroy; the core's decision comes back as calls on
            // this peer and not as this result.
            return false;
        };
        auto* window = new CFrameWindow(std::move(handlers));
        // The peer deletes the window itself, so a close must not do it as well.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        m_idle = new CIdleNotifier(window, m_events);
        m_window = window;
    }

    // The core deletes a peer only outside the window's own event handlers.
    ~CQtFramePeer() override
    {
        // Detaches the core first, since deleting the widgets can still raise focus changes and
        // other events.
        Destroy();
        delete m_window.data();
    }

    void SetCaption(std::string_view caption) override
    {
        if (CFrameWindow* window = m_window.data())
            window->setWindowTitle(ToQString(caption));
    }

    void SetIcon(const CIconRes* icon) override
    {
        // A null icon leaves the window's present one in place.
        if (CFrameWindow* window = m_window.data(); window != nullptr && icon != nullptr)
            window->setWindowIcon(IconFromRes(*icon));
    }

    void SetMenu(const CMenuTable& menu) override
    {
        if (CFrameWindow* window = m_window.data())
            window->BuildMenu(menu);
    }

    void SetAccelerators(const CAccelTable& table) override
    {
        CFrameWindow* window = m_window.data();
        if (window == nullptr)
            return;
        // The edit is null if CreateEdit has not run yet. CreateEdit for its part reserves the
        // keys of those shortcuts that exist by then.
        window->BuildAccelerators(table, m_edit.data());
    }

    std::unique_ptr<CEditPeer> CreateEdit(CEditEvents& events, const CEditOptions& options) override
    {
        CFrameWindow* window = m_window.data();
        if (window == nullptr)
            return nullptr;
        auto* edit = new CScintillaEdit(window);
        // Users edit C source here: the system's fixed-pitch font.
        const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        edit->SetTextFont(font);
        edit->SetCSyntax(options.m_cSyntax);
        edit->SetLineNumbers(options.m_lineNumbers);
        edit->SetWrap(options.m_wrap);
        // Wrapped text never runs past the right edge, so the option for the horizontal bar counts
        // only without wrapping.
        if (!options.m_wrap)
            edit->SetHorizontalScrollBar(options.m_horizontalScrollBar);
        edit->SetVerticalScrollBar(options.m_verticalScrollBar);
        edit->setFrameShape(options.m_sunkenEdge ? QFrame::StyledPanel : QFrame::NoFrame);
        // An edit control counts its tab stops in dialog units of its own
        // font, four to the average character width: 32 units are 8 columns.
        const QSizeF units = DialogBaseUnits(font);
        // With an average character 8 pixels wide, 32 units give 32 * 8 / 4 = 64 pixels. The
        // division is in floating point, so a width of 7.5 gives 60 and loses nothing to rounding.
        edit->SetTabStopPixels(options.m_tabStopDialogUnits * units.width() / 4.0);
        edit->SetMaxUserLength(options.m_limit);
        edit->SetFindPrompt(ToQString(options.m_findPrompt));
        // Hands the control the keys of the window's present shortcuts. The list is taken once, so
        // a shortcut made later is not in it.
        QList<QKeySequence> keys;
        for (const QShortcut* shortcut : window->Shortcuts())
            keys.append(shortcut->key());
        edit->ReserveKeys(keys);
        window->SetView(edit);
        // Remembered for Show, which gives it the focus, and for SetAccelerators.
        m_edit = edit;
        return std::make_unique<CQtEditPeer>(edit, events);
    }

    // Makes the dock, adds it to the window and hands it to a pane peer, which deletes it in its
    // destructor. Returns null when the window has gone or no maker is registered for the custom
    // kind.
    std::unique_ptr<CPanePeer> CreatePane(const CPaneOptions& options, CPaneEvents& events) override
    {
        CFrameWindow* window = m_window.data();
        if (window == nullptr)
            return nullptr;
        // The dock lives no longer than its pane peer, and that no longer
        // than the core's pane object behind events.
        const UINT id = options.m_id;
        // The id is copied into the callback, since options need not outlive this call; events is
        // held by reference.
        auto* dock =
            new CPaneDock(ToQString(options.m_title), window, [&events, id]() { events.OnPeerPaneClosed(id); });
        dock->setObjectName(QStringLiteral("pane%1").arg(id));
        // Hidden before it joins the window, so that the pane appears only when the core calls
        // Show on its peer.
        dock->hide();
        window->AddPane(dock, options.m_side == EPaneSide::kBottom);
        if (options.m_kind == EPaneKind::kText)
            return MakeTextPane(dock);
        const auto maker = m_paneMakers.find(options.m_customKind);
        if (maker != m_paneMakers.end())
            return maker->second(dock, options, events);
        // No peer took the dock over, so it would otherwise stay in the window, empty, until the
        // window's end.
        delete dock;
        return nullptr;
    }

    bool CreateStatusBar() override
    {
        CFrameWindow* window = m_window.data();
        if (window == nullptr)
            return false;
        window->statusBar()->show();
        return true;
    }

    bool SetStatusPanes(std::span<const CStatusPane> panes) override
    {
        CFrameWindow* window = m_window.data();
        if (window == nullptr)
            return false;
        // An empty string stands for the stretching pane, whose width text is ignored: a
        // stretching pane followed by one with the text "NUM" gives "" and "NUM".
        std::vector<std::string> sizing;
        for (const CStatusPane& pane : panes)
            sizing.push_back(pane.m_stretch ? std::string() : pane.m_widthText);
        window->CreateStatusPanes(sizing);
        return true;
    }

    void SetPaneText(int index, std::string_view text) override
    {
        if (CFrameWindow* window = m_window.data())
            window->SetPaneText(index, text);
    }

    void ShowStatusBar(bool show) override
    {
        if (CFrameWindow* window = m_window.data())
            window->ShowStatusBar(show);
    }

    void Show() override
    {
        CFrameWindow* window = m_window.data();
        if (window == nullptr)
            return;
        // The platform's default place, at a size like a new document
        // window's: in logical pixels, so that it grows with the scale
        // factor as the text does, and within the screen's free area.
        window->resize(FirstWindowSize(QGuiApplication::primaryScreen()));
        window->show();
        window->activateWindow();
        if (CScintillaEdit* edit = m_edit.data())
            edit->setFocus();
    }

    // Unlike Show, leaves the size and the focused widget alone, so a window the user has resized
    // stays as it is.
    void BringToFront() override
    {
        CFrameWindow* window = m_window.data();
        if (window == nullptr)
            return;
        window->show();
        window->raise();
        window->activateWindow();
    }

    // Takes the window out of use but does not delete it, so the call can also come from within
    // one of the window's own handlers; the delete waits for the destructor. A second call does no
    // harm, and the destructor makes one each time.
    void Destroy() override
    {
        // Comes before hide, which can itself raise focus and activation events that must no
        // longer reach the core.
        m_events = nullptr;
        if (CIdleNotifier* idle = m_idle.data())
            idle->Stop();
        CFrameWindow* window = m_window.data();
        if (window == nullptr)
            return;
        window->hide();
        window->menuBar()->clear();
        for (QShortcut* shortcut : window->Shortcuts())
            shortcut->setEnabled(false);
    }

    CFrameWindow* Window() const { return m_window.data(); }

private:
    CFrameEvents* m_events;
    // A reference to the backend's own map: kinds registered after the frame was made are found
    // too, and the backend must outlive its frames.
    const CQtBackend::CPaneMakers& m_paneMakers;
    QPointer<CFrameWindow> m_window;
    QPointer<CScintillaEdit> m_edit;
    QPointer<CIdleNotifier> m_idle;
};

// Gives null for no owner, for a peer of another class and for a window not on show. The dialog
// then opens without a parent.
QWidget* OwnerWidget(CFramePeer* owner)
{
    CFrameWindow* window = WindowOf(owner);
    return window != nullptr && window->isVisible() ? window : nullptr;
}

// Gives the owner back the activation once a modal dialog has closed.
// Without a window manager nobody else does, and until then the window's
// shortcuts and menu keys stay dead.
class CReactivateOwner
{
public:
    // Create it before the dialog in the same scope: locals are destroyed in reverse order, so the
    // dialog has gone by the time the owner is activated.
    explicit CReactivateOwner(QWidget* owner) : m_owner(owner) {}
    ~CReactivateOwner()
    {
        // The owner can be deleted or hidden while the dialog runs its own event loop, so both are
        // tested again here.
        if (QWidget* owner = m_owner.data(); owner != nullptr && owner->isVisible())
            owner->activateWindow();
    }
    CReactivateOwner(const CReactivateOwner&) = delete;
    CReactivateOwner& operator=(const CReactivateOwner&) = delete;

private:
    QPointer<QWidget> m_owner;
};

} // namespace

// The cast gives null both for a null peer and for one of another class, so callers need only the
// one test.
CFrameWindow* WindowOf(CFramePeer* peer)
{
    auto* qtPeer = dynamic_cast<CQtFramePeer*>(peer);
    return qtPeer != nullptr ? qtPeer->Window() : nullptr;
}

CScintillaEdit* EditOf(CEditPeer* peer)
{
    auto* qtPeer = dynamic_cast<CQtEditPeer*>(peer);
    return qtPeer != nullptr ? qtPeer->Edit() : nullptr;
}

EMsgBoxResult CQtDialogService::MessageBox(CFramePeer* owner, std::string_view caption, std::string_view text,
                                           EMsgBoxButtons buttons, EMsgBoxIcon icon)
{
    EQtMessageButtons qtButtons = EQtMessageButtons::kOk;
    switch (buttons) {
    case EMsgBoxButtons::kOk:
        qtButtons = EQtMessageButtons::kOk;
        break;
    case EMsgBoxButtons::kOkCancel:
        qtButtons = EQtMessageButtons::kOkCancel;
        break;
    case EMsgBoxButtons::kYesNo:
        qtButtons = EQtMessageButtons::kYesNo;
        break;
    case EMsgBoxButtons::kYesNoCancel:
        qtButtons = EQtMessageButtons::kYesNoCancel;
        break;
    }
    QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
    switch (icon) {
    case EMsgBoxIcon::kNone:
        qtIcon = QMessageBox::NoIcon;
        break;
    case EMsgBoxIcon::kWarning:
        qtIcon = QMessageBox::Warning;
        break;
    case EMsgBoxIcon::kInformation:
        qtIcon = QMessageBox::Information;
        break;
    case EMsgBoxIcon::kQuestion:
        qtIcon = QMessageBox::Question;
        break;
    case EMsgBoxIcon::kError:
        qtIcon = QMessageBox::Critical;
        break;
    }
    QWidget* parent = OwnerWidget(owner);
    // Must be a named object: a temporary would be destroyed at once, before the box even opens.
    const CReactivateOwner reactivate(parent);
    switch (ShowMessageBox(parent, qtIcon, ToQString(caption), ToQString(text), qtButtons)) {
    case EQtMessageAnswer::kOk:
        return EMsgBoxResult::kOk;
    case EQtMessageAnswer::kCancel:
        return EMsgBoxResult::kCancel;
    case EQtMessageAnswer::kYes:
        return EMsgBoxResult::kYes;
    case EQtMessageAnswer::kNo:
        return EMsgBoxResult::kNo;
    }
    // Reached only with a value outside the four answers; it then counts as a cancel.
    return EMsgBoxResult::kCancel;
}

std::optional<std::string> CQtDialogService::FileDialog(CFramePeer* owner, const CFileDialogRequest& asked)
{
    CQtFileDialogRequest request; // the same, in Qt's terms
    request.m_open = asked.m_open;
    request.m_title = ToQString(asked.m_title);
    request.m_defaultSuffix = ToQString(asked.m_defaultExt);
    request.m_fileName = PathToQString(asked.m_initialName);
    request.m_folder = PathToQString(asked.m_initialFolder);
    request.m_filter = asked.m_filter;
    request.m_mustExist = (asked.m_flags & OFN_FILEMUSTEXIST) != 0;
    // A file that must exist needs its folder too, so either flag sets this: OFN_FILEMUSTEXIST
    // alone makes both this and m_mustExist true.
    request.m_folderMustExist = (asked.m_flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) != 0;
    // Asking before an overwrite makes sense only when saving, so the flag is ignored for an open
    // dialog.
    request.m_confirmOverwrite = !asked.m_open && (asked.m_flags & OFN_OVERWRITEPROMPT) != 0;
    request.m_nativeDialog = m_native;
    QWidget* parent = OwnerWidget(owner);
    const CReactivateOwner reactivate(parent);
    const std::optional<QString> chosen = RunFileDialog(parent, request);
    // No choice is told apart from a name: the caller gets nullopt and not an empty path.
    if (!chosen)
        return std::nullopt;
    return PathFromQString(*chosen);
}

UINT CQtDialogService::RunDialog(CFramePeer* owner, const CDialogRes& dialog, const CResourceSet& resources)
{
    QWidget* parent = OwnerWidget(owner);
    const CReactivateOwner reactivate(parent);
    const std::unique_ptr<QDialog> box = BuildDialog(dialog, resources, parent);
    CentreOverOwner(box.get(), parent);
    // Qt's own two results, 1 for accepted and 0 for rejected, become IDOK and IDCANCEL. Any other
    // number the dialog ends with is returned as it is, so 6 comes back as 6.
    const int result = box->exec();
    if (result == QDialog::Accepted)
        return IDOK;
    if (result == QDialog::Rejected)
        return IDCANCEL;
    return static_cast<UINT>(result);
}

bool CQtDialogService::RunForm(CFramePeer* owner, CFormRequest& request)
{
    QWidget* parent = OwnerWidget(owner);
    const CReactivateOwner reactivate(parent);
    CFormDialog box(request, parent);
    // Fixes the final size first, since centring depends on it.
    box.adjustSize();
    CentreOverOwner(&box, parent);
    if (box.exec() != QDialog::Accepted)
        return false;
    // Runs only after acceptance, so a cancelled form skips the storing and returns false.
    box.StoreValues();
    return true;
}

CQtBackend::CQtBackend()
{
    // Closing or hiding the main window ends nothing by itself: the core
    // asks to save first and then calls Quit.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

CQtBackend::~CQtBackend() = default;

std::unique_ptr<CFramePeer> CQtBackend::CreateFrame(CFrameEvents& events)
{
    return std::make_unique<CQtFramePeer>(events, m_paneMakers);
}

// Registering a kind again replaces its maker. The entry must be there before the core creates a
// pane of that kind, or CreatePane returns null.
void CQtBackend::RegisterPaneKind(std::string kind, CPaneMaker maker)
{
    m_paneMakers[std::move(kind)] = std::move(maker);
}

CDialogService& CQtBackend::Dialogs()
{
    return m_dialogOverride != nullptr ? *m_dialogOverride : m_dialogs;
}

std::optional<bool> CQtBackend::GetLockState(ELockKey key) const
{
    // The core asks for the three locks in a row: one read serves them all.
    if (!m_lockClock.isValid() || m_lockClock.elapsed() > 20) {
        m_lockStates = ReadLockStates();
        m_lockClock.start();
    }
    if (!m_lockStates)
        return std::nullopt;
    switch (key) {
    case ELockKey::kCaps:
        return m_lockStates->m_caps;
    case ELockKey::kNum:
        return m_lockStates->m_num;
    case ELockKey::kScroll:
        return m_lockStates->m_scroll;
    }
    return std::nullopt;
}

// A code stored by Quit wins over the loop's own result, which counts only when something else
// ended the loop. The stored code is not cleared, so a further Run returns it at once.
int CQtBackend::Run()
{
    // Quit before the loop started: nothing to run.
    if (m_quitCode)
        return *m_quitCode;
    m_running = true;
    const int code = QApplication::exec();
    m_running = false;
    return m_quitCode.value_or(code);
}

// Queues the task even when called on the main thread, so it runs later from the event loop and
// never inside this call. Posted from another thread, it still runs on the main one, where qApp
// lives.
void CQtBackend::PostTask(std::function<void()> task)
{
    QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
}

namespace
{
// The audio module's entry, loaded once; null with the reason in error.
FTalliskStartAudio LoadAudioModule(std::string& error)
{
    static FTalliskStartAudio start = nullptr;
    static std::string failure;
    // Initialising a static local runs the lambda once, even with several threads calling. Its
    // true only says that the attempt was made; start tells whether it succeeded. A failure is
    // therefore final for this process, and every later call reports the same reason. start and
    // failure stand before it because the lambda writes to them.
    static const bool tried = [] {
        // TALLISK_AUDIO_MODULE names another module (tests); else the one
        // installed beside the program, or the one of the build tree.
        std::vector<std::string> paths;
        // An empty variable counts as unset. A path given here is the only one tried, with no
        // falling back to the other two.
        if (const char* given = std::getenv("TALLISK_AUDIO_MODULE"); given != nullptr && *given != '\0')
            paths.emplace_back(given);
        else {
            paths.push_back(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString() +
                            "/../" TALLISK_AUDIO_MODULE_INSTALLED);
            paths.emplace_back(TALLISK_AUDIO_MODULE_BUILT);
        }
        for (const std::string& path : paths) {
            // RTLD_NOW resolves the module's functions at once, so an unresolved one fails here,
            // where the next path can still be tried, and not in the middle of playing. RTLD_LOCAL
            // keeps the module's symbols out of the lookups of libraries loaded later.
            void* const module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (module == nullptr) {
                const char* const reason = ::dlerror();
                // Each failure overwrites the one before, so the caller learns the reason of the
                // last path tried. dlerror may give null, which a std::string cannot be built
                // from.
                failure = reason != nullptr ? reason : "the audio module could not be loaded";
                continue;
            }
            // The module stays loaded once this succeeds, because start points into it.
            start = reinterpret_cast<FTalliskStartAudio>(::dlsym(module, kTalliskStartAudioSymbol));
            if (start != nullptr)
                return true;
            failure = "the audio module lacks its entry";
        }
        return true;
    }();
    (void)tried;
    // error is written only on failure, so a successful load leaves the caller's string alone.
    if (start == nullptr)
        error = failure;
    return start;
}
} // namespace

// A null result has two sources: the module did not load, with the reason from LoadAudioModule, or
// its entry returned null, having been given error to fill in. The caller owns the peer.
std::unique_ptr<CAudioPeer> CQtBackend::StartAudio(CAudioEvents& events, int sampleRate, std::string& error)
{
    const FTalliskStartAudio start = LoadAudioModule(error);
    if (start == nullptr)
        return nullptr;
    return std::unique_ptr<CAudioPeer>(start(&events, sampleRate, &error));
}

void CQtBackend::Quit(int exitCode)
{
    // Stored before the loop is told to end, so that Run finds it. Qt's exit has no effect before
    // exec has started; in that case the stored code alone makes the coming Run return at once.
    m_quitCode = exitCode;
    if (m_running)
        QCoreApplication::exit(exitCode);
}
