/*
 * Brings the application up on the fake backend and takes it down again, for tests that drive the
 * whole program. Start attaches the backend before InitInstance, and Stop calls ExitInstance
 * before Detach. Doc, MainFrame and Edit throw when their object is missing, so a test fails with
 * a message rather than on a null pointer.
 */
#include "tests/framework/AppHarness.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <stdexcept>

#include "framework/core/DocTemplate.h"

// The environment is set before the application is made, so that even its constructor finds the
// private folder.
CAppHarness::CAppHarness() : configHome(dir / "config")
{
    ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    app = std::make_unique<CTalliskApp>();
}

CAppHarness::~CAppHarness()
{
    Stop();
}

bool CAppHarness::Start(std::vector<std::string> args, const CResourceSet& resources)
{
    app->Attach(backend, resources, std::move(args));
    return app->InitInstance();
}

int CAppHarness::Stop()
{
    // The destructor calls Stop again after a test that did; the second call does nothing and
    // returns 0.
    if (m_stopped)
        return 0;
    m_stopped = true;
    const int code = app->ExitInstance();
    app->Detach();
    return code;
}

CTalliskDoc* CAppHarness::Doc() const
{
    CDocTemplate* docTemplate = app->GetDocTemplate();
    CDocument* doc = docTemplate != nullptr ? docTemplate->GetOpenDocument() : nullptr;
    if (doc == nullptr)
        throw std::logic_error("no document");
    return static_cast<CTalliskDoc*>(doc);
}

CMainFrame* CAppHarness::MainFrame() const
{
    if (app->m_pMainWnd == nullptr)
        throw std::logic_error("no main window");
    return static_cast<CMainFrame*>(app->m_pMainWnd);
}

CFakeEditPeer* CAppHarness::Edit() const
{
    CFakeEditPeer* edit = Frame()->m_edit;
    if (edit == nullptr)
        throw std::logic_error("no edit control");
    return edit;
}

void CAppHarness::SettleBackgroundWork()
{
    CTalliskDoc* doc = Doc();
    auto* view = doc != nullptr ? dynamic_cast<CTalliskView*>(doc->GetFirstView()) : nullptr;
    // Zero tasks means the wait timed out, so the loop gives up.
    while (view != nullptr && view->GetLiveCheck() != nullptr && view->GetLiveCheck()->IsPending())
        if (backend.RunPostedTasks(true) == 0)
            break;
}
