#pragma once
#include <memory>

#include "frame/PianoRoll.h"
#include "framework/core/FrameWnd.h"
#include "framework/core/PaneBar.h"
#include "framework/core/RuntimeClass.h"
#include "framework/core/StatusBar.h"

// The main window: caption, menu 128, accelerators 128, icon 128 and the
// status bar with the message pane and the CAP, NUM and SCRL indicators.
// Beside the text it can show two closable panes: the conversion report
// (View > Conversion Report) and the piano roll (View > Piano Roll).
class CMainFrame : public CFrameWnd
{
public:
    CMainFrame();
    ~CMainFrame() override;

    // Created by the document template under the name "CMainFrame".
    static const CRuntimeClass<CFrameWnd>& GetRuntimeClass();

    // The frame's own style, unchanged.
    bool PreCreateWindow(CCreateStruct& cs) override;
    // The framework's creation step (the view), then the status bar and its
    // panes; -1 when any of them fails. The side panes are made when first
    // shown.
    int OnCreate(CCreateContext* context) override;

    // Shows the side panes that were showing when the program last ran (the
    // settings file's [Panes]).
    void OnFirstShow() override;

    // After an import (CTalliskDoc::kHintImported): the report pane shows
    // the import's report, the status bar the hint's message, if any.
    void OnDocumentUpdate(CView* sender, long hint, CObject* hintObject) override;

    // View > Conversion Report (ID_VIEW_CONVERSION_REPORT): shows the report
    // of the last import in a pane beside the text, or hides it; checked
    // while it shows. The document gives the pane its text at each import.
    void OnViewConversionReport();
    void OnUpdateViewConversionReport(CCmdUI& ui);

    // View > Piano Roll (ID_VIEW_PIANO_ROLL), in MainFramePlay.cpp.
    void OnViewPianoRoll();
    void OnUpdateViewPianoRoll(CCmdUI& ui);
    // View > Play/Stop, F5 (ID_PLAY_STOP), in MainFramePlay.cpp.
    void OnPlayStop();
    void OnUpdatePlayStop(CCmdUI& ui);
    // Whether Play's sound is under way.
    bool IsPlaying() const;

    // File > Import Options... (ID_FILE_IMPORT_OPTIONS).
    void OnFileImportOptions();

    CStatusBar m_statusBar;
    CPaneBar m_reportPane;
    CPianoRollPane m_pianoRollPane;

protected:
    const CMessageMap* GetMessageMap() const override;

private:
    // The state of playing and of the piano roll, kept by MainFramePlay.cpp.
    struct CPlayState;
    std::unique_ptr<CPlayState> m_play;
};
