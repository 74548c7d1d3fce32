/*
 * Starts the desktop program and routes its application-wide menu commands. InitInstance registers
 * the document template before the command line is acted on, so that the shell command has a
 * template to build the document from. A file given with -import goes into the document which that
 * step has made, and the main window is shown after that.
 */
#include "app/TalliskApp.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>

#include "document/TalliskDoc.h"
#include "document/TalliskView.h"
#include "frame/AboutDialog.h"
#include "frame/MainFrame.h"
#include "framework/core/DocTemplate.h"
#include "framework/core/FrameWnd.h"
#include "res/Resource.h"

namespace
{
// The program's command line: the framework's, plus the switch -import FILE
// (in any letter case), which starts with FILE imported as by File > Import
// Midi into the new untitled document. A plain FILE still opens as text.
class CTalliskCommandLineInfo : public CCommandLineInfo
{
public:
    void ParseParam(std::string_view param, bool isSwitch, bool isLast) override
    {
        // The switch only sets a flag, because its file comes in a later call.
        if (isSwitch && IsImportSwitch(param)) {
            m_importNext = true;
            return;
        }
        // The file after -import is kept from the base class, which would take it as a document to
        // open. The first one named wins: -import a.mid -import b.mid imports a.mid and drops
        // b.mid.
        if (!isSwitch && m_importNext) {
            m_importNext = false;
            if (m_importFile.empty())
                m_importFile = param;
            return;
        }
        CCommandLineInfo::ParseParam(param, isSwitch, isLast);
    }

    std::string m_importFile;

private:
    static bool IsImportSwitch(std::string_view param)
    {
        constexpr std::string_view kImport = "import";
        // The two-range form also compares lengths, so imports does not match. The cast is needed
        // because tolower is undefined for a negative char.
        return std::equal(param.begin(), param.end(), kImport.begin(), kImport.end(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    }

    bool m_importNext = false;
};
} // namespace

CTalliskApp::CTalliskApp() = default;

bool CTalliskApp::InitInstance()
{
    Enable3dControlsStatic();
    SetRegistryKey("Local AppWizard-Generated Applications");
    LoadStdProfileSettings(0);

    AddDocTemplate(std::make_unique<CSingleDocTemplate>(
        IDR_MAINFRAME, CTalliskDoc::GetRuntimeClass(), CMainFrame::GetRuntimeClass(), CTalliskView::GetRuntimeClass()));

    CTalliskCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    if (!ProcessShellCommand(cmdInfo))
        return false;
    // The cast gives null for a document of another type, and start-up then goes on without
    // importing.
    if (!cmdInfo.m_importFile.empty())
        if (auto* doc = m_pMainWnd != nullptr ? dynamic_cast<CTalliskDoc*>(m_pMainWnd->GetActiveDocument()) : nullptr)
            doc->ImportMidiFile(cmdInfo.m_importFile);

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
    static const CMessageMap map{CWinApp::GetMessageMap(), kEntries};
    return &map;
}
