#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "framework/core/Backend.h"
#include "framework/core/View.h"

class CArchive;

// A view whose window is a multi-line edit control. Its text is bytes, kept
// exactly as loaded or typed (the control shows them as UTF-8).
//
// Every user change sets the document's modified flag; replacing the text
// from the program (SetWindowText, SerializeRaw's load, emptying for New)
// does not. Handles Undo, Cut, Copy and Paste with their enabling.
class CEditView : public CView, protected CEditEvents
{
public:
    // The most bytes the user can bring into the control, and the longest
    // file SerializeRaw loads.
    static constexpr std::size_t kMaxText = 0xFFFFF;
    // The default window style of an edit view; PreCreateWindow overrides
    // may remove bits. Without ES_AUTOHSCROLL the control wraps long lines.
    static constexpr std::uint32_t kDefaultStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_HSCROLL | WS_VSCROLL |
                                                   ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL;

    CEditView();
    ~CEditView() override;

    // Sets the edit view's default style and exStyle (sunken edge), then
    // accepts. Overrides call it first and adjust the style afterwards.
    bool PreCreateWindow(CCreateStruct& cs) override;
    // An edit view shows its document's content as New or Open has just
    // set it, so its initial update does not call OnUpdate.
    void OnInitialUpdate() override;
    void OnDraw(CDC* dc) override;
    void OnDeleteContents() override;
    void OnActivateView() override;

    // Loads or stores the control's text byte for byte: no length prefix,
    // no terminator, no line-end conversion. Loading refuses a file longer
    // than kMaxText with "The file is too large to open." and a second line
    // naming the file and the limit (and abandons the load without a further
    // message), and fails with a short read.
    void SerializeRaw(CArchive& ar);

    // Replaces the whole text from the program; the modified flag stays.
    void SetWindowText(std::string_view bytes);
    std::string GetWindowText() const;
    std::size_t GetTextLength() const;
    CEditPeer* GetEditCtrl() const { return m_peer.get(); }
    // The options the control was created with (after PreCreateWindow).
    const CEditOptions& GetEditOptions() const { return m_options; }

protected:
    bool CreatePeer(CFrameWnd* parent, const CCreateStruct& cs) override;
    // Last word on the control's options before it is made (colouring,
    // line numbers); the default leaves them as the style gave them.
    virtual void AdjustEditOptions(CEditOptions& /*options*/) {}
    // The program has replaced the whole text (SetWindowText, a load, New).
    virtual void OnTextReplaced() {}
    void OnPeerEditChanged() override;
    // Beeped already; says in the status bar how much was left out.
    void OnPeerTextRefused(std::size_t bytes) override;

    const CMessageMap* GetMessageMap() const override;
    static const CMessageMap* GetThisMessageMap();

    void OnEditUndo();
    void OnEditCut();
    void OnEditCopy();
    void OnEditPaste();
    void OnUpdateEditUndo(CCmdUI& ui);
    void OnUpdateNeedSel(CCmdUI& ui);
    void OnUpdateNeedClip(CCmdUI& ui);

private:
    std::unique_ptr<CEditPeer> m_peer;
    CEditOptions m_options;
    bool m_settingText = false; // inside a program replacement
};
