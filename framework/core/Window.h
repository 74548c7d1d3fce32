#pragma once
#include <cstdint>

// Window style bits, as a view or frame is asked to adjust them in its
// PreCreateWindow before its window is made.
enum EWindowStyle : std::uint32_t {
    WS_CHILD = 1u << 0,
    WS_VISIBLE = 1u << 1,
    WS_BORDER = 1u << 2,
    WS_HSCROLL = 1u << 3,
    WS_VSCROLL = 1u << 4,
    WS_OVERLAPPEDWINDOW = 1u << 5, // caption, system menu, sizing border, minimise and maximise boxes
    FWS_ADDTOTITLE = 1u << 6,      // a frame's caption starts with its document's title
    CBRS_BOTTOM = 1u << 7,         // a control bar docked along the bottom edge
    ES_MULTILINE = 1u << 8,
    ES_AUTOVSCROLL = 1u << 9,
    ES_AUTOHSCROLL = 1u << 10,
    ES_NOHIDESEL = 1u << 11,
};
enum EWindowExStyle : std::uint32_t {
    WS_EX_NONE = 0,
    WS_EX_CLIENTEDGE = 1u << 0, // sunken edge
};

// The creation parameters a window's PreCreateWindow may change.
struct CCreateStruct
{
    std::uint32_t m_style = 0;
    std::uint32_t m_exStyle = 0;
};

class CDocument;
class CDocTemplate;
class CView;
template <class Base>
struct CRuntimeClass;

// What the template hands to a new frame so that it can make its view.
struct CCreateContext
{
    const CRuntimeClass<CView>* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
};
