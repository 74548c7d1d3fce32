#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "framework/core/Backend.h"
#include "framework/core/CmdTarget.h"

class CFrameWnd;

// A closable pane beside the frame's view, shown and hidden by one command
// (its id), whose menu item is checked while the pane shows. The window is
// made on the first Show, so a pane that is never shown costs nothing at
// start-up. The user's close button hides it.
class CPaneBar : protected CPaneEvents
{
public:
    CPaneBar() = default;
    virtual ~CPaneBar();
    CPaneBar(const CPaneBar&) = delete;
    CPaneBar& operator=(const CPaneBar&) = delete;

    // Names the frame and the pane and registers it with the frame
    // (CFrameWnd::GetPane); makes no window yet.
    void Init(CFrameWnd* frame, const CPaneOptions& options);
    // Shows or hides the pane, making its window first when needed. Returns
    // false when the backend cannot make it.
    bool Show(bool show);
    bool IsVisible() const { return m_peer != nullptr && m_visible; }
    // The text of a text pane; kept and handed to the window once made.
    void SetText(std::string_view text);
    const std::string& GetText() const { return m_text; }
    // Called once the window is made, before it shows: a custom pane hands
    // its window what it keeps.
    void SetOnPeerMade(std::function<void(CPanePeer&)> onMade) { m_onPeerMade = std::move(onMade); }
    // Called whenever the pane comes into view or leaves it, by its command,
    // by Show or by its close button.
    void SetOnShownChanged(std::function<void(bool shown)> onChanged) { m_onShownChanged = std::move(onChanged); }

    // The command: hides a visible pane, shows a hidden one. The command's
    // state: enabled, checked while the pane shows.
    void Toggle() { Show(!IsVisible()); }
    void UpdateCommand(CCmdUI& ui) const;

    UINT GetId() const { return m_options.m_id; }
    // The window, once made; kinds with more to show are driven through it.
    CPanePeer* GetPeer() const { return m_peer.get(); }

protected:
    void OnPeerPaneClosed(UINT id) override;

private:
    CFrameWnd* m_pFrame = nullptr;
    CPaneOptions m_options;
    std::unique_ptr<CPanePeer> m_peer;
    std::string m_text;
    std::function<void(CPanePeer&)> m_onPeerMade;
    std::function<void(bool)> m_onShownChanged;
    bool m_visible = false;
};
