/*
 * Looks up a dialog template by id in the application's resources and has the backend run it
 * modally.
 */
#include "framework/core/Dialog.h"

#include "framework/core/FrameWnd.h"
#include "framework/core/WinApp.h"

CDialog::CDialog(UINT templateId, CFrameWnd* parent) : m_nIDTemplate(templateId), m_pParent(parent) {}

int CDialog::DoModal()
{
    CWinApp* app = CWinApp::GetApp();
    const CResourceSet& res = app->GetResources();
    for (const CDialogRes& dialog : res.m_dialogs) {
        if (dialog.m_id != m_nIDTemplate)
            continue;
        // With neither a parent nor a main window, the backend gets a null owner.
        CFrameWnd* owner = m_pParent != nullptr ? m_pParent : app->m_pMainWnd;
        return static_cast<int>(
            app->GetBackend().Dialogs().RunDialog(owner != nullptr ? owner->GetPeer() : nullptr, dialog, res));
    }
    return -1;
}
