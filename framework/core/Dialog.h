#pragma once
#include "framework/core/CmdTarget.h"

class CFrameWnd;

// A modal dialog built from a dialog template of the resources. The backend
// runs it through CDialogService::RunDialog.
class CDialog : public CCmdTarget
{
public:
    // parent null: the application's main window owns the dialog.
    explicit CDialog(UINT templateId, CFrameWnd* parent = nullptr);

    // Runs the dialog until OK, Enter, Esc or the close box ends it.
    // Returns IDOK or IDCANCEL (the id of the control that ended it), or -1
    // when the template does not exist.
    virtual int DoModal();
    UINT GetTemplateId() const { return m_nIDTemplate; }

private:
    UINT m_nIDTemplate;
    CFrameWnd* m_pParent;
};
