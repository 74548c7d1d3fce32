#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/core/Resources.h"

// The window backend's contract. The core owns every decision (routing,
// enabling, captions, prompts, messages); a backend only turns these calls
// into real windows and reports the user's actions back through the event
// interfaces. framework/qt implements it with Qt Widgets and QScintilla; the
// tests implement it with a fake that records calls and answers dialogs from
// a script.
//
// Text: captions, menu texts, pane texts and message texts are UTF-8. File
// paths are the file system's bytes, unchanged (a backend converts them with
// the platform's file-name encoding). The edit control's text is bytes, never
// re-encoded: it shows and types them as UTF-8, and keeps every byte that is
// not valid UTF-8 as it is.
//
// Threading: everything runs on the one user-interface thread. Calls from the
// backend into the core happen only from inside CBackend::Run (or from inside
// a modal dialog that Run is running), never from inside a call of the core
// into the backend, except where noted. The one exception is
// CBackend::PostTask, which any thread may call.

class CFramePeer;
class CEditPeer;

// Reported by a frame peer to the core; implemented by CFrameWnd.
class CFrameEvents
{
public:
    // A menu item or an accelerator key was chosen. The backend passes every
    // id of the accelerator table, enabled or not; the core checks the
    // command's state and ignores disabled ones (so F6 does nothing).
    virtual void OnPeerCommand(UINT id) = 0;
    // Asked just before a menu opens, once per item of it (and may be asked
    // at any other time): is the command enabled, and is it checked? An
    // unset optional means "no check mark".
    struct CCommandState
    {
        bool m_enabled;
        std::optional<bool> m_checked;
    };
    virtual CCommandState OnPeerQueryCommand(UINT id) = 0;
    // A menu item was highlighted (hovered or reached by keys). id 0 stands
    // for a menu title, a separator or nothing highlighted.
    virtual void OnPeerMenuSelect(UINT id) = 0;
    // Every open menu has closed (chosen or dismissed).
    virtual void OnPeerMenuClosed() = 0;
    // The user asked to close the window (close box, window manager). The
    // backend must not close the window itself; the core asks to save and
    // then calls CFramePeer::Destroy, or leaves the window open.
    virtual void OnPeerCloseRequested() = 0;
    // The backend has handled input and is about to wait: called at least
    // after every key event and after the window gains the focus. The core
    // refreshes the lock indicators here.
    virtual void OnPeerIdle() = 0;

protected:
    ~CFrameEvents() = default;
};

// Reported by an edit peer to the core; implemented by CEditView.
class CEditEvents
{
public:
    // The user changed the text (typing, deleting, cut, paste, undo, input
    // method). Not called for SetBytes; the core ignores it during SetBytes
    // all the same.
    virtual void OnPeerEditChanged() = 0;
    // Typing, a paste or an input method was cut short at the limit: this
    // many bytes of it were not inserted. The backend has already beeped.
    virtual void OnPeerTextRefused(std::size_t /*bytes*/) {}
    // The caret moved (by the user or by SetCaret), to this byte offset.
    virtual void OnPeerCaretMoved(std::size_t /*offset*/) {}
    // Esc was pressed in the control; true: the core used it (the control
    // does nothing more with the key).
    virtual bool OnPeerEscape() { return false; }

protected:
    ~CEditEvents() = default;
};

// How the edit control is to look and behave; computed by CEditView from
// its window style bits.
struct CEditOptions
{
    bool m_wrap = false; // wrap long lines at the right edge (display only)
    bool m_horizontalScrollBar = true;
    bool m_verticalScrollBar = true;
    bool m_sunkenEdge = true;
    bool m_keepSelectionWithoutFocus = true;
    int m_tabStopDialogUnits = 32; // tab stops every N dialog units of the dialog font
    std::size_t m_limit = 0xFFFFF; // the most bytes the user can bring in
    std::string m_findPrompt;      // the find bar's tip; empty: none
    // Additions, off unless a view asks for them; neither changes a byte.
    bool m_cSyntax = false;     // colour the text as C source
    bool m_lineNumbers = false; // a margin with the line numbers
};

