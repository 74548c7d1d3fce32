#include "document/TalliskDoc.h"

#include "convert/ObservedRun.h"
#include "convert/TextPieces.h"
#include "convert/report/ObserverPair.h"
#include "convert/report/ReportWriter.h"
#include "document/ImportOptions.h"
#include "document/TalliskView.h"
#include "framework/core/Archive.h"
#include "framework/core/File.h"
#include "framework/core/FileException.h"
#include "framework/core/FrameWnd.h"
#include "framework/core/WinApp.h"
#include "res/Resource.h"

namespace
{
constexpr CRuntimeClass<CDocument> kTalliskDocClass = MakeRuntimeClass<CTalliskDoc, CDocument>("CTalliskDoc");
} // namespace

CTalliskDoc::CTalliskDoc() = default;
CTalliskDoc::~CTalliskDoc() = default;

const CRuntimeClass<CDocument>& CTalliskDoc::GetRuntimeClass()
{
    return kTalliskDocClass;
}

bool CTalliskDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return false;
    if (auto* view = dynamic_cast<CEditView*>(GetFirstView()))
        view->SetWindowText({});
    return true;
}

void CTalliskDoc::Serialize(CArchive& ar)
{
    if (auto* view = dynamic_cast<CEditView*>(GetFirstView()))
        view->SerializeRaw(ar);
}

void CTalliskDoc::OnImportMidi()
{
    // The conversion replaces the text: edits are saved or given up first,
    // as before New and Open.
    if (!SaveModified())
        return;
    // The stream is still open only when an earlier close failed; then the
    // import does nothing but empty the text.
    if (m_midiFile.IsOpen()) {
        m_text.clear();
        UpdateAllViews(nullptr, 0, nullptr);
        return;
    }
    const std::optional<std::string> chosen = AskImportPath();
    if (!chosen)
        return; // Cancel leaves the text, its undo history and the document as they were
    ImportMidiFile(*chosen);
}

void CTalliskDoc::ImportMidiFile(const std::string& path)
{
    m_text.clear();
    m_importPath = path;
    m_report.reset();
    // Only a regular file is converted. CFile refuses a pipe or a device
    // without waiting on it: a pipe would block the open, /dev/zero would
    // never end.
    CFile file;
    try {
        file.OpenForRead(path);
    } catch (const CFileException&) {
        m_text += TextPieces::kErrorLine;
    }
    auto notes = std::make_shared<CNoteLog>();
    CImportHint hint;
    if (file.IsOpen()) {
        ConvertImport(file, *notes);
        hint.m_message = InputEndMessage();
    }
    m_playTempo = notes->FirstTempo().value_or(kDefaultPlayTempo);
    m_noteLog = std::move(notes);
    // The views show the text; the frame the report and the message.
    UpdateAllViews(nullptr, kHintImported, &hint);
}

std::optional<std::string> CTalliskDoc::AskImportPath() const
{
    CFileDialogRequest request;
    request.m_open = true;
    request.m_filter = "Midi File(*.mid)|*.mid||";
    request.m_initialName = "*.mid";
    request.m_defaultExt = "Mid";
    // The overwrite prompt alone: no effect in an open dialog, so the
    // read-only box shows and a typed name need not exist.
    request.m_flags = OFN_OVERWRITEPROMPT;
    CWinApp* app = CWinApp::GetApp();
    // The dialog starts in the folder of the last import.
    constexpr std::string_view kImportFolders = "Import";
    request.m_initialFolder = app->GetLastFolder(kImportFolders);
    CFramePeer* owner = app->m_pMainWnd != nullptr ? app->m_pMainWnd->GetPeer() : nullptr;
    std::optional<std::string> chosen = app->GetBackend().Dialogs().FileDialog(owner, request);
    if (chosen)
        app->RememberFolder(kImportFolders, *chosen);
    return chosen;
}

void CTalliskDoc::ConvertImport(const CFile& file, CNoteLog& notes)
{
    m_midiFile.Attach(file.GetDescriptor()); // file keeps the descriptor and closes it
    // File > Import Options...: the defaults give the plain conversion.
    m_options = ImportOptions::Load(*CWinApp::GetApp());
    notes.m_step = m_options.m_gridMs ? CNoteLog::kGridStep : m_options.m_step;
    // The report and the piano roll's notes hear the same pass that writes
    // the text; the run takes the observer back however the pass ends.
    auto report = std::make_unique<CConversionReport>();
    report->KeepEntries();
    CObserverPair both(*report, notes);
    {
        const CObservedRun run(*this, both);
        ReadMidiFile();
    }
    m_report = std::move(report);
}

std::optional<std::string> CTalliskDoc::InputEndMessage() const
{
    // The text stays what the conversion made of the file; the status bar
    // says when the file held no MIDI chunk or ended inside one.
    const CInputEnd& end = InputEnd();
    if (!end.Warns())
        return TextLimitMessage();
    CWinApp* app = CWinApp::GetApp();
    if (end.m_chunksFound == 0)
        return app->LoadString(IDS_IMPORT_NO_CHUNK).value_or("");
    std::string message = app->LoadString(IDS_IMPORT_ENDS_INSIDE).value_or("");
    if (const auto mark = message.find("%1"); mark != std::string::npos)
        message.replace(mark, 2, end.Where());
    return message;
}

std::optional<std::string> CTalliskDoc::TextLimitMessage() const
{
    if (!TextLimitStop().Warns())
        return std::nullopt;
    std::string message =
        "The text limit of " + std::to_string(TextPieces::kTextLimit) + " characters stopped the conversion: ";
    const std::vector<std::uint32_t> leftOut =
        m_report != nullptr ? m_report->TrackChunksLeftOut() : std::vector<std::uint32_t>();
    if (leftOut.empty())
        message += "any later track chunks were left out";
    else if (leftOut.size() == 1)
        message += "track chunk " + std::to_string(leftOut.front()) + " was left out";
    else
        message += "track chunks " + std::to_string(leftOut.front()) + " to " + std::to_string(leftOut.back()) +
                   " were left out";
    return message + "; a coarser Step or Time grid in File > Import Options... brings them in.";
}

std::string CTalliskDoc::ReportText() const
{
    if (m_importPath.empty())
        return {};
    if (m_report == nullptr)
        return m_importPath + ": the file could not be opened; nothing was converted.\n";
    CReportInput input = CReportInput::Of(m_importPath, m_text.size(), std::nullopt, m_options);
    input.m_inputEnd = InputEnd();
    return CReportWriter::Text(*m_report, input);
}

void CTalliskDoc::DeleteContents()
{
    CDocument::DeleteContents();
    m_noteLog.reset();
    m_playTempo = kDefaultPlayTempo;
}

const CMessageMap* CTalliskDoc::GetMessageMap() const
{
    static constexpr CMsgMapEntry entries[] = {
        OnCommand<&CTalliskDoc::OnImportMidi>(ID_FILE_IMPORT_MIDI),
    };
    static const CMessageMap map{CDocument::GetMessageMap(), entries};
    return &map;
}
