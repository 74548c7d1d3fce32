#include "document/TalliskView.h"

#include "document/TalliskDoc.h"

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
    cs.style &= ~(WS_HSCROLL | ES_AUTOHSCROLL);
    return ok;
}

void CTalliskView::OnUpdate(CView*, long, CObject*)
{
    if (CTalliskDoc* doc = GetDocument())
        SetWindowText(doc->m_text);
}

void CTalliskView::OnDraw(CDC*) {}
