/*
 * Ties a window made by the backend to one view and to command routing. LoadFrame builds the
 * window, then the view through OnCreate, and InitialUpdateFrame later fills, shows and activates
 * it. The backend's events come back through the OnPeer handlers, which pass commands to the
 * shared routing and menu prompts to the status bar. Closing runs through the document when there
 * is one, and m_destroyed records that the window is gone while the object lives on.
 */
#include "framework/core/FrameWnd.h"

#include "framework/core/DocTemplate.h"
#include "framework/core/Document.h"
#include "framework/core/FrameworkStrings.h"
#include "framework/core/Ids.h"
#include "framework/core/PaneBar.h"
#include "framework/core/StatusBar.h"
#include "framework/core/View.h"
#include "framework/core/WinApp.h"

CFrameWnd::CFrameWnd() = default;

// The m_destroyed test keeps the peer from being destroyed a second time when DestroyWindow has
// already run.
CFrameWnd::~CFrameWnd()
{
    // The view goes first: it detaches from its document.
    m_pActiveView = nullptr;
    m_view.reset();
    if (m_peer != nullptr && !m_destroyed)
        m_peer->Destroy();
}

bool CFrameWnd::LoadFrame(UINT resourceId, CCreateContext* context)
{
    CWinApp* app = CWinApp::GetApp();
    const CResourceSet& res = app->GetResources();
    m_nIDResource = resourceId;

    // The style must be settled before the window exists; OnUpdateFrameTitle later reads
    // FWS_ADDTOTITLE from the copy kept in m_style.
    CCreateStruct cs;
    if (!PreCreateWindow(cs))
        return false;
    m_style = cs.m_style;

    // Window title: field 0 of the document string.
    if (auto docString = app->LoadString(resourceId)) {
        // Without a newline find gives npos and substr takes the whole string; "Editor\nSong"
        // gives "Editor".
        m_strTitle = docString->substr(0, docString->find('\n'));
    }
    if (m_strTitle.empty())
        m_strTitle = app->GetAppTitle();

    m_peer = app->GetBackend().CreateFrame(*this);
    if (m_peer == nullptr)
        return false;
    for (const CIconRes& icon : res.m_icons)
        if (icon.m_id == resourceId)
            m_peer->SetIcon(&icon);
    for (const CMenuTable& menu : res.m_menus)
        if (menu.m_id == resourceId)
            m_peer->SetMenu(menu);
    for (const CAccelTable& table : res.m_accelerators)
        if (table.m_id == resourceId)
            m_peer->SetAccelerators(table);

    // Icon, menu and accelerators are already set when OnCreate runs. On -1 DestroyWindow takes
    // the window down at once, and the object stays with its owner.
    if (OnCreate(context) == -1) {
        DestroyWindow();
        return false;
    }
    SetMessageText(app->LoadString(AFX_IDS_IDLEMESSAGE).value_or(""));
    OnUpdateFrameTitle();
    return true;
}

bool CFrameWnd::PreCreateWindow(CCreateStruct& cs)
{
    cs.m_style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE;
    cs.m_exStyle = WS_EX_CLIENTEDGE;
    return true;
}

int CFrameWnd::OnCreate(CCreateContext* context)
{
    // A missing context or view class is no error: the frame is then made without a view.
    if (context != nullptr && context->m_pNewViewClass != nullptr && CreateView(context) == nullptr)
        return -1;
    return 0;
}

CView* CFrameWnd::CreateView(CCreateContext* context)
{
    // The caller must pass a context with a view class. The view belongs to this local pointer
    // until Create succeeds, so a failed one is deleted on return and m_view stays as it was.
    std::unique_ptr<CView> view = context->m_pNewViewClass->CreateObject();
    if (view == nullptr || !view->Create(this, context))
        return nullptr;
    m_view = std::move(view);
    return m_view.get();
}

