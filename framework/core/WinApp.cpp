/*
 * Carries the application from start-up to exit and ties its commands to the document template,
 * the backend's dialogs and the settings file. Run attaches the backend and resources, lets
 * InitInstance set up, gives control to the backend's loop, then calls ExitInstance before Detach
 * destroys windows and documents. New and Open go through the one template and ask SaveModified
 * before a document is replaced. Each settings call loads the file afresh and needs the path that
 * SetRegistryKey or LoadStdProfileSettings has set.
 */
#include "framework/core/WinApp.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/core/DocTemplate.h"
#include "framework/core/Document.h"
#include "framework/core/FrameWnd.h"
#include "framework/core/FrameworkStrings.h"
#include "framework/core/Ids.h"
#include "framework/core/SettingsFile.h"

namespace
{

// Set by the constructor and again by Attach. Detach leaves it; only the destructor of the object
// it points to clears it.
CWinApp* s_app = nullptr;

std::string ConfigFolder()
{
    // A relative or empty XDG_CONFIG_HOME is passed over in favour of HOME.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config";
}

// A full, lexically normal path. Symbolic links stay as they are, so that a
// save through a link keeps writing its target.
std::string FullPath(const std::string& path)
{
    std::filesystem::path p(path);
    if (p.is_relative()) {
        // If the working folder cannot be read, current_path gives an empty path instead of
        // throwing, and the result stays relative. Otherwise "../a/./b.mid" typed in /home/u
        // becomes /home/a/b.mid.
        std::error_code ec;
        p = std::filesystem::current_path(ec) / p;
    }
    return p.lexically_normal().string();
}

// Device and inode decide when the texts differ, so hard links and paths through symbolic links
// count as one file. An empty path matches nothing, not even another empty one.
bool SameFile(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return false;
    if (a == b)
        return true;
    struct stat sa
    {};
    struct stat sb
    {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace

// arg is appended without being scanned, so a "%1" inside it survives: "Save %1?" with "a%1" gives
// "Save a%1?". Every "%1" in format is replaced, and "%10" gives arg followed by 0.
std::string FormatString1(std::string_view format, std::string_view arg)
{
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '1') {
            out += arg;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

EMsgBoxResult AfxMessageBox(std::string_view text, EMsgBoxButtons buttons, EMsgBoxIcon icon)
{
    return CWinApp::GetApp()->DoMessageBox(text, buttons, icon);
}

void CCommandLineInfo::ParseParam(std::string_view param, bool isSwitch, bool)
{
    // An empty argument names no file (a path would make it the working
    // folder).
    if (isSwitch || param.empty() || m_nShellCommand == EShell::kFileOpen)
        return;
    // This state also makes the test above turn down later arguments, so the first file wins.
    m_nShellCommand = EShell::kFileOpen;
    m_strFileName = param;
}

CWinApp::CWinApp()
{
    s_app = this;
}

CWinApp::~CWinApp()
{
    // s_app is cleared last, so destructors that run here can still call GetApp. The comparison
    // keeps a newer application object registered.
    m_template.reset();
    m_graveyard.clear();
    if (s_app == this)
        s_app = nullptr;
}

CWinApp* CWinApp::GetApp()
{
    return s_app;
}

void CWinApp::Attach(CBackend& backend, const CResourceSet& resources, std::vector<std::string> args)
{
    s_app = this;
    m_backend = &backend;
    m_resources = &resources;
    m_args = std::move(args);
    // LoadString looks in m_resources, so this has to follow its assignment. Without a title
    // string, "/usr/bin/player" as the first argument gives "player".
    if (auto title = LoadString(AFX_IDS_APP_TITLE); title && !title->empty()) {
        m_strAppName = *title;
    } else if (!m_args.empty()) {
        m_strAppName = std::filesystem::path(m_args.front()).filename().string();
    }
}

void CWinApp::Detach()
{
    // Windows go while the backend still exists.
    m_pMainWnd = nullptr;
    m_template.reset();
    m_graveyard.clear();
}

int CWinApp::Run(CBackend& backend, const CResourceSet& resources, std::vector<std::string> args)
{
    Attach(backend, resources, std::move(args));
    if (InitInstance())
        m_exitCode = backend.Run();
    else
        m_exitCode = 1; // start-up failed, e.g. the file named on the command line could not be opened
    // Runs after a failed start-up too, and before Detach, while windows and documents still
    // exist. Run returns this value, so an override can change the exit code.
    const int code = ExitInstance();
    Detach();
    return code;
}

bool CWinApp::InitInstance()
{
    return true;
}

int CWinApp::ExitInstance()
{
    if (!m_settingsPath.empty() && m_nNumPreviewPages != 0)
        WriteProfileInt("Settings", "PreviewPages", m_nNumPreviewPages);
    return m_exitCode;
}

void CWinApp::SetRegistryKey(std::string_view key)
{
    m_registryKey = key;
    // Uses the title as it is now, so Attach must have run. Key "K" and title "Player" give, for
    // example, /home/u/.config/K/Player.conf.
    m_settingsPath = ConfigFolder() + "/" + m_registryKey + "/" + m_strAppName + ".conf";
}

void CWinApp::LoadStdProfileSettings(unsigned)
{
    // A path from SetRegistryKey is kept; without one the file lies directly in the configuration
    // folder.
    if (m_settingsPath.empty())
        m_settingsPath = ConfigFolder() + "/" + m_strAppName + ".conf";
    m_nNumPreviewPages = GetProfileInt("Settings", "PreviewPages", 0);
}

void CWinApp::AddDocTemplate(std::unique_ptr<CDocTemplate> docTemplate)
{
    // One template is held: a further call destroys the one before.
    m_template = std::move(docTemplate);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) const
{
    for (std::size_t i = 1; i < m_args.size(); ++i) {
        const std::string_view arg = m_args[i];
        // Only "-" starts a switch: "/" begins every absolute path here.
        const bool isSwitch = !arg.empty() && arg.front() == '-';
        // A lone "-" arrives as a switch with empty text.
        info.ParseParam(isSwitch ? arg.substr(1) : arg, isSwitch, i + 1 == m_args.size());
    }
}

bool CWinApp::ProcessShellCommand(const CCommandLineInfo& info)
{
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::EShell::kFileNew:
        OnFileNew();
        // OnFileNew reports nothing, so the presence of a main window stands for success.
        return m_pMainWnd != nullptr;
    case CCommandLineInfo::EShell::kFileOpen:
        return OpenDocumentFile(info.m_strFileName) != nullptr;
    case CCommandLineInfo::EShell::kFileNothing:
        return true;
    }
    return false;
}

void CWinApp::OnFileNew()
{
    if (m_template == nullptr)
        return;
    // A false result from SaveModified cancels the command and leaves the current document in
    // place.
    if (CDocument* doc = m_template->GetOpenDocument(); doc != nullptr && !doc->SaveModified())
        return;
    m_template->OpenDocumentFile(std::string());
}

void CWinApp::OnFileOpen()
{
    CFileDialogRequest request;
    request.m_open = true;
    request.m_title = LoadString(AFX_IDS_OPENFILE).value_or("");
    request.m_filter = LoadString(AFX_IDS_ALLFILTER).value_or("") + "|*.*||";
    request.m_flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    request.m_initialFolder = GetLastFolder(kDocumentFolders);
    auto chosen = m_backend->Dialogs().FileDialog(m_pMainWnd != nullptr ? m_pMainWnd->GetPeer() : nullptr, request);
    if (!chosen)
        return;
    // Done before the file is opened, so the folder is remembered even if loading fails.
    RememberFolder(kDocumentFolders, *chosen);
    OpenDocumentFile(*chosen);
}

CDocument* CWinApp::OpenDocumentFile(const std::string& path)
{
    if (m_template == nullptr)
        return nullptr;
    const std::string full = FullPath(path);
    CDocument* doc = m_template->GetOpenDocument();
    // Tested before SaveModified: opening the file already held asks no question and keeps unsaved
    // changes.
    if (doc != nullptr && SameFile(doc->GetPathName(), full)) {
        if (m_pMainWnd != nullptr)
            m_pMainWnd->BringToFront();
        return doc;
    }
    if (doc != nullptr && !doc->SaveModified())
        return nullptr;
    return m_template->OpenDocumentFile(full);
}

void CWinApp::OnAppExit()
{
    if (m_pMainWnd != nullptr)
        m_pMainWnd->OnClose();
    else
        m_backend->Quit(0);
}

int CWinApp::GetProfileInt(std::string_view section, std::string_view entry, int defaultValue)
{
    if (m_settingsPath.empty())
        return defaultValue;
    CSettingsFile file(m_settingsPath);
    if (!file.Load())
        return defaultValue; // unreadable: left as it is
    if (!file.HasGroup(section)) {
        // Reading creates the group, as a registry read creates its keys.
        file.AddGroup(section);
        // The result is ignored because a failed save does not affect the value returned.
        file.Save();
    }
    const auto value = file.GetValue(section, entry);
    if (!value)
        return defaultValue;
    try {
        // stoi stops at the first character that does not fit, so used must cover the whole value:
        // "12" gives 12, while "12px" stops after 2 of 4 characters and gives the default. Text
        // without a number, or one outside the range of int, throws and gives the default too.
        std::size_t used = 0;
        const int number = std::stoi(*value, &used);
        return used == value->size() ? number : defaultValue;
    } catch (const std::exception&) {
        return defaultValue;
    }
}

bool CWinApp::WriteProfileInt(std::string_view section, std::string_view entry, int value)
{
    if (m_settingsPath.empty())
        return false;
    return WriteProfileString(section, entry, std::to_string(value));
}

std::string CWinApp::GetProfileString(std::string_view section, std::string_view entry,
                                      std::string_view defaultValue) const
{
    if (m_settingsPath.empty())
        return std::string(defaultValue);
    CSettingsFile file(m_settingsPath);
    if (!file.Load())
        return std::string(defaultValue);
    return file.GetValue(section, entry).value_or(std::string(defaultValue));
}

bool CWinApp::WriteProfileString(std::string_view section, std::string_view entry, std::string_view value)
{
    if (m_settingsPath.empty())
        return false;
    CSettingsFile file(m_settingsPath);
    if (!file.Load())
        return false; // a file we cannot read is not replaced
    // An unchanged value succeeds without a write. A missing entry compares unequal even to an
    // empty value, so that one is still stored.
    if (file.GetValue(section, entry) == value)
        return true;
    file.SetValue(section, entry, value);
    return file.Save();
}

std::string CWinApp::GetLastFolder(std::string_view kind) const
{
    std::string folder = GetProfileString(kFoldersGroup, kind, "");
    struct stat st
    {};
    // The stored text may be stale, so it is checked at each call. stat follows links, so a link
    // to a folder is accepted.
    if (folder.empty() || folder.front() != '/' || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return folder;
}

void CWinApp::RememberFolder(std::string_view kind, const std::string& chosenPath)
{
    const std::string full = FullPath(chosenPath);
    const auto slash = full.find_last_of('/');
    // "/song.mid" has its only slash at 0 and gives "/", where substr would give an empty text;
    // "/music/song.mid" gives "/music".
    const std::string folder = slash == 0 ? std::string("/") : full.substr(0, slash);
    // A value is one line with its outer blanks trimmed: a folder whose
    // name would not survive that is not remembered.
    if (folder.find_first_of("\r\n") != std::string::npos || folder.back() == ' ' || folder.back() == '\t')
        return;
    struct stat st
    {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    WriteProfileString(kFoldersGroup, kind, folder);
}

std::optional<std::string> CWinApp::LoadString(UINT id) const
{
    // The program's table comes first, so a program can replace a framework text by using the same
    // id.
    if (m_resources != nullptr)
        if (auto text = FindString(m_resources->m_strings, id))
            return std::string(*text);
    if (auto text = FindFrameworkString(id))
        return std::string(*text);
    return std::nullopt;
}

EMsgBoxResult CWinApp::DoMessageBox(std::string_view text, EMsgBoxButtons buttons, EMsgBoxIcon icon)
{
    // Before a main window exists, as in start-up, the box has no owner.
    CFramePeer* owner = m_pMainWnd != nullptr ? m_pMainWnd->GetPeer() : nullptr;
    return m_backend->Dialogs().MessageBox(owner, m_strAppName, text, buttons, icon);
}

void CWinApp::DeleteLater(std::unique_ptr<CObject> obj)
{
    // Only stored here, since the caller may still be running inside obj; Detach and the
    // destructor empty the list.
    m_graveyard.push_back(std::move(obj));
}

const CMessageMap* CWinApp::GetThisMessageMap()
{
    // New and Open are not mapped here, and ids without an entry are left to the CCmdTarget map.
    // The entries are static because the map, which outlives this call, refers to them.
    static constexpr CMsgMapEntry kEntries[] = {
        OnCommand<&CWinApp::OnAppExit>(ID_APP_EXIT),
    };
    static const CMessageMap map{CCmdTarget::GetThisMessageMap(), kEntries};
    return &map;
}

const CMessageMap* CWinApp::GetMessageMap() const
{
    return GetThisMessageMap();
}
