#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/Backend.h"
#include "framework/core/CmdTarget.h"
#include "framework/core/Resources.h"

class CDocTemplate;
class CDocument;
class CFrameWnd;

// What the command line asks for.
class CCommandLineInfo
{
public:
    enum class EShell { kFileNew, kFileOpen, kFileNothing };

    // Called by CWinApp::ParseCommandLine once per argument. A switch is an
    // argument that begins with "-" (its text without the dash is passed);
    // every other argument is a plain one. The default takes the first
    // plain argument as the file to open and ignores further ones and every
    // switch.
    virtual void ParseParam(std::string_view param, bool isSwitch, bool isLast);
    virtual ~CCommandLineInfo() = default;

    EShell m_nShellCommand = EShell::kFileNew;
    std::string m_strFileName;
};

// The application object. Exactly one exists while Run runs; the program
// derives from it and overrides InitInstance.
class CWinApp : public CCmdTarget
{
public:
    CWinApp();
    ~CWinApp() override;

    // The running application, or null.
    static CWinApp* GetApp();

    // The whole life of the program: called by main. Takes the backend and
    // the program's resources, runs InitInstance and, when it succeeds, the
    // backend's message loop; then ExitInstance. Returns the exit code: the
    // message loop's, or 1 when start-up failed.
    int Run(CBackend& backend, const CResourceSet& resources, std::vector<std::string> args);

    // The first and last steps of Run, for callers that drive the
    // application without a message loop (tests): Attach makes this the
    // running application with the backend, the resources and the
    // arguments (args[0] the program's path) and sets the application
    // title; Detach destroys the windows and documents.
    void Attach(CBackend& backend, const CResourceSet& resources, std::vector<std::string> args);
    void Detach();

    // Called once by Run. Returns true to enter the message loop, false to
    // end the program at once (after ExitInstance).
    virtual bool InitInstance();
    // Called by Run after the message loop has ended, or after InitInstance
    // failed: writes the framework's settings. Returns the exit code.
    virtual int ExitInstance();

    // Start-up steps.
    // Dialog controls are drawn by the platform's own style here: no-op.
    void Enable3dControlsStatic() {}
    // Settings go to <config>/<key>/<application title>.conf, where
    // <config> is $XDG_CONFIG_HOME or ~/.config.
    void SetRegistryKey(std::string_view key);
    // Reads the framework's own settings ("PreviewPages" in "Settings",
    // default 0). No recent-file list is kept, whatever maxMru is.
    void LoadStdProfileSettings(unsigned maxMru);
    void AddDocTemplate(std::unique_ptr<CDocTemplate> docTemplate);
    void ParseCommandLine(CCommandLineInfo& info) const;
    // New or Open as the command line asks. Returns false when it failed
    // (the framework has shown its message).
    bool ProcessShellCommand(const CCommandLineInfo& info);

    // The framework's commands.
    void OnFileNew();
    void OnFileOpen();
    void OnAppExit();
    // Opens path (normalised to a full path): the file the document already
    // holds only brings the window to the front; otherwise asks to save a
    // modified document and loads. Returns the document or null.
    CDocument* OpenDocumentFile(const std::string& path);

    // Settings of the application's settings file. Reading a missing group
    // of numbers creates it in the file; reading a string creates nothing. A
    // settings file that cannot be read gives the defaults and is never
    // written.
    int GetProfileInt(std::string_view section, std::string_view entry, int defaultValue);
    bool WriteProfileInt(std::string_view section, std::string_view entry, int value);
    std::string GetProfileString(std::string_view section, std::string_view entry, std::string_view defaultValue) const;
    bool WriteProfileString(std::string_view section, std::string_view entry, std::string_view value);

    // The folder where the file dialogs of one kind start: the folder of the
    // file last chosen in one of them, kept in the settings file (group
    // "Folders", key kind). Empty, for the working folder, before the first
    // choice and when that folder is gone.
    std::string GetLastFolder(std::string_view kind) const;
    // Remembers the folder of a path chosen in a file dialog of this kind,
    // when that folder exists.
    void RememberFolder(std::string_view kind, const std::string& chosenPath);
    // The kind of the Open and Save As dialogs.
    static constexpr std::string_view kDocumentFolders = "Document";
    static constexpr std::string_view kFoldersGroup = "Folders";
    const std::string& GetSettingsPath() const { return m_settingsPath; }

    // A string of the program's table, or else of the framework's own.
    std::optional<std::string> LoadString(UINT id) const;
    const CResourceSet& GetResources() const { return *m_resources; }
    // The application title: string AFX_IDS_APP_TITLE, else the program's
    // file name.
    const std::string& GetAppTitle() const { return m_strAppName; }

    // The framework's message box: caption the application title, owned by
    // the main window, warning icon unless told otherwise.
    EMsgBoxResult DoMessageBox(std::string_view text, EMsgBoxButtons buttons = EMsgBoxButtons::kOk,
                               EMsgBoxIcon icon = EMsgBoxIcon::kWarning);

    CBackend& GetBackend() const { return *m_backend; }
    CDocTemplate* GetDocTemplate() const { return m_template.get(); }
    CFrameWnd* m_pMainWnd = nullptr;
    const std::vector<std::string>& GetArgs() const { return m_args; }

    // Keeps obj alive until control is back in the message loop (or Run
    // ends): windows are destroyed from inside their own event handlers.
    void DeleteLater(std::unique_ptr<CObject> obj);

    int m_nNumPreviewPages = 0;

protected:
    const CMessageMap* GetMessageMap() const override;
    static const CMessageMap* GetThisMessageMap();

private:
    CBackend* m_backend = nullptr;
    const CResourceSet* m_resources = nullptr;
    std::unique_ptr<CDocTemplate> m_template;
    std::vector<std::unique_ptr<CObject>> m_graveyard;
    std::vector<std::string> m_args;
    std::string m_strAppName;
    std::string m_registryKey;
    std::string m_settingsPath;
    int m_exitCode = 0;
};

// The framework's message box of the running application.
EMsgBoxResult AfxMessageBox(std::string_view text, EMsgBoxButtons buttons = EMsgBoxButtons::kOk,
                            EMsgBoxIcon icon = EMsgBoxIcon::kWarning);
// "%1" in format replaced by arg.
std::string FormatString1(std::string_view format, std::string_view arg);
