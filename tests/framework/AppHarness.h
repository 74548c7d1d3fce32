#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/TalliskApp.h"
#include "document/TalliskDoc.h"
#include "document/TalliskView.h"
#include "frame/MainFrame.h"
#include "res/TalliskResources.h"
#include "tests/framework/FakeBackend.h"
#include "tests/support/TestFiles.h"

// The program on the fake backend: a CTalliskApp whose settings live in a
// private folder, started with the given arguments.
class CAppHarness
{
public:
    CAppHarness();
    ~CAppHarness();

    // Attach and InitInstance; returns InitInstance's result.
    bool Start(std::vector<std::string> args = {"tallisk"}, const CResourceSet& resources = TalliskResources());
    // ExitInstance and Detach, as Run ends; returns the exit code.
    int Stop();

    // Waits until the view's live check has delivered its last result, so
    // that no thread of ours is inside a check (and holds the allocator's
    // locks) when a test forks.
    void SettleBackgroundWork();

    CTalliskDoc* Doc() const;
    CMainFrame* MainFrame() const;
    // These throw when the object does not exist.
    CFakeFramePeer* Frame() const { return backend.Frame(); }
    CFakeEditPeer* Edit() const;
    std::string ViewText() const { return Edit()->GetBytes(); }
    std::string Caption() const { return Frame()->m_caption; }

    CTempDir dir;
    std::string configHome;
    CFakeBackend backend;
    std::unique_ptr<CTalliskApp> app;

private:
    bool m_stopped = false;
};
