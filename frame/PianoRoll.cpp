/*
 * Keeps the piano roll's picture, marks and click handler on the pane's side, whether or not a
 * window exists. Each setter of the picture and the marks stores its value first and then passes
 * it to the window if there is one. When the framework makes the window later, the callback set in
 * the constructor hands it all that was stored, so callers may set things in any order, before or
 * after. The comparison of two pictures lets a window skip the work for one that would look the
 * same.
 */
#include "frame/PianoRoll.h"

#include <algorithm>

namespace
{
bool SameNotes(std::span<const CNoteLog::CNote> a, std::span<const CNoteLog::CNote> b)
{
    // The same stretch of the same log needs no walk; otherwise equal notes of two separate logs
    // still count as alike.
    if (a.data() == b.data() && a.size() == b.size())
        return true;
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const CNoteLog::CNote& x, const CNoteLog::CNote& y) {
        return x.m_start == y.m_start && x.m_end == y.m_end && x.m_key == y.m_key && x.m_heard == y.m_heard &&
               x.m_cutShort == y.m_cutShort;
    });
}
} // namespace

bool CRollData::DrawsAs(const CRollData& other) const
{
    return std::equal(m_tracks.begin(), m_tracks.end(), other.m_tracks.begin(), other.m_tracks.end(),
                      [](const CRollTrack& a, const CRollTrack& b) {
                          return a.m_name == b.m_name && a.m_entryKeys == b.m_entryKeys &&
                                 a.m_entryBeats == b.m_entryBeats && SameNotes(a.m_notes, b.m_notes);
                      });
}

CPianoRollPane::CPianoRollPane()
{
    SetOnPeerMade([this](CPanePeer& peer) {
        if (auto* roll = dynamic_cast<CRollPeer*>(&peer)) {
            // The window gets a forwarder that looks up m_onClick at each click, so a handler set
            // or replaced later works without telling the window.
            roll->SetRollClickHandler([this](CRollEntry entry) {
                if (m_onClick)
                    m_onClick(entry);
            });
            // The picture goes before the current entry, because scrolling to an entry needs its
            // beat.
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