// A line of the text that has a problem: a marker in the margin, and the
// message shown beside the line.
struct CLineMark
{
    std::uint64_t m_line; // from 1
    std::string m_message;
};

// The multi-line edit control: the view's window, the client area of its
// frame. Its text is bytes.
class CEditPeer
{
public:
    virtual ~CEditPeer() = default;
    // Replaces the whole text with exactly these bytes (NUL, CR and LF kept as
    // they are), clears the undo history, puts the caret at the start and
    // does not count as a user change (no OnPeerEditChanged).
    virtual void SetBytes(std::string_view bytes) = 0;
    // The whole text, byte for byte.
    virtual std::string GetBytes() const = 0;
    virtual std::size_t GetLength() const = 0;
    virtual bool CanUndo() const = 0;
    virtual bool HasSelection() const = 0;
    virtual bool ClipboardHasText() const = 0;
    // The edit commands, as the user would give them; each change they make
    // is reported through OnPeerEditChanged.
    virtual void Undo() = 0;
    virtual void Cut() = 0;
    virtual void Copy() = 0;
    virtual void Paste() = 0;
    // Limits what typing, pasting and input methods can bring in, in bytes;
    // SetBytes is not limited.
    virtual void SetLimit(std::size_t bytes) = 0;
    virtual void SetFocus() = 0;
    // Additions. Replaces the problem marks: a marker in the margin of each
    // line and its message under the line or as its tip. Never changes the
    // text or the undo history. Lines past the end are ignored.
    virtual void SetLineMarks(std::span<const CLineMark> /*marks*/) {}
    // The caret as a byte offset; SetCaret also selects the bytes up to end
    // (none when end is begin) and scrolls them into view.
    virtual std::size_t GetCaret() const { return 0; }
    virtual void SetCaret(std::size_t /*begin*/, std::size_t /*end*/) {}
    // Marks these byte ranges [first, second) with the playing highlight,
    // replacing the ones marked before; empty: none. Not a change of the text.
    virtual void SetHighlights(std::span<const std::pair<std::size_t, std::size_t>> /*ranges*/) {}
};

// Reported by a pane peer to the core.
class CPaneEvents
{
public:
    // The user closed the pane (its close button); it is hidden now.
    virtual void OnPeerPaneClosed(UINT id) = 0;

protected:
    ~CPaneEvents() = default;
};

// What a pane shows; the backend makes the matching widget. A custom pane is
// the program's own: the backend makes it with the maker the program
// registered under CPaneOptions::m_customKind (none: no pane).
enum class EPaneKind : std::uint8_t { kText, kCustom };
enum class EPaneSide : std::uint8_t { kRight, kBottom };

struct CPaneOptions
{
    UINT m_id = 0;       // the command that shows and hides it
    std::string m_title; // shown on the pane's title bar
    EPaneKind m_kind = EPaneKind::kText;
    EPaneSide m_side = EPaneSide::kRight;
    std::string m_customKind; // EPaneKind::kCustom: the name of its maker
};

// A closable pane beside the edit control, made hidden. A custom pane's peer
// adds the calls of its own interface, which the program reaches by
// dynamic_cast.
class CPanePeer
{
public:
    virtual ~CPanePeer() = default;
    virtual void Show(bool show) = 0;
    virtual bool IsShown() const = 0;
    // A text pane's whole text (UTF-8, read-only, fixed-pitch font).
    virtual void SetText(std::string_view /*text*/) {}
};

// One pane of the status bar.
struct CStatusPane
{
    UINT m_id;               // 0 for the message pane
    std::string m_widthText; // the pane is as wide as this text ("CAP"); empty: stretch
    bool m_stretch;          // takes the free width; shown without a border
};

