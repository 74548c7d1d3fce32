#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/Backend.h"
#include "framework/core/CmdTarget.h"
#include "framework/core/Window.h"

class CDocument;
class CPaneBar;
class CStatusBar;
class CObject;
class CView;

// A top-level frame window: caption, menu, accelerators, status bar and one
// view as its client area. Routes every command it receives to its active
// view (which passes it on to its document), then to itself, then to the
// application.
class CFrameWnd : public CCmdTarget, protected CFrameEvents
{
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Called by the document template right after it has created the frame
    // object: lets PreCreateWindow adjust the style, makes the window with
    // the icon, menu and accelerators of resourceId, takes field 0 of the
    // document string resourceId as the window title and calls OnCreate.
    // Returns false when any of it fails (the window is destroyed again).
    virtual bool LoadFrame(UINT resourceId, CCreateContext* context);
    // Called by LoadFrame before the window is made. Returns false to make
    // the creation fail. The default sets the overlapped-window style with
    // FWS_ADDTOTITLE and accepts.
    virtual bool PreCreateWindow(CCreateStruct& cs);
    // Called by LoadFrame once the window exists. The default makes the view
    // of context as the client area. Returns 0 to go on or -1 to fail.
    virtual int OnCreate(CCreateContext* context);

    // Creates the context's view in this frame. Returns null on failure.
    CView* CreateView(CCreateContext* context);
    CView* GetActiveView() const { return m_pActiveView; }
    void SetActiveView(CView* view);
    CDocument* GetActiveDocument() const;

    // Called by CDocument::UpdateAllViews of a document shown in this
    // frame, after its views: the frame renews what it shows of the
    // document beside them (panes, the status bar). The default does
    // nothing.
    virtual void OnDocumentUpdate(CView* sender, long hint, CObject* hintObject);

    // Called by the template after New or Open: gives every view of the
    // document its initial update, renews the caption and, with
    // makeVisible, shows the window (first time) and activates the view.
    void InitialUpdateFrame(CDocument* doc, bool makeVisible);
    // Called once, by the InitialUpdateFrame that first shows the window,
    // once the view is active. The default does nothing.
    virtual void OnFirstShow();
    // Renews the caption: "<document title> - <window title>" with
    // FWS_ADDTOTITLE and a document, else the window title. Called whenever
    // the document's title changes.
    virtual void OnUpdateFrameTitle();
    const std::string& GetTitle() const { return m_strTitle; }
    void SetTitle(const std::string& title) { m_strTitle = title; }
    const std::string& GetCaption() const { return m_strCaption; }

    // Close box and Exit: asks the document whether it may close (the save
    // question); when it may, closes the document, which destroys this
    // frame. The main frame's closing ends the message loop.
    virtual void OnClose();
    // Shows the window if it is not shown yet.
    void ShowWindow();
    void BringToFront();

    // The prompt for a command: its string up to the first newline, or
    // empty. Window-manager menu codes (0xF000 and up) use the strings from
    // AFX_IDS_SCFIRST on.
    virtual std::string GetMessageString(UINT id) const;
    void SetMessageText(std::string_view text);
    // The status bar registered with this id (CStatusBar::Create), or null.
    CStatusBar* GetControlBar(UINT id) const;
    void RegisterControlBar(CStatusBar* bar) { m_pStatusBar = bar; }
    // The side panes (CPaneBar), found by their command id; not owned.
    void RegisterPane(CPaneBar* pane);
    CPaneBar* GetPane(UINT id) const;

    CFramePeer* GetPeer() const { return m_peer.get(); }
    UINT GetResourceId() const { return m_nIDResource; }
    std::uint32_t GetStyle() const { return m_style; }

    // Route: active view (then its document), this frame, the application.
    bool OnCmdMsg(UINT id, CCmdUI* ui) override;

    // View > Status Bar: hides a visible bar and shows a hidden one; the
    // item is checked while the bar is visible.
    bool OnBarCheck(UINT id);
    void OnUpdateControlBarMenu(CCmdUI& ui);

    // Destroys the window; the object itself is deleted later by its owner.
    void DestroyWindow();

protected:
    const CMessageMap* GetMessageMap() const override;
    static const CMessageMap* GetThisMessageMap();

    void OnPeerCommand(UINT id) override;
    CCommandState OnPeerQueryCommand(UINT id) override;
    void OnPeerMenuSelect(UINT id) override;
    void OnPeerMenuClosed() override;
    void OnPeerCloseRequested() override;
    void OnPeerIdle() override;

private:
    std::unique_ptr<CFramePeer> m_peer;
    std::unique_ptr<CView> m_view;
    CView* m_pActiveView = nullptr;
    CStatusBar* m_pStatusBar = nullptr;
    std::vector<CPaneBar*> m_panes;
    std::string m_strTitle;
    std::string m_strCaption;
    UINT m_nIDResource = 0;
    std::uint32_t m_style = 0;
    bool m_shown = false;
    bool m_destroyed = false;
};
