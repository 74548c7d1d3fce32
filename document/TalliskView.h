#pragma once
#include "framework/core/EditView.h"
#include "framework/core/RuntimeClass.h"

class CTalliskDoc;

// The one view: an edit view without horizontal scrolling, so long lines
// wrap at the right edge. It shows the document's m_text after an import.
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
};
