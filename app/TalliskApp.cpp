/*
 * Prepares the application at start-up and ties its menu commands to their handlers.
 */
#include "app/TalliskApp.h"

#include <memory>

#include "document/TalliskDoc.h"
#include "document/TalliskView.h"
#include "frame/AboutDialog.h"
#include "frame/MainFrame.h"
#include "framework/core/DocTemplate.h"
#include "framework/core/FrameWnd.h"
#include "res/Resource.h"

CTalliskApp::CTalliskApp() = default;

bool CTalliskApp::InitInstance()
{
    Enable3dControlsStatic();
    SetRegistryKey("Local AppWizard-Generated Applications");
    LoadStdProfileSettings(0);

    AddDocTemplate(std::make_unique<CSingleDocTemplate>(
        IDR_MAINFRAME, CTalliskDoc::GetRuntimeClass(), CMainFrame::GetRuntimeClass(), CTalliskView::GetRuntimeClass()));

    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    // The template must be registered before this call, and m_pMainWnd must be set once it
    // succeeds, because the window is shown through it.
    if (!ProcessShellCommand(cmdInfo))
        return false;

    m_pMainWnd->ShowWindow();
    return true;
}

void CTalliskApp::ShowAboutBox()
{
    CAboutDialog aboutDlg;
    aboutDlg.DoModal();
}

const CMessageMap* CTalliskApp::GetMessageMap() const
{
    static constexpr CMsgMapEntry kEntries[] = {
        OnCommand<&CTalliskApp::ShowAboutBox>(ID_APP_ABOUT),
        OnCommand<&CWinApp::OnFileNew>(ID_FILE_NEW),
        OnCommand<&CWinApp::OnFileOpen>(ID_FILE_OPEN),
    };
    // The call is qualified to reach the base's map; unqualified, it would come back to this
    // override. Both objects are static, so the returned pointer stays valid.
    static const CMessageMap map{CWinApp::GetMessageMap(), kEntries};
    return &map;
}
