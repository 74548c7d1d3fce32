#pragma once
#include <cstddef>
#include <functional>
#include <memory>

#include "document/LiveCheck.h"
#include "framework/core/EditView.h"
#include "framework/core/RuntimeClass.h"

class CTalliskDoc;

// The one view: an edit view without horizontal scrolling, so long lines
// wrap at the right edge. It shows the document's m_text after an import,
// coloured as C with line numbers, and checks its arrays as --check does
// whenever the text changes: a marker and the message on each problem line,
// and after a user's edit the outcome in the status bar ("2 arrays, all
// agree", "1 problem").
class CTalliskView : public CEditView
{
public:
    CTalliskView();
    ~CTalliskView() override;

    // Created by the document template under the name "CTalliskView".
    static const CRuntimeClass<CView>& GetRuntimeClass();

    CTalliskDoc* GetDocument() const;

    // Removes the horizontal scroll bar and automatic horizontal scrolling
    // from the edit view's style: the text wraps (on screen only).
    bool PreCreateWindow(CCreateStruct& cs) override;
    // The document's update of all views after an import: the whole text
    // becomes m_text. (The initial update after New and Open does not come
    // here; see CEditView::OnInitialUpdate.)
    void OnUpdate(CView* sender, long hint, CObject* hintObject) override;
    // The edit control paints its own text.
    void OnDraw(CDC* dc) override;

    // The live check (null before the control exists).
    CLiveCheck* GetLiveCheck() const { return m_check.get(); }

    // What the frame's Play and piano roll hear of the text: any change of
    // it, the caret's moves, and Esc (true: used).
    struct CPlayHooks
    {
        std::function<void()> m_textChanged;
        std::function<void(std::size_t offset)> m_caretMoved;
        std::function<bool()> m_escape;
    };
    void SetPlayHooks(CPlayHooks hooks) { m_playHooks = std::move(hooks); }

protected:
    void AdjustEditOptions(CEditOptions& options) override;
    void OnTextReplaced() override;
    void OnPeerEditChanged() override;
    void OnPeerTextRefused(std::size_t bytes) override;
    void OnPeerCaretMoved(std::size_t offset) override;
    bool OnPeerEscape() override;

private:
    void RequestCheck();
    void OnChecked(const CLiveCheck::CResult& result);

    std::unique_ptr<CLiveCheck> m_check;
    CPlayHooks m_playHooks;
    // The next result goes to the status bar: the user edited, and nothing
    // else has spoken there since.
    bool m_showSummary = false;
    bool m_refused = false; // the limit cut the user's last change short
};