// The top-level frame window.
class CFramePeer
{
public:
    virtual ~CFramePeer() = default;
    virtual void SetCaption(std::string_view caption) = 0;
    virtual void SetIcon(const CIconRes* icon) = 0;
    // Builds the menu bar from the table; every item carries its command id.
    // Items are enabled and checked by OnPeerQueryCommand before a menu opens.
    virtual void SetMenu(const CMenuTable& menu) = 0;
    // Binds every key of the table to OnPeerCommand(command); the keys must
    // also work while the edit control has the focus, where they take
    // precedence over the control's own bindings.
    virtual void SetAccelerators(const CAccelTable& table) = 0;
    // Creates the edit control as the window's client area. Events of the
    // control go to events. Returns null on failure.
    virtual std::unique_ptr<CEditPeer> CreateEdit(CEditEvents& events, const CEditOptions& options) = 0;
    // Addition: creates a hidden pane beside the edit control; the user's
    // closing of it goes to events. Returns null on failure (the default).
    virtual std::unique_ptr<CPanePeer> CreatePane(const CPaneOptions& /*options*/, CPaneEvents& /*events*/)
    {
        return nullptr;
    }
    // Creates an empty status bar along the bottom edge, visible. Returns
    // false on failure.
    virtual bool CreateStatusBar() = 0;
    // Gives the status bar these panes, left to right, all empty. Returns
    // false on failure.
    virtual bool SetStatusPanes(std::span<const CStatusPane> panes) = 0;
    virtual void SetPaneText(int index, std::string_view text) = 0;
    virtual void ShowStatusBar(bool show) = 0;
    // Shows the window for the first time (the platform picks position and
    // size) and paints it.
    virtual void Show() = 0;
    // Raises and activates the window.
    virtual void BringToFront() = 0;
    // Closes the window for good (hides it, drops its menu and shortcuts).
    // No event comes from this peer or its edit control afterwards. The
    // core deletes the peer objects later, once control is back in the
    // message loop or Run has returned; the edit peer may be deleted before
    // or after its frame peer, so neither may rely on the other then.
    virtual void Destroy() = 0;
};

// Message boxes.
enum class EMsgBoxButtons : std::uint8_t { kOk, kOkCancel, kYesNo, kYesNoCancel };
enum class EMsgBoxIcon : std::uint8_t { kNone, kWarning, kInformation, kQuestion, kError };
enum class EMsgBoxResult : std::uint8_t { kOk, kCancel, kYes, kNo };

// File-dialog flags.
enum EFileDialogFlags : std::uint32_t {
    OFN_NONE = 0,
    OFN_OVERWRITEPROMPT = 1 << 0, // save dialog: confirm replacing an existing file
    OFN_FILEMUSTEXIST = 1 << 1,   // only an existing file is accepted
    OFN_PATHMUSTEXIST = 1 << 2,   // the folder of the name must exist
    OFN_HIDEREADONLY = 1 << 3,    // no read-only check box
};

struct CFileDialogRequest
{
    bool m_open = true;  // open-file dialog; false: save-file dialog
    std::string m_title; // empty: the platform's default
    // Entries "shown name|pattern" separated by "|", ended by "||":
    // "Midi File(*.mid)|*.mid||". Patterns match without regard to case.
    std::string m_filter;
    std::string m_initialName; // proposed name or pattern; may be a full path
    // The folder shown first when m_initialName holds none; empty: the
    // working folder.
    std::string m_initialFolder;
    std::string m_defaultExt; // added to a chosen name without extension (no dot)
    std::uint32_t m_flags = OFN_NONE;
};

// One field of a form dialog (CDialogService::RunForm), with its value.
struct CFormField
{
    enum class EKind : std::uint8_t { kChoice, kCheck, kNumber, kText };
    EKind m_kind = EKind::kCheck;
    std::string m_key;                  // names the field for the program and tests
    std::string m_label;                // "&Voice:"; a check box's own text
    std::vector<std::string> m_choices; // kChoice
    int m_minimum = 0;                  // kNumber
    int m_maximum = 0;
    int m_number = 0;   // kChoice: the index; kCheck: 0 or 1; kNumber: the number
    std::string m_text; // kText
};

// What a form's fields say as they stand: the line under them, and whether
// OK may be pressed.
struct CFormStatus
{
    bool m_valid = true;
    std::string m_text;
};

