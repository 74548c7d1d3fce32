#pragma once
#include "framework/core/CmdTarget.h"
#include "framework/core/Window.h"

class CDC;
class CDocument;
class CFrameWnd;

// A view of a document, the client area of its frame. Commands reach a view
// before its document: the view's OnCmdMsg offers them to itself, then to
// its document.
class CView : public CCmdTarget
{
public:
    CView();
    ~CView() override; // detaches from the document

    CDocument* GetDocument() const { return m_pDocument; }
    CFrameWnd* GetParentFrame() const { return m_pFrame; }

    // Called by the frame's OnCreate (through CFrameWnd::CreateView): attaches
    // the view to the context's document, lets PreCreateWindow adjust the
    // style and makes the view's window through CreatePeer. Returns false
    // when the window cannot be made.
    bool Create(CFrameWnd* parent, CCreateContext* context);

    // Called by Create before the window is made; may change the style
    // bits. Returns false to make the creation fail. The default accepts.
    virtual bool PreCreateWindow(CCreateStruct& cs);
    // Called by the frame each time it shows the document after New or Open
    // (start-up included), after the document's content has been set. The
    // default calls OnUpdate(nullptr, 0, nullptr).
    virtual void OnInitialUpdate();
    // Called by CDocument::UpdateAllViews when the document asks its views
    // to show its current state. The default does nothing.
    virtual void OnUpdate(CView* sender, long hint, CObject* hintObject);
    // Paints the view's content on a device context. No backend calls it
    // for an edit view, whose control paints itself.
    virtual void OnDraw(CDC* dc) = 0;
    // Called by CDocument::DeleteContents before New and before a load: the
    // view drops what it shows of the old content. The default does nothing.
    virtual void OnDeleteContents();
    // Called when the view becomes the frame's active view: it takes the
    // keyboard focus.
    virtual void OnActivateView();

    bool OnCmdMsg(UINT id, CCmdUI* ui) override;

protected:
    // Makes the view's window in the frame from the adjusted style. The
    // default makes none and succeeds.
    virtual bool CreatePeer(CFrameWnd* parent, const CCreateStruct& cs);

    const CMessageMap* GetMessageMap() const override;
    static const CMessageMap* GetThisMessageMap();

    // Next and previous pane: this framework has no split panes, so both
    // are always disabled.
    void OnNextPaneCmd() {}
    void OnUpdateNextPaneMenu(CCmdUI& ui) { ui.Enable(false); }

private:
    friend class CDocument;
    CDocument* m_pDocument = nullptr;
    CFrameWnd* m_pFrame = nullptr;
};
