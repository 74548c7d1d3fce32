/*
 * Shows the document's text in an edit control and keeps its problem marks current. Both kinds of
 * text change, a replacement and a user's edit, end in RequestCheck and then the play hook; the
 * result comes back later through OnChecked. m_showSummary carries over from the change to that
 * result whether the status bar may be written.
 */
#include "document/TalliskView.h"

#include "document/TalliskDoc.h"
#include "framework/core/FrameWnd.h"
#include "framework/core/WinApp.h"

namespace
{
constexpr CRuntimeClass<CView> kTalliskViewClass = MakeRuntimeClass<CTalliskView, CView>("CTalliskView");
}

CTalliskView::CTalliskView() = default;
CTalliskView::~CTalliskView() = default;

const CRuntimeClass<CView>& CTalliskView::GetRuntimeClass()
{
    return kTalliskViewClass;
}

CTalliskDoc* CTalliskView::GetDocument() const
{
    return static_cast<CTalliskDoc*>(CView::GetDocument());
}

bool CTalliskView::PreCreateWindow(CCreateStruct& cs)
{
    const bool ok = CEditView::PreCreateWindow(cs);
    // Cleared after the base call, so that styles set there cannot bring horizontal scrolling
    // back.
    cs.m_style &= ~(WS_HSCROLL | ES_AUTOHSCROLL);
    return ok;
}

void CTalliskView::OnUpdate(CView*, long, CObject*)
{
    // The hint is not looked at: each update replaces the whole text.
    if (CTalliskDoc* doc = GetDocument())
        SetWindowText(doc->m_text);
}

void CTalliskView::OnDraw(CDC*) {}

void CTalliskView::AdjustEditOptions(CEditOptions& options)
{
    options.m_cSyntax = true;
    options.m_lineNumbers = true;
}

void CTalliskView::OnTextReplaced()
{
    m_showSummary = false;
    RequestCheck();
    if (m_playHooks.m_textChanged)
        m_playHooks.m_textChanged();
}

void CTalliskView::OnPeerEditChanged()
{
    CEditView::OnPeerEditChanged();
    // The part of a paste that fit comes after the refusal's message, which
    // stays.
    m_showSummary = !m_refused;
    m_refused = false;
    RequestCheck();
    if (m_playHooks.m_textChanged)
        m_playHooks.m_textChanged();
}

void CTalliskView::OnPeerCaretMoved(std::size_t offset)
{
    if (m_playHooks.m_caretMoved)
        m_playHooks.m_caretMoved(offset);
}

bool CTalliskView::OnPeerEscape()
{
    return m_playHooks.m_escape && m_playHooks.m_escape();
}

// The refusal silences one edit: the next OnPeerEditChanged sees m_refused, keeps the summary off
// and resets it, so the edit after that reports again.
void CTalliskView::OnPeerTextRefused(std::size_t bytes)
{
    CEditView::OnPeerTextRefused(bytes);
    m_showSummary = false;
    m_refused = true;
}

void CTalliskView::RequestCheck()
{
    CEditPeer* edit = GetEditCtrl();
    if (edit == nullptr)
        return;
    if (m_check == nullptr) {
        CWinApp* app = CWinApp::GetApp();
        if (app == nullptr)
            return;
        // Capturing this is sound because the view owns m_check, whose destructor cuts off late
        // results.
        m_check = std::make_unique<CLiveCheck>(app->GetBackend(),
                                               [this](const CLiveCheck::CResult& result) { OnChecked(result); });
    }
    m_check->Request(edit->GetBytes());
}

void CTalliskView::OnChecked(const CLiveCheck::CResult& result)
{
    if (CEditPeer* edit = GetEditCtrl())
        edit->SetLineMarks(result.m_marks);
    if (!m_showSummary)
        return;
    // One edit gives one summary, used up even without a frame; the marks above are set either
    // way.
    m_showSummary = false;
    if (CFrameWnd* frame = GetParentFrame())
        frame->SetMessageText(CLiveCheck::Summary(result));
}
