/*
 * Keeps the pane's text and visible state apart from its window, so both can be set or asked
 * before the window exists. Show and the close button both update m_visible and report only real
 * changes.
 */
#include "framework/core/PaneBar.h"

#include "framework/core/FrameWnd.h"

CPaneBar::~CPaneBar() = default;

void CPaneBar::Init(CFrameWnd* frame, const CPaneOptions& options)
{
    m_pFrame = frame;
    m_options = options;
    if (frame != nullptr)
        frame->RegisterPane(this);
}

bool CPaneBar::Show(bool show)
{
    if (m_peer == nullptr) {
        // Hiding a pane that has no window succeeds without making one.
        if (!show)
            return true;
        CFramePeer* framePeer = m_pFrame != nullptr ? m_pFrame->GetPeer() : nullptr;
        if (framePeer == nullptr)
            return false;
        m_peer = framePeer->CreatePane(m_options, *this);
        if (m_peer == nullptr)
            return false;
        // Hands over text set before the window existed.
        if (m_options.m_kind == EPaneKind::kText)
            m_peer->SetText(m_text);
        if (m_onPeerMade)
            m_onPeerMade(*m_peer);
    }
    // Compared before m_visible is overwritten; showing a visible pane again reaches the window
    // but not the callback.
    const bool changed = show != m_visible;
    m_visible = show;
    m_peer->Show(show);
    if (changed && m_onShownChanged)
        m_onShownChanged(show);
    return true;
}

void CPaneBar::SetText(std::string_view text)
{
    if (text == m_text)
        return;
    m_text = text;
    if (m_peer != nullptr)
        m_peer->SetText(m_text);
}

void CPaneBar::UpdateCommand(CCmdUI& ui) const
{
    ui.Enable(m_pFrame != nullptr);
    ui.SetCheck(IsVisible() ? 1 : 0);
}

void CPaneBar::OnPeerPaneClosed(UINT)
{
    const bool changed = m_visible;
    m_visible = false;
    if (changed && m_onShownChanged)
        m_onShownChanged(false);
}
