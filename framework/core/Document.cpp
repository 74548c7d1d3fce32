#include "framework/core/Document.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/core/Archive.h"
#include "framework/core/DocTemplate.h"
#include "framework/core/FileException.h"
#include "framework/core/FrameWnd.h"
#include "framework/core/Ids.h"
#include "framework/core/View.h"
#include "framework/core/WinApp.h"

namespace
{

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FrameworkText(UINT id)
{
    return CWinApp::GetApp()->LoadString(id).value_or("");
}

// The file a save to path writes: path itself, or the final target when
// path is a symbolic link (also a dangling one, whose target is created).
std::string ResolveSaveTarget(const std::string& path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st
        {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::string link(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        if (n <= 0)
            return current;
        link.resize(static_cast<std::size_t>(n));
        current = link.front() == '/' ? link : FolderOf(current) + "/" + link;
    }
    return current; // a loop of links: the save fails with the system's error
}

// Removes the temporary file unless the save went through.
struct CTempFileGuard
{
    std::string path;
    bool keep = false;
    ~CTempFileGuard()
    {
        if (!keep && !path.empty())
            ::unlink(path.c_str());
    }
};

} // namespace

CDocument::CDocument() = default;

CDocument::~CDocument()
{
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
    m_strPathName = path;
    SetTitle(FileNameOf(path));
}

void CDocument::SetModifiedFlag(bool modified)
{
    m_bModified = modified;
}

void CDocument::AddView(CView* view)
{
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
    for (CView* view : m_viewList)
        if (view != sender)
            view->OnUpdate(sender, hint, hintObject);
}

bool CDocument::OnNewDocument()
{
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
        if (file.GetLength() != 0) {
            CArchive ar(file, CArchive::EMode::kLoad);
            Serialize(ar);
        }
        file.Close();
    } catch (const CUserException&) {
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
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnSaveDocument(const std::string& path)
{
    const std::string target = ResolveSaveTarget(path);
    const std::string folder = FolderOf(target);
    const std::string name = FileNameOf(target);

    struct stat old
    {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        AfxMessageBox(CFileException::FromErrno(S_ISDIR(old.st_mode) ? EISDIR : EINVAL, path).GetErrorMessage());
        return false;
    }
    // Replacing a file we could not write in place would bypass its
    // permissions.
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        AfxMessageBox(CFileException::FromErrno(errno, path).GetErrorMessage());
        return false;
    }

    // The new text goes to a file of its own in the same folder, which then
    // replaces the target in one rename: the old file stays whole until the
    // new one is complete on the disk.
    std::string tempName = folder + "/." + (name.size() <= 200 ? name : std::string("save")) + ".XXXXXX";
    const int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
    if (fd < 0) {
        // The new file's name is fresh, so a missing name here is a missing
        // folder: the path is wrong, not a file absent.
        const int error = errno;
        AfxMessageBox(error == ENOENT ? CFileException(CFileException::ECause::kBadPath, error, path).GetErrorMessage()
                                      : CFileException::FromErrno(error, path).GetErrorMessage());
        return false;
    }
    CTempFileGuard guard{tempName};
    CFile file;
    file.Attach(fd, path);

    mode_t mode = 0;
    if (exists) {
        mode = old.st_mode & 07777;
        // Keep the owner where we may (as root); otherwise the file becomes
        // ours, as any newly written file would.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // not permitted: keep the mode alone
        }
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    try {
        if (::fchmod(fd, mode) != 0)
            throw CFileException::FromErrno(errno, path);
        CArchive ar(file, CArchive::EMode::kStore);
        Serialize(ar);
        file.Sync();
        file.Close();
        if (::rename(tempName.c_str(), target.c_str()) != 0)
            throw CFileException::FromErrno(errno, path);
        guard.keep = true;
    } catch (const CFileException& e) {
        AfxMessageBox(e.GetErrorMessage());
        return false;
    } catch (const CUserException&) {
        return false;
    } catch (const std::exception&) {
        AfxMessageBox(FrameworkText(AFX_IDP_FAILED_TO_SAVE_DOC));
        return false;
    }
    // Make the rename itself durable; a failure here changes nothing the
    // user could act on.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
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
        request.open = false;
        request.title = FrameworkText(AFX_IDS_SAVEFILE);
        if (!filterName.empty() && !filterExt.empty())
            request.filter = filterName + "|*" + filterExt + "|";
        request.filter += FrameworkText(AFX_IDS_ALLFILTER) + "|*.*||";
        request.initialName = newName;
        request.defaultExt = filterExt.empty() || filterExt.front() != '.' ? filterExt : filterExt.substr(1);
        request.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
        CFramePeer* owner = app->m_pMainWnd != nullptr ? app->m_pMainWnd->GetPeer() : nullptr;
        auto chosen = app->GetBackend().Dialogs().FileDialog(owner, request);
        if (!chosen)
            return false;
        newName = *chosen;
    }
    if (!OnSaveDocument(newName))
        return false;
    if (replace)
        SetPathName(newName);
    return true;
}

bool CDocument::DoFileSave()
{
    struct stat st
    {};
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
