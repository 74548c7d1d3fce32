/*
 * Shows and edits a document's text through an edit control, the peer, which the frame's peer
 * creates. The text lives in the peer alone: loading and storing move it between the archive and
 * the peer as raw bytes, and the document is told only that something changed. m_settingText
 * separates text set by the program from edits by the user, so a load does not mark the document
 * modified. Before CreatePeer succeeds there is no peer, and the methods then do nothing or report
 * empty text.
 */
#include "framework/core/EditView.h"

#include <new>
#include <string>

#include "framework/core/Archive.h"
#include "framework/core/Document.h"
#include "framework/core/FileException.h"
#include "framework/core/FrameWnd.h"
#include "framework/core/Ids.h"
#include "framework/core/WinApp.h"

namespace
{

// 1048575 as "1,048,575".
std::string WithThousands(std::uint64_t n)
{
    // A comma goes in wherever a multiple of three digits remains. For 1048575 that is before
    // index 1, with six left, and index 4, with three left. The i > 0 test keeps "123" from
    // starting with a comma.
    const std::string digits = std::to_string(n);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::string Bytes(std::uint64_t n)
{
    return WithThousands(n) + (n == 1 ? " byte" : " bytes");
}

} // namespace

CEditView::CEditView() = default;
CEditView::~CEditView() = default;

bool CEditView::PreCreateWindow(CCreateStruct& cs)
{
    // Replaces any style the caller set; the base class sees the new values and can still change
    // them.
    cs.m_style = kDefaultStyle;
    cs.m_exStyle = WS_EX_CLIENTEDGE;
    return CView::PreCreateWindow(cs);
}

bool CEditView::CreatePeer(CFrameWnd* parent, const CCreateStruct& cs)
{
    if (parent == nullptr || parent->GetPeer() == nullptr)
        return false;
    // Starts from fresh options, then translates the window style bits into them.
    // AdjustEditOptions runs after that, so a derived class has the last word before the peer is
    // created.
    m_options = CEditOptions{};
    // Without automatic horizontal scrolling a multi-line edit control
    // wraps its lines at the right edge.
    m_options.m_wrap = (cs.m_style & ES_AUTOHSCROLL) == 0;
    m_options.m_horizontalScrollBar = (cs.m_style & WS_HSCROLL) != 0;
    m_options.m_verticalScrollBar = (cs.m_style & WS_VSCROLL) != 0;
    m_options.m_sunkenEdge = (cs.m_exStyle & WS_EX_CLIENTEDGE) != 0 || (cs.m_style & WS_BORDER) != 0;
    m_options.m_keepSelectionWithoutFocus = (cs.m_style & ES_NOHIDESEL) != 0;
    m_options.m_tabStopDialogUnits = 32;
    m_options.m_limit = kMaxText;
    // The find bar's tip: the status prompt of Find.
    if (const CWinApp* app = CWinApp::GetApp()) {
        const std::string find = app->LoadString(ID_EDIT_FIND).value_or("");
        // Keeps the part before the first newline; without a newline, find returns npos and substr
        // keeps the whole string.
        m_options.m_findPrompt = find.substr(0, find.find('\n'));
    }
    AdjustEditOptions(m_options);
    m_peer = parent->GetPeer()->CreateEdit(*this, m_options);
    if (m_peer == nullptr)
        return false;
    // Set again on the finished peer, so kMaxText holds whatever AdjustEditOptions left in
    // m_limit.
    m_peer->SetLimit(kMaxText);
    return true;
}

void CEditView::OnInitialUpdate() {}

void CEditView::OnDraw(CDC*) {}

void CEditView::OnDeleteContents()
{
    // Goes through SetWindowText so that emptying the view does not count as a user edit.
    SetWindowText({});
}

void CEditView::OnActivateView()
{
    if (m_peer != nullptr)
        m_peer->SetFocus();
}

void CEditView::SetWindowText(std::string_view bytes)
{
    if (m_peer == nullptr)
        return;
    m_settingText = true;
    m_peer->SetBytes(bytes);
    m_settingText = false;
    // Runs after the flag is cleared, so a change that OnTextReplaced makes to the text counts as
    // an edit.
    OnTextReplaced();
}

std::string CEditView::GetWindowText() const
{
    return m_peer != nullptr ? m_peer->GetBytes() : std::string();
}

std::size_t CEditView::GetTextLength() const
{
    return m_peer != nullptr ? m_peer->GetLength() : 0;
}

void CEditView::SerializeRaw(CArchive& ar)
{
    if (ar.IsStoring()) {
        const std::string text = GetWindowText();
        ar.Write(text.data(), text.size());
        return;
    }
    // The length is that of the whole file, so the text must be the only thing loaded from it. If
    // something were read before, the Read below would come up short and throw.
    const std::uint64_t length = ar.GetFile()->GetLength();
    if (length > kMaxText) {
        AfxMessageBox(CWinApp::GetApp()->LoadString(AFX_IDP_FILE_TOO_LARGE).value_or("") + "\n" +
                      ar.GetFile()->GetFilePath() + " has " + Bytes(length) + "; the limit is " + Bytes(kMaxText) +
                      ".");
        // The message is already shown, and CDocument::OnOpenDocument returns false on this
        // exception without a second one.
        throw CUserException();
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    // The view gets its text only after a full read, so a short file never shows up as partial
    // text.
    if (ar.Read(text.data(), text.size()) != text.size())
        throw CArchiveException(CArchiveException::ECause::kEndOfFile);
    SetWindowText(text);
}

void CEditView::OnPeerEditChanged()
{
    if (m_settingText)
        return;
    if (CDocument* doc = GetDocument())
        doc->SetModifiedFlag(true);
}

void CEditView::OnPeerTextRefused(std::size_t bytes)
{
    // Builds, for example, "1 byte was not inserted." or "2 bytes were not inserted."
    if (CFrameWnd* frame = GetParentFrame())
        frame->SetMessageText("The text is limited to " + Bytes(kMaxText) + ": " + Bytes(bytes) +
                              (bytes == 1 ? " was" : " were") + " not inserted.");
}

void CEditView::OnEditUndo()
{
    if (m_peer != nullptr)
        m_peer->Undo();
}

void CEditView::OnEditCut()
{
    if (m_peer != nullptr)
        m_peer->Cut();
}

void CEditView::OnEditCopy()
{
    if (m_peer != nullptr)
        m_peer->Copy();
}

void CEditView::OnEditPaste()
{
    if (m_peer != nullptr)
        m_peer->Paste();
}

void CEditView::OnUpdateEditUndo(CCmdUI& ui)
{
    // CCmdTarget::ExecuteCommand asks for this state first, so Undo does not run when there is
    // nothing to undo.
    ui.Enable(m_peer != nullptr && m_peer->CanUndo());
}

void CEditView::OnUpdateNeedSel(CCmdUI& ui)
{
    ui.Enable(m_peer != nullptr && m_peer->HasSelection());
}

void CEditView::OnUpdateNeedClip(CCmdUI& ui)
{
    ui.Enable(m_peer != nullptr && m_peer->ClipboardHasText());
}

const CMessageMap* CEditView::GetThisMessageMap()
{
    static constexpr CMsgMapEntry kEntries[] = {
        OnCommand<&CEditView::OnEditUndo, &CEditView::OnUpdateEditUndo>(ID_EDIT_UNDO),
        OnCommand<&CEditView::OnEditCut, &CEditView::OnUpdateNeedSel>(ID_EDIT_CUT),
        OnCommand<&CEditView::OnEditCopy, &CEditView::OnUpdateNeedSel>(ID_EDIT_COPY),
        OnCommand<&CEditView::OnEditPaste, &CEditView::OnUpdateNeedClip>(ID_EDIT_PASTE),
    };
    // Commands not found in the table are looked up in CView's map next.
    static const CMessageMap map{CView::GetThisMessageMap(), kEntries};
    return &map;
}

const CMessageMap* CEditView::GetMessageMap() const
{
    return GetThisMessageMap();
}
