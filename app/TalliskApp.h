#pragma once
#include <string>
#include <vector>

#include "framework/core/WinApp.h"

// The application object: start-up wires the single-document template of
// resource 128 (CTalliskDoc, CMainFrame, CTalliskView), the settings and the
// command line. Handles About, New and Open.
class CTalliskApp : public CWinApp
{
public:
    CTalliskApp();

    bool InitInstance() override;
    // Help > About: runs the About box modally.
    void ShowAboutBox();

protected:
    const CMessageMap* GetMessageMap() const override;
};

// The program's one application object.
extern CTalliskApp theApp;

// The program's life, called by main with the window backend and the
// program's resources: runs theApp and returns the exit code.
int TalliskMain(CBackend& backend, const CResourceSet& resources, int argc, char** argv);
