#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/Ids.h"
#include "framework/core/Window.h"

class CFrameWnd;

// The frame's status bar: a stretching message pane (id ID_SEPARATOR) and
// indicator panes as wide as their texts. The key-lock indicators
// (ID_INDICATOR_CAPS, _NUM, _SCRL) show their text while the lock is on and
// nothing while it is off or cannot be read.
class CStatusBar
{
public:
    // Makes the bar in parent's window and registers it with parent under id.
    // Returns false when the backend cannot make it.
    bool Create(CFrameWnd* parent, std::uint32_t style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                UINT id = ID_VIEW_STATUS_BAR);
    // Sets the panes from the ids. Every id other than ID_SEPARATOR needs a
    // string (its text and width); returns false when one is missing.
    bool SetIndicators(std::span<const UINT> ids);

    int GetCount() const { return static_cast<int>(m_panes.size()); }
    UINT GetItemID(int index) const { return m_panes.at(static_cast<std::size_t>(index)).m_id; }
    void SetPaneText(int index, std::string_view text);
    const std::string& GetPaneText(int index) const { return m_panes.at(static_cast<std::size_t>(index)).m_text; }
    // Re-reads the lock states from the backend and renews the indicators.
    void UpdateIndicators();

    bool IsVisible() const { return m_visible; }
    void Show(bool show);
    UINT GetDlgCtrlID() const { return m_id; }

private:
    struct CPane
    {
        UINT m_id;
        std::string m_indicatorText; // the text shown while the lock is on
        std::string m_text;          // what the pane shows now
    };
    CFrameWnd* m_pFrame = nullptr;
    UINT m_id = 0;
    bool m_visible = false;
    std::vector<CPane> m_panes;
};
