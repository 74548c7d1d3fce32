// The piano roll and Play/Stop of the main frame.
#include "frame/MainFrame.h"

struct CMainFrame::CPlayState
{};

// Here, where CPlayState is complete. The panes go before the frame's
// window (CFrameWnd's destructor).
CMainFrame::CMainFrame() = default;
CMainFrame::~CMainFrame() = default;

void CMainFrame::OnViewPianoRoll()
{
    m_pianoRollPane.Toggle();
}

void CMainFrame::OnUpdateViewPianoRoll(CCmdUI& ui)
{
    m_pianoRollPane.UpdateCommand(ui);
}

void CMainFrame::OnPlayStop() {}

void CMainFrame::OnUpdatePlayStop(CCmdUI& ui)
{
    ui.Enable(true);
}