struct CFormRequest
{
    std::string m_title;
    std::vector<CFormField> m_fields;
    // Asked at the start and after every change of a field; may be empty.
    std::function<CFormStatus(const std::vector<CFormField>&)> m_describe;
};

// Every modal dialog of the program goes through this one interface.
// owner is the main window's peer, or null; a dialog is modal over it and
// centred on it.
class CDialogService
{
public:
    virtual ~CDialogService() = default;
    virtual EMsgBoxResult MessageBox(CFramePeer* owner, std::string_view caption, std::string_view text,
                                     EMsgBoxButtons buttons, EMsgBoxIcon icon) = 0;
    // The full path of the chosen file, or nullopt for Cancel or a closed
    // dialog. A typed name is resolved with ResolveTypedFileName
    // (TypedFileName.h): a pattern filters the list and keeps the dialog
    // open; a name without extension may take the default one.
    virtual std::optional<std::string> FileDialog(CFramePeer* owner, const CFileDialogRequest& request) = 0;
    // Runs a dialog built from a template (in dialog units, converted with
    // the average character size of the closest sans-serif font at the
    // template's size; icons found in resources). Returns the id of the
    // button that ended it: IDOK for OK or Enter, IDCANCEL for Esc or the
    // close box.
    virtual UINT RunDialog(CFramePeer* owner, const CDialogRes& dialog, const CResourceSet& resources) = 0;
    // Addition: a dialog of labelled fields over a live status line, with
    // OK and Cancel. On OK the request's fields hold the chosen values and
    // the result is true; Cancel (Esc, the close box) leaves them and
    // returns false, as the default does.
    virtual bool RunForm(CFramePeer* /*owner*/, CFormRequest& /*request*/) { return false; }
};

enum class ELockKey : std::uint8_t { kCaps, kNum, kScroll };

// Reported by a sound stream to its player.
class CAudioEvents
{
public:
    // Fills out with up to capacity mono samples; returns how many, and 0
    // once the sound has ended (it is not asked again).
    virtual std::size_t OnPeerAudioRender(std::int16_t* out, std::size_t capacity) = 0;
    // While the sound plays, about every 20 ms: the frames played so far.
    virtual void OnPeerAudioProgress(std::uint64_t /*framesPlayed*/) {}
    // Everything rendered has been played. Not called after Stop.
    virtual void OnPeerAudioFinished() {}

protected:
    ~CAudioEvents() = default;
};

// One sound stream to the system's audio output. Deleting it stops it.
class CAudioPeer
{
public:
    virtual ~CAudioPeer() = default;
    // Stops at once; no event comes afterwards.
    virtual void Stop() = 0;
};

// The backend as a whole: creates frames, runs the message loop, shows the
// dialogs and reads the keyboard's lock states.
class CBackend
{
public:
    virtual ~CBackend() = default;
    // Creates a hidden frame window whose events go to events. Returns null
    // on failure.
    virtual std::unique_ptr<CFramePeer> CreateFrame(CFrameEvents& events) = 0;
    virtual CDialogService& Dialogs() = 0;
    // The lock state of the keyboard, or nullopt where it cannot be read
    // (no X server, offscreen, Wayland).
    virtual std::optional<bool> GetLockState(ELockKey key) const = 0;
    // Starts a mono 16-bit stream at sampleRate to the default audio output,
    // pulling its samples from events. Null, with the reason in error, when
    // there is no output (no device, no sound server, no audio library).
    virtual std::unique_ptr<CAudioPeer> StartAudio(CAudioEvents& /*events*/, int /*sampleRate*/, std::string& error)
    {
        error = "no audio output";
        return nullptr;
    }
    // Runs the message loop until Quit; returns Quit's code.
    virtual int Run() = 0;
    // Ends the message loop once control returns to it.
    virtual void Quit(int exitCode) = 0;
    // Addition: runs task on the user-interface thread, from the message
    // loop, soon. May be called from any thread (work done off the
    // user-interface thread hands its result back this way). Tasks posted
    // after Quit may never run.
    virtual void PostTask(std::function<void()> task) = 0;
};