void CFrameWnd::SetActiveView(CView* view)
{
    m_pActiveView = view;
    if (view != nullptr)
        view->OnActivateView();
}

// Falls back to the owned view, so the document is found even before a view has been activated or
// after DestroyWindow has cleared the active one.
CDocument* CFrameWnd::GetActiveDocument() const
{
    if (m_pActiveView != nullptr)
        return m_pActiveView->GetDocument();
    return m_view != nullptr ? m_view->GetDocument() : nullptr;
}

void CFrameWnd::InitialUpdateFrame(CDocument* doc, bool makeVisible)
{
    // Set directly rather than by SetActiveView, so that OnActivateView runs only after the views
    // have had their initial update and the window shows.
    if (m_pActiveView == nullptr && m_view != nullptr)
        m_pActiveView = m_view.get();
    if (doc != nullptr)
        for (CView* view : doc->GetViews())
            view->OnInitialUpdate();
    OnUpdateFrameTitle();
    if (makeVisible && m_peer != nullptr) {
        // Remembered before m_shown changes, because OnFirstShow has to wait until the view is
        // active. On a later call the window is not shown again, but the view is still activated.
        const bool first = !m_shown;
        if (first) {
            m_peer->Show();
            m_shown = true;
        }
        SetActiveView(m_pActiveView);
        if (first)
            OnFirstShow();
    }
}

void CFrameWnd::OnUpdateFrameTitle()
{
    std::string caption = m_strTitle;
    const CDocument* doc = GetActiveDocument();
    // A document titled "Song" in a window titled "Editor" gives "Song - Editor".
    if ((m_style & FWS_ADDTOTITLE) != 0 && doc != nullptr)
        caption = doc->GetTitle() + " - " + m_strTitle;
    // An unchanged caption is not sent to the window again.
    if (caption == m_strCaption)
        return;
    m_strCaption = caption;
    if (m_peer != nullptr)
        m_peer->SetCaption(m_strCaption);
}

void CFrameWnd::OnClose()
{
    CDocument* doc = GetActiveDocument();
    if (doc != nullptr && !doc->CanCloseFrame(this))
        return;
    CWinApp* app = CWinApp::GetApp();
    // Taken before the close, so that the steps after it need only locals and no member of a frame
    // that has been destroyed.
    const bool isMain = app->m_pMainWnd == this;
    if (doc != nullptr) {
        doc->OnCloseDocument(); // destroys this frame (deleted later)
    } else {
        DestroyWindow();
    }
    if (isMain) {
        app->m_pMainWnd = nullptr;
        app->GetBackend().Quit(0);
    }
}

void CFrameWnd::ShowWindow()
{
    if (m_peer != nullptr && !m_shown && !m_destroyed) {
        m_peer->Show();
        m_shown = true;
    }
}

void CFrameWnd::BringToFront()
{
    if (m_peer != nullptr)
        m_peer->BringToFront();
}

// Repeated calls are harmless. The bar and panes are not owned, so their pointers are only
// dropped; m_view is kept until the destructor.
void CFrameWnd::DestroyWindow()
{
    m_pActiveView = nullptr;
    m_pStatusBar = nullptr;
    m_panes.clear();
    if (m_peer != nullptr && !m_destroyed) {
        // Set before the call, so that a nested DestroyWindow does not destroy the peer again.
        m_destroyed = true;
        m_peer->Destroy();
        // The peer object itself stays until this frame is deleted: the
        // backend may still be inside one of its handlers.
    }
}

std::string CFrameWnd::GetMessageString(UINT id) const
{
    UINT stringId = id;
    // Window-manager codes lie 16 apart and their strings 1 apart: 0xF020 gives 0x20 / 16 = 2,
    // hence AFX_IDS_SCFIRST + 2.
    if (id >= 0xF000)
        stringId = AFX_IDS_SCFIRST + (id - 0xF000) / 16;
    std::string text = CWinApp::GetApp()->LoadString(stringId).value_or("");
    if (auto newline = text.find('\n'); newline != std::string::npos)
        text.resize(newline);
    return text;
}

