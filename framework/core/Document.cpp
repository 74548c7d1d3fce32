/*
 * Carries a document through New, Open, Save and Close, and keeps its views and frames informed.
 * The Save command goes through DoFileSave, DoSave and OnSaveDocument to Serialize; Save As joins
 * that path at DoSave with an empty path, which brings up the file dialog. Loading empties the
 * document before Serialize fills it, and the modified flag doubles as the sign that a failed load
 * has already destroyed the old content. Save steps return false on failure or Cancel, so
 * SaveModified can stop a close or an Open.
 */
#include "framework/core/Document.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "filewriter/FileWriter.h"
#include "framework/core/Archive.h"
#include "framework/core/DocTemplate.h"
#include "framework/core/FileException.h"
#include "framework/core/FrameWnd.h"
#include "framework/core/Ids.h"
#include "framework/core/View.h"
#include "framework/core/WinApp.h"

namespace
{

// "/a/b.txt" gives "b.txt"; a path without a slash comes back whole.
std::string FileNameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FrameworkText(UINT id)
{
    return CWinApp::GetApp()->LoadString(id).value_or("");
}

// The message for a save that could not start.
std::string OpenFailureText(const CFileWriter& writer, const std::string& path)
{
    if (writer.Failure() == CFileWriter::EFailure::kTooLargeToKeep)
        return path + " is too large to be rewritten in place safely.";
    // The new file is created, so a missing name is a missing folder: the
    // path is wrong, not a file absent.
    if (writer.Error() == ENOENT)
        return CFileException(CFileException::ECause::kBadPath, ENOENT, path).GetErrorMessage();
    return CFileException::FromErrno(writer.Error(), path).GetErrorMessage();
}

// Gives up a save after a failure; message (when not empty) says why, and
// the user also learns when the file could not get its old contents back.
void AbandonSave(CFileWriter& writer, std::string message, const std::string& path)
{
    // OldContentLost is asked only after Abandon, which is where the old contents would be put
    // back.
    writer.Abandon();
    if (writer.OldContentLost())
        message += (message.empty() ? "" : " ") + path +
                   " could not be restored to its old contents either and may be damaged.";
    // An empty message here means the user needs no further word: the save was given up by a
    // CUserException and the old contents are not lost.
    if (!message.empty())
        AfxMessageBox(message);
}

} // namespace

CDocument::CDocument() = default;

CDocument::~CDocument()
{
    // Views may outlive the document, so none may keep a pointer to it.
    for (CView* view : m_viewList)
        view->m_pDocument = nullptr;
}

void CDocument::SetTitle(const std::string& title)
{
    m_strTitle = title;
    for (CView* view : m_viewList)
        if (CFrameWnd* frame = view->GetParentFrame())
            frame->OnUpdateFrameTitle();
}

void CDocument::SetPathName(const std::string& path)
{
    // The path is stored before SetTitle, so frames that renew their captions already see the new
    // one.
    m_strPathName = path;
    SetTitle(FileNameOf(path));
}

void CDocument::SetModifiedFlag(bool modified)
{
    m_bModified = modified;
}

void CDocument::AddView(CView* view)
{
    // Adding a view twice keeps one list entry, so it gets each update once.
    if (std::find(m_viewList.begin(), m_viewList.end(), view) == m_viewList.end())
        m_viewList.push_back(view);
    view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view)
{
    std::erase(m_viewList, view);
    view->m_pDocument = nullptr;
}

void CDocument::UpdateAllViews(CView* sender, long hint, CObject* hintObject)
{
    std::vector<CFrameWnd*> frames;
    for (CView* view : m_viewList) {
        if (view != sender)
            view->OnUpdate(sender, hint, hintObject);
        // The sender's frame is collected too: only the sender's own OnUpdate is skipped. Frames
        // are told after all views, so they see views that are already up to date.
        CFrameWnd* frame = view->GetParentFrame();
        if (frame != nullptr && std::find(frames.begin(), frames.end(), frame) == frames.end())
            frames.push_back(frame);
    }
    for (CFrameWnd* frame : frames)
        frame->OnDocumentUpdate(sender, hint, hintObject);
}

