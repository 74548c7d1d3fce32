/*
 * Keeps a list of panes beside what the frame's peer displays and forwards changes to that peer.
 * Create has to succeed first, since it stores the frame through which the later calls reach the
 * peer; SetIndicators then fills the list. UpdateIndicators turns lock states into texts and sends
 * them through SetPaneText, which drops a text that changes nothing.
 */
#include "framework/core/StatusBar.h"

#include "framework/core/FrameWnd.h"
#include "framework/core/WinApp.h"

bool CStatusBar::Create(CFrameWnd* parent, std::uint32_t style, UINT id)
{
    if (parent == nullptr || parent->GetPeer() == nullptr)
        return false;
    if (!parent->GetPeer()->CreateStatusBar())
        return false;
    m_pFrame = parent;
    m_id = id;
    m_visible = (style & WS_VISIBLE) != 0;
    if (!m_visible)
        parent->GetPeer()->ShowStatusBar(false);
    parent->RegisterControlBar(this);
    return true;
}

bool CStatusBar::SetIndicators(std::span<const UINT> ids)
{
    if (m_pFrame == nullptr)
        return false;
    // Built aside and moved into m_panes only at the end, so a missing string or a refusal by the
    // peer leaves the old list whole.
    std::vector<CPane> panes;
    std::vector<CStatusPane> requests;
    for (UINT id : ids) {
        CPane pane{id, {}, {}};
        if (id != ID_SEPARATOR) {
            auto text = CWinApp::GetApp()->LoadString(id);
            if (!text)
                return false;
            pane.m_indicatorText = *text;
        }
        requests.push_back({id, pane.m_indicatorText, id == ID_SEPARATOR});
        panes.push_back(std::move(pane));
    }
    if (!m_pFrame->GetPeer()->SetStatusPanes(requests))
        return false;
    m_panes = std::move(panes);
    // New panes start with an empty m_text, so only indicators whose lock is on cause a call to
    // the peer here.
    UpdateIndicators();
    return true;
}

void CStatusBar::SetPaneText(int index, std::string_view text)
{
    // A bad index throws std::out_of_range; a negative one becomes a huge size_t and is caught
    // too.
    CPane& pane = m_panes.at(static_cast<std::size_t>(index));
    if (pane.m_text == text)
        return;
    pane.m_text = text;
    m_pFrame->GetPeer()->SetPaneText(index, text);
}

void CStatusBar::UpdateIndicators()
{
    const CBackend& backend = CWinApp::GetApp()->GetBackend();
    for (std::size_t i = 0; i < m_panes.size(); ++i) {
        std::optional<bool> on;
        switch (m_panes[i].m_id) {
        case ID_INDICATOR_CAPS:
            on = backend.GetLockState(ELockKey::kCaps);
            break;
        case ID_INDICATOR_NUM:
            on = backend.GetLockState(ELockKey::kNum);
            break;
        case ID_INDICATOR_SCRL:
            on = backend.GetLockState(ELockKey::kScroll);
            break;
        default:
            // Goes on to the next pane, so message text is left alone.
            continue;
        }
        // A lock state that cannot be read shows as off: blank.
        SetPaneText(static_cast<int>(i), on.value_or(false) ? m_panes[i].m_indicatorText : std::string());
    }
}

void CStatusBar::Show(bool show)
{
    if (m_visible == show)
        return;
    m_visible = show;
    m_pFrame->GetPeer()->ShowStatusBar(show);
}