// Pane 0 holds the message; without a bar or panes the text is dropped.
void CFrameWnd::SetMessageText(std::string_view text)
{
    if (m_pStatusBar != nullptr && m_pStatusBar->GetCount() > 0)
        m_pStatusBar->SetPaneText(0, text);
}

CStatusBar* CFrameWnd::GetControlBar(UINT id) const
{
    return m_pStatusBar != nullptr && m_pStatusBar->GetDlgCtrlID() == id ? m_pStatusBar : nullptr;
}

void CFrameWnd::RegisterPane(CPaneBar* pane)
{
    // Ids stay unique: a null pane or one whose id is already registered is ignored, and the first
    // stays.
    if (pane != nullptr && GetPane(pane->GetId()) == nullptr)
        m_panes.push_back(pane);
}

CPaneBar* CFrameWnd::GetPane(UINT id) const
{
    for (CPaneBar* pane : m_panes)
        if (pane->GetId() == id)
            return pane;
    return nullptr;
}

bool CFrameWnd::OnCmdMsg(UINT id, CCmdUI* ui)
{
    // The first target that returns true ends the search, so a view can take over a command that
    // the frame or the application also handles.
    if (m_pActiveView != nullptr && m_pActiveView->OnCmdMsg(id, ui))
        return true;
    if (DispatchOwnMap(id, ui))
        return true;
    CWinApp* app = CWinApp::GetApp();
    return app != nullptr && app->OnCmdMsg(id, ui);
}

bool CFrameWnd::OnBarCheck(UINT id)
{
    CStatusBar* bar = GetControlBar(id);
    if (bar == nullptr)
        return false;
    bar->Show(!bar->IsVisible());
    return true;
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI& ui)
{
    CStatusBar* bar = GetControlBar(ui.m_nID);
    // Without a matching bar the item is disabled and its check is left untouched.
    ui.Enable(bar != nullptr);
    if (bar != nullptr)
        ui.SetCheck(bar->IsVisible() ? 1 : 0);
}

void CFrameWnd::OnPeerCommand(UINT id)
{
    ExecuteCommand(id);
}

CFrameEvents::CCommandState CFrameWnd::OnPeerQueryCommand(UINT id)
{
    const CCmdUI ui = QueryCommand(id);
    return {ui.m_enabled, ui.m_checked};
}

void CFrameWnd::OnPeerMenuSelect(UINT id)
{
    // Id 0 blanks the message; the idle text returns only when the menu closes.
    SetMessageText(id == 0 ? std::string() : GetMessageString(id));
}

void CFrameWnd::OnPeerMenuClosed()
{
    SetMessageText(CWinApp::GetApp()->LoadString(AFX_IDS_IDLEMESSAGE).value_or(""));
}

void CFrameWnd::OnPeerCloseRequested()
{
    OnClose();
}

void CFrameWnd::OnPeerIdle()
{
    if (m_pStatusBar != nullptr)
        m_pStatusBar->UpdateIndicators();
}

const CMessageMap* CFrameWnd::GetThisMessageMap()
{
    static constexpr CMsgMapEntry kEntries[] = {
        OnCommandEx<&CFrameWnd::OnBarCheck, &CFrameWnd::OnUpdateControlBarMenu>(ID_VIEW_STATUS_BAR),
    };
    // Static, since the returned pointer outlives the call; the link to the CCmdTarget map
    // continues the lookup there.
    static const CMessageMap map{CCmdTarget::GetThisMessageMap(), kEntries};
    return &map;
}

const CMessageMap* CFrameWnd::GetMessageMap() const
{
    return GetThisMessageMap();
}

void CFrameWnd::OnDocumentUpdate(CView*, long, CObject*) {}

void CFrameWnd::OnFirstShow() {}
