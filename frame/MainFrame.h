#pragma once
#include "framework/core/FrameWnd.h"
#include "framework/core/RuntimeClass.h"
#include "framework/core/StatusBar.h"

// The main window: caption, menu 128, accelerators 128, icon 128 and the
// status bar with the message pane and the CAP, NUM and SCRL indicators.
class CMainFrame : public CFrameWnd
{
public:
    CMainFrame();
    ~CMainFrame() override;

    // Created by the document template under the name "CMainFrame".
    static const CRuntimeClass<CFrameWnd>& GetRuntimeClass();

    // The frame's own style, unchanged.
    bool PreCreateWindow(CCreateStruct& cs) override;
    // The framework's creation step (the view), then the status bar and its
    // panes; -1 when any of them fails.
    int OnCreate(CCreateContext* context) override;

    CStatusBar m_statusBar;
};
