#include "frame/PianoRoll.h"

CPianoRollPane::CPianoRollPane()
{
    SetOnPeerMade([this](CPanePeer& peer) {
        if (auto* roll = dynamic_cast<CRollPeer*>(&peer)) {
            roll->SetRollClickHandler([this](CRollEntry entry) {
                if (m_onClick)
                    m_onClick(entry);
            });
            roll->SetRollData(m_data);
            roll->SetRollCurrent(m_current);
            roll->SetRollPlaying(m_playing);
        }
    });
}

void CPianoRollPane::InitRoll(CFrameWnd* frame, UINT id, std::string title)
{
    CPaneOptions options;
    options.m_id = id;
    options.m_title = std::move(title);
    options.m_kind = EPaneKind::kCustom;
    options.m_side = EPaneSide::kBottom;
    options.m_customKind = kPianoRollPaneKind;
    Init(frame, options);
}

void CPianoRollPane::SetRollData(std::shared_ptr<const CRollData> data)
{
    m_data = std::move(data);
    if (CRollPeer* roll = RollPeer())
        roll->SetRollData(m_data);
}

void CPianoRollPane::SetRollCurrent(std::optional<CRollEntry> entry)
{
    if (entry == m_current)
        return;
    m_current = entry;
    if (CRollPeer* roll = RollPeer())
        roll->SetRollCurrent(entry);
}

void CPianoRollPane::SetRollPlaying(std::optional<std::size_t> entry)
{
    if (entry == m_playing)
        return;
    m_playing = entry;
    if (CRollPeer* roll = RollPeer())
        roll->SetRollPlaying(entry);
}

void CPianoRollPane::SetRollClickHandler(std::function<void(CRollEntry)> handler)
{
    m_onClick = std::move(handler);
}
