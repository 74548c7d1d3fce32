#include "frame/MainFrame.h"

#include "framework/core/Ids.h"

namespace
{
constexpr CRuntimeClass<CFrameWnd> kMainFrameClass = MakeRuntimeClass<CMainFrame, CFrameWnd>("CMainFrame");

// The status bar's panes: the message pane, then the key-lock indicators.
constexpr UINT kIndicators[] = {
    ID_SEPARATOR,
    ID_INDICATOR_CAPS,
    ID_INDICATOR_NUM,
    ID_INDICATOR_SCRL,
};
} // namespace

CMainFrame::CMainFrame() = default;
CMainFrame::~CMainFrame() = default;

const CRuntimeClass<CFrameWnd>& CMainFrame::GetRuntimeClass()
{
    return kMainFrameClass;
}

bool CMainFrame::PreCreateWindow(CCreateStruct& cs)
{
    return CFrameWnd::PreCreateWindow(cs);
}

int CMainFrame::OnCreate(CCreateContext* context)
{
    if (CFrameWnd::OnCreate(context) == -1)
        return -1;
    if (!m_statusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, ID_VIEW_STATUS_BAR))
        return -1;
    if (!m_statusBar.SetIndicators(kIndicators))
        return -1;
    return 0;
}
