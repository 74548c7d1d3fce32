#include "frame/MainFrame.h"

#include "document/ImportOptions.h"
#include "document/TalliskDoc.h"
#include "framework/core/Ids.h"
#include "framework/core/WinApp.h"
#include "res/Resource.h"

namespace
{
constexpr CRuntimeClass<CFrameWnd> kMainFrameClass = MakeRuntimeClass<CMainFrame, CFrameWnd>("CMainFrame");

// The status bar's panes: the message pane, then the key-lock indicators.
constexpr UINT kIndicators[] = {
    ID_SEPARATOR,
    ID_INDICATOR_CAPS,
    ID_INDICATOR_NUM,
    ID_INDICATOR_SCRL,
};

// Where the settings file keeps whether each side pane shows: [Panes].
constexpr std::string_view kPanesSection = "Panes";
constexpr std::string_view kReportEntry = "ConversionReport";
constexpr std::string_view kRollEntry = "PianoRoll";

// The pane's shows and hides go to the settings file.
void Remember(CPaneBar& pane, std::string_view entry)
{
    pane.SetOnShownChanged([entry](bool shown) {
        if (CWinApp* app = CWinApp::GetApp())
            app->WriteProfileInt(kPanesSection, entry, shown ? 1 : 0);
    });
}

// The report pane before the first import.
constexpr std::string_view kNoImportYet = "No MIDI file has been imported yet: File > Import Midi converts one, and "
                                          "this pane then shows what the arrays kept and lost.\n";
} // namespace

const CRuntimeClass<CFrameWnd>& CMainFrame::GetRuntimeClass()
{
    return kMainFrameClass;
}

bool CMainFrame::PreCreateWindow(CCreateStruct& cs)
{
    return CFrameWnd::PreCreateWindow(cs);
}

int CMainFrame::OnCreate(CCreateContext* context)
{
    if (CFrameWnd::OnCreate(context) == -1)
        return -1;
    if (!m_statusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, ID_VIEW_STATUS_BAR))
        return -1;
    if (!m_statusBar.SetIndicators(kIndicators))
        return -1;
    m_reportPane.Init(this, {ID_VIEW_CONVERSION_REPORT, "Conversion Report", EPaneKind::kText, EPaneSide::kRight, {}});
    m_reportPane.SetText(kNoImportYet);
    m_pianoRollPane.InitRoll(this, ID_VIEW_PIANO_ROLL, "Piano Roll");
    Remember(m_reportPane, kReportEntry);
    Remember(m_pianoRollPane, kRollEntry);
    return 0;
}

void CMainFrame::OnFirstShow()
{
    CWinApp* app = CWinApp::GetApp();
    if (app == nullptr)
        return;
    // Read as strings, which adds nothing to a file that has no [Panes].
    if (app->GetProfileString(kPanesSection, kReportEntry, "0") == "1" && !m_reportPane.IsVisible())
        OnViewConversionReport();
    if (app->GetProfileString(kPanesSection, kRollEntry, "0") == "1" && !m_pianoRollPane.IsVisible())
        OnViewPianoRoll();
}

void CMainFrame::OnDocumentUpdate(CView*, long hint, CObject* hintObject)
{
    if (hint != CTalliskDoc::kHintImported)
        return;
    if (const auto* doc = dynamic_cast<const CTalliskDoc*>(GetActiveDocument()))
        m_reportPane.SetText(doc->ReportText());
    if (const auto* import = dynamic_cast<const CImportHint*>(hintObject); import != nullptr && import->m_message)
        SetMessageText(*import->m_message);
}

void CMainFrame::OnViewConversionReport()
{
    m_reportPane.Toggle();
}

// The pane sets the command's state itself, so the frame keeps no flag of its own that could
// disagree with it.
void CMainFrame::OnUpdateViewConversionReport(CCmdUI& ui)
{
    m_reportPane.UpdateCommand(ui);
}

void CMainFrame::OnFileImportOptions()
{
    CWinApp* app = CWinApp::GetApp();
    const auto* doc = dynamic_cast<const CTalliskDoc*>(GetActiveDocument());
    const std::string lastImport = doc != nullptr ? doc->LastImportPath() : std::string();
    CFormRequest request;
    request.m_title = "Import Options";
    request.m_fields = ImportOptions::LoadFields(*app);
    request.m_describe = [lastImport](const std::vector<CFormField>& fields) {
        return ImportOptions::Describe(fields, lastImport);
    };
    // The options take effect at the next Import Midi.
    if (app->GetBackend().Dialogs().RunForm(GetPeer(), request))
        ImportOptions::SaveFields(*app, request.m_fields);
}

const CMessageMap* CMainFrame::GetMessageMap() const
{
    static constexpr CMsgMapEntry kEntries[] = {
        OnCommand<&CMainFrame::OnViewConversionReport, &CMainFrame::OnUpdateViewConversionReport>(
            ID_VIEW_CONVERSION_REPORT),
        OnCommand<&CMainFrame::OnViewPianoRoll, &CMainFrame::OnUpdateViewPianoRoll>(ID_VIEW_PIANO_ROLL),
        OnCommand<&CMainFrame::OnPlayStop, &CMainFrame::OnUpdatePlayStop>(ID_PLAY_STOP),
        OnCommand<&CMainFrame::OnFileImportOptions>(ID_FILE_IMPORT_OPTIONS),
    };
    // Static, so the map is built on the first call, shared by all frames, and still valid after
    // the return.
    static const CMessageMap map{CFrameWnd::GetThisMessageMap(), kEntries};
    return &map;
}