bool CDocument::OnNewDocument()
{
    // The flag is cleared after the contents, so a change reported while they are being emptied
    // does not leave a new document modified. The title is not touched here.
    DeleteContents();
    m_strPathName.clear();
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnOpenDocument(const std::string& path)
{
    CFile file;
    try {
        file.OpenForRead(path);
    } catch (const CFileException& e) {
        AfxMessageBox(e.GetErrorMessage());
        return false;
    }
    // From here on the old content is gone: a failure leaves the document
    // marked as damaged (modified), and the template resets it.
    DeleteContents();
    SetModifiedFlag(true);
    try {
        // An empty file is a valid empty document, which DeleteContents has already produced.
        if (file.GetLength() != 0) {
            CArchive ar(file, CArchive::EMode::kLoad);
            Serialize(ar);
        }
        file.Close();
    } catch (const CUserException&) {
        // No message here: code that throws CUserException has already told the user, as
        // CEditView::SerializeRaw does.
        return false;
    } catch (const CArchiveException&) {
        AfxMessageBox(FrameworkText(AFX_IDP_FAILED_INVALID_FORMAT));
        return false;
    } catch (const CFileException& e) {
        AfxMessageBox(e.GetErrorMessage());
        return false;
    } catch (const std::bad_alloc&) {
        AfxMessageBox(FrameworkText(AFX_IDP_FAILED_TO_OPEN_DOC));
        return false;
    }
    // Cleared last, so that nothing Serialize does to the flag survives a successful load.
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnSaveDocument(const std::string& path)
{
    CFileWriterOptions options;
    options.m_specialFiles = false;
    CFileWriter writer;
    if (!writer.Open(path, options)) {
        AfxMessageBox(OpenFailureText(writer, path));
        return false;
    }
    CFile file;
    // The descriptor is only lent to the CFile and still belongs to the writer. Each way out of
    // the block below must therefore detach it before the writer commits or abandons.
    file.Attach(writer.Descriptor(), path);
    try {
        CArchive ar(file, CArchive::EMode::kStore);
        Serialize(ar);
        file.Detach(); // the writer closes it
        // A failed commit is thrown so that it takes the same path as a failed write: abandon,
        // report, return false.
        if (!writer.Commit())
            throw CFileException::FromErrno(writer.Error(), path);
    } catch (const CFileException& e) {
        file.Detach();
        AbandonSave(writer, e.GetErrorMessage(), path);
        return false;
    } catch (const CUserException&) {
        file.Detach();
        AbandonSave(writer, {}, path);
        return false;
    } catch (const std::exception&) {
        // Catches what the handlers above do not, such as std::bad_alloc while the content is
        // gathered.
        file.Detach();
        AbandonSave(writer, FrameworkText(AFX_IDP_FAILED_TO_SAVE_DOC), path);
        return false;
    }
    // Reached only after a successful commit. After a failure the document stays modified, and
    // SaveModified will ask again.
    SetModifiedFlag(false);
    return true;
}

void CDocument::OnCloseDocument()
{
    if (m_pDocTemplate != nullptr)
        m_pDocTemplate->CloseDocument(this);
}

void CDocument::DeleteContents()
{
    // The base class holds no content of its own; it lives in the views. A derived class with data
    // of its own must empty it in an override.
    for (CView* view : m_viewList)
        view->OnDeleteContents();
}

void CDocument::Serialize(CArchive&) {}

bool CDocument::SaveModified()
{
    if (!IsModified())
        return true;
    const std::string prompt = FormatString1(FrameworkText(AFX_IDP_ASK_TO_SAVE), m_strTitle);
    switch (AfxMessageBox(prompt, EMsgBoxButtons::kYesNoCancel)) {
    case EMsgBoxResult::kYes:
        // Cancel in the Save As dialog or a failed save returns false here, which also stops the
        // close or Open that asked.
        return DoFileSave();
    case EMsgBoxResult::kNo:
        return true;
    default:
        return false;
    }
}

bool CDocument::CanCloseFrame(CFrameWnd*)
{
    return SaveModified();
}

bool CDocument::DoSave(const std::string& path, bool replace)
{
    std::string newName = path;
    if (newName.empty()) {
        CWinApp* app = CWinApp::GetApp();
        newName = m_strPathName;
        std::string filterName;
        std::string filterExt;
        if (m_pDocTemplate != nullptr) {
            filterName = m_pDocTemplate->GetDocString(CDocTemplate::EDocStringIndex::kFilterName);
            filterExt = m_pDocTemplate->GetDocString(CDocTemplate::EDocStringIndex::kFilterExt);
        }
        // Proposes a name for a document that has no path yet. With the title "Song #2" and the
        // extension ".txt", the cut at the space leaves "Song" and the proposal is "Song.txt". A
        // title that begins with one of the cut characters leaves an empty proposal, without an
        // extension.
        if (replace && newName.empty()) {
            newName = m_strTitle;
            // A title is no file name: cut it where a file name could not
            // go on.
            const auto cut = newName.find_first_of(" #%;/\\");
            if (cut != std::string::npos)
                newName.resize(cut);
            if (!filterExt.empty() && !newName.empty())
                newName += filterExt;
        }
        CFileDialogRequest request;
        request.m_open = false;
        request.m_title = FrameworkText(AFX_IDS_SAVEFILE);
        // The filter is a list of description and pattern pairs ended by a double bar, as in
        // "Text|*.txt|All|*.*||". Without a name or extension from the template only the catch-all
        // pair remains.
        if (!filterName.empty() && !filterExt.empty())
            request.m_filter = filterName + "|*" + filterExt + "|";
        request.m_filter += FrameworkText(AFX_IDS_ALLFILTER) + "|*.*||";
        request.m_initialName = newName;
        // The default extension goes without its dot: ".txt" becomes "txt". The empty test comes
        // first because front() needs a character.
        request.m_defaultExt = filterExt.empty() || filterExt.front() != '.' ? filterExt : filterExt.substr(1);
        request.m_flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
        request.m_initialFolder = app->GetLastFolder(CWinApp::kDocumentFolders);
        CFramePeer* owner = app->m_pMainWnd != nullptr ? app->m_pMainWnd->GetPeer() : nullptr;
        auto chosen = app->GetBackend().Dialogs().FileDialog(owner, request);
        if (!chosen)
            return false;
        newName = *chosen;
        app->RememberFolder(CWinApp::kDocumentFolders, newName);
    }
    if (!OnSaveDocument(newName))
        return false;
    // With replace false the file is written but the document keeps its old path and title.
    if (replace)
        SetPathName(newName);
    return true;
}

bool CDocument::DoFileSave()
{
    struct stat st
    {};
    // The mode bits are tested besides access() because access() grants root write permission even
    // on a file marked read-only. The stat call must come before the tests of st. Any failed test
    // gives an empty path, which makes DoSave ask for a name.
    const bool writable = !m_strPathName.empty() && ::stat(m_strPathName.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                          (st.st_mode & 0222) != 0 && ::access(m_strPathName.c_str(), W_OK) == 0;
    return DoSave(writable ? m_strPathName : std::string());
}

void CDocument::OnFileSave()
{
    DoFileSave();
}

void CDocument::OnFileSaveAs()
{
    DoSave(std::string());
}

const CMessageMap* CDocument::GetThisMessageMap()
{
    // The table is static because the map's span only points at it.
    static constexpr CMsgMapEntry kEntries[] = {
        OnCommand<&CDocument::OnFileSave>(ID_FILE_SAVE),
        OnCommand<&CDocument::OnFileSaveAs>(ID_FILE_SAVE_AS),
    };
    static const CMessageMap map{CCmdTarget::GetThisMessageMap(), kEntries};
    return &map;
}

const CMessageMap* CDocument::GetMessageMap() const
{
    return GetThisMessageMap();
}
