/*
 * Ties a view to its document and frame and passes commands from the view on to the document.
 * Create hands the view to the document before it makes the window, and the destructor takes it
 * off again. The virtual hooks defined here are mostly empty defaults for derived views to
 * override.
 */
#include "framework/core/View.h"

#include "framework/core/Document.h"
#include "framework/core/FrameWnd.h"
#include "framework/core/Ids.h"

CView::CView() = default;

CView::~CView()
{
    if (m_pDocument != nullptr)
        m_pDocument->RemoveView(this);
}

bool CView::Create(CFrameWnd* parent, CCreateContext* context)
{
    m_pFrame = parent;
    if (context != nullptr && context->m_pCurrentDoc != nullptr)
        context->m_pCurrentDoc->AddView(this);
    CCreateStruct cs;
    if (!PreCreateWindow(cs))
        return false;
    return CreatePeer(parent, cs);
}

bool CView::PreCreateWindow(CCreateStruct&)
{
    return true;
}

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView*, long, CObject*) {}

void CView::OnDeleteContents() {}

void CView::OnActivateView() {}

bool CView::CreatePeer(CFrameWnd*, const CCreateStruct&)
{
    return true;
}

bool CView::OnCmdMsg(UINT id, CCmdUI* ui)
{
    // The view's own map wins: a command handled here does not reach the document.
    if (DispatchOwnMap(id, ui))
        return true;
    return m_pDocument != nullptr && m_pDocument->OnCmdMsg(id, ui);
}

const CMessageMap* CView::GetThisMessageMap()
{
    static constexpr CMsgMapEntry kEntries[] = {
        OnCommand<&CView::OnNextPaneCmd, &CView::OnUpdateNextPaneMenu>(ID_NEXT_PANE),
        OnCommand<&CView::OnNextPaneCmd, &CView::OnUpdateNextPaneMenu>(ID_PREV_PANE),
    };
    // Linked to the base class's map, with entries in static storage because the map outlives this
    // call.
    static const CMessageMap map{CCmdTarget::GetThisMessageMap(), kEntries};
    return &map;
}

const CMessageMap* CView::GetMessageMap() const
{
    return GetThisMessageMap();
}
