#include "document/TalliskDoc.h"

#include "convert/TextPieces.h"
#include "document/TalliskView.h"
#include "framework/core/Archive.h"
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
    m_text.clear();
    // The stream is still open only when an earlier close failed; then the
    // import does nothing but empty the text.
    if (!m_midiFile.IsOpen()) {
        CFileDialogRequest request;
        request.open = true;
        request.filter = "Midi File(*.mid)|*.mid||";
        request.initialName = "*.mid";
        request.defaultExt = "Mid";
        // The overwrite prompt alone: no effect in an open dialog, so the
        // read-only box shows and a typed name need not exist.
        request.flags = OFN_OVERWRITEPROMPT;
        CWinApp* app = CWinApp::GetApp();
        CFramePeer* owner = app->m_pMainWnd != nullptr ? app->m_pMainWnd->GetPeer() : nullptr;
        if (auto chosen = app->GetBackend().Dialogs().FileDialog(owner, request)) {
            m_midiFile.Clear();
            m_midiFile.Open(*chosen);
            if (m_midiFile.Fail()) {
                if (m_midiFile.IsOpen())
                    m_midiFile.Close();
                m_text += TextPieces::kErrorLine;
            } else {
                ReadMidiFile();
                m_midiFile.Close();
            }
        }
    }
    UpdateAllViews(nullptr, 0, nullptr);
}

const CMessageMap* CTalliskDoc::GetMessageMap() const
{
    static constexpr CMsgMapEntry entries[] = {
        OnCommand<&CTalliskDoc::OnImportMidi>(ID_FILE_IMPORT_MIDI),
    };
    static const CMessageMap map{CDocument::GetMessageMap(), entries};
    return &map;
}
