// The main frame on the fake backend: start-up state, captions, commands
// from menu and keys with their enabled states, the status bar and the
// About box.
#include <gtest/gtest.h>

#include <functional>

#include "framework/core/StatusBar.h"
#include "res/Resource.h"
#include "tests/framework/AppHarness.h"
#include "tests/framework/ResourceVariants.h"

namespace
{

// No command is sent in this test, so each value is what start-up alone leaves on the fake window
// and edit control.
TEST(MainFrame, StartsAsAnEmptyUntitledWindowWithItsResources)
{
    CAppHarness h;
    ASSERT_TRUE(h.Start());
    CFakeFramePeer* frame = h.Frame();
    // An ASSERT, because the lines below dereference the pointer; a null would crash the whole
    // test binary instead of failing this one test.
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->m_caption, "Untitled - tallisk");
    EXPECT_EQ(frame->m_showCount, 1);
    EXPECT_EQ(frame->m_menuId, IDR_MAINFRAME);
    EXPECT_EQ(frame->m_accelId, IDR_MAINFRAME);
    EXPECT_EQ(frame->m_iconId, IDR_MAINFRAME);
    EXPECT_EQ(h.ViewText(), "");
    EXPECT_FALSE(h.Doc()->IsModified());
    EXPECT_TRUE(h.Edit()->m_focused);

    // The view wraps: no horizontal scroll bar, no automatic horizontal
    // scrolling; tab stops every 32 dialog units; the user's limit.
    const CEditOptions& options = h.Edit()->m_options;
    EXPECT_TRUE(options.m_wrap);
    EXPECT_FALSE(options.m_horizontalScrollBar);
    EXPECT_TRUE(options.m_verticalScrollBar);
    EXPECT_EQ(options.m_tabStopDialogUnits, 32);
    EXPECT_EQ(h.Edit()->m_limit, 0xFFFFFu);

    // The loop below indexes panes 0 to 3, so a wrong count has to stop the test here.
    ASSERT_EQ(frame->m_panes.size(), 4u);
    const UINT ids[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    // Runs parallel to ids. Pane 0 is the one that stretches and has no width text. The width text
    // is separate from what a pane shows: the lock indicator test expects blank panes while "CAP",
    // "NUM" and "SCRL" still stand here.
    const char* widths[] = {"", "CAP", "NUM", "SCRL"};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frame->m_panes[i].m_id, ids[i]);
        EXPECT_EQ(frame->m_panes[i].m_widthText, widths[i]);
        EXPECT_EQ(frame->m_panes[i].m_stretch, i == 0);
    }
    EXPECT_EQ(frame->m_paneTexts[0], "Ready");
    EXPECT_TRUE(frame->m_statusVisible);
}

TEST(MainFrame, CaptionFollowsTheDocumentTitle)
{
    CAppHarness h;
    const std::string song = h.dir / "song.c";
    const std::string other = h.dir / "other file.txt";
    WriteFileBytes(song, "abc");
    ASSERT_TRUE(h.Start());

    // The rows run in order on one harness and build on each other: Save As writes the document
    // that Open loaded, and New then replaces it. Reordering them changes what the later rows act
    // on.
    const struct
    {
        const char* name;
        std::function<void()> act;
        const char* caption;
    } rows[] = {
        {"Open",
         [&] {
             // The answer is queued before the command is sent, because the dialog opens and takes
             // it while Command is still running.
             h.backend.m_dialogs.m_fileAnswers.push_back(song);
             h.Frame()->Command(ID_FILE_OPEN);
         },
         "song.c - tallisk"},
        {"Save As",
         [&] {
             h.backend.m_dialogs.m_fileAnswers.push_back(other);
             h.Frame()->Command(ID_FILE_SAVE_AS);
         },
         "other file.txt - tallisk"},
        {"New", [&] { h.Frame()->Command(ID_FILE_NEW); }, "Untitled - tallisk"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.act();
        EXPECT_EQ(h.Caption(), row.caption);
    }
    // The bytes went from song.c through the document into the new file, and the New that came
    // afterwards must not have touched them.
    EXPECT_EQ(ReadFileBytes(other), "abc");
}

// What a command did, in a few words, for the table below.
struct CEffect
{
    std::string m_dialog; // title or filter of the last file dialog, "about" for the About box
    int m_quits = 0;
    bool m_statusVisible = true;
    std::string m_text;
    std::string m_clipboard;
};

TEST(MainFrame, EveryMenuItemAndKeyReachesItsCommand)
{
    // A row names either a menu item or a key, followed by the whole state expected afterwards.
    // File dialogs get no queued answer, so they end as cancelled, and the rows that open one
    // still expect the text "hello".
    const struct
    {
        const char* name;
        UINT menuId; // 0: no menu item
        EVKey key;   // EVKey::kNone: no key
        std::uint8_t mods;
        // Empty when no dialog may open. A file dialog is named by its title, or by its filter if
        // it has no title, as with Import Midi.
        std::string dialog; // expected
        bool quits;
        bool statusVisible;
        std::string text;
        // Also serves as set-up: the value "clipboard" makes the loop fill the clipboard before
        // the command.
        std::string clipboard;
    } rows[] = {
        {"Import Midi", ID_FILE_IMPORT_MIDI, EVKey::kNone, 0, "Midi File(*.mid)|*.mid||", false, true, "hello", ""},
        {"Save", ID_FILE_SAVE, EVKey::kNone, 0, "Save As", false, true, "hello", ""},
        {"Ctrl+S", 0, EVKey::kS, MOD_CONTROL, "Save As", false, true, "hello", ""},
        {"Save As", ID_FILE_SAVE_AS, EVKey::kNone, 0, "Save As", false, true, "hello", ""},
        {"Exit", ID_APP_EXIT, EVKey::kNone, 0, "", true, true, "hello", ""},
        {"Ctrl+N", 0, EVKey::kN, MOD_CONTROL, "", false, true, "", ""},
        {"Ctrl+O", 0, EVKey::kO, MOD_CONTROL, "Open", false, true, "hello", ""},
        {"Undo", ID_EDIT_UNDO, EVKey::kNone, 0, "", false, true, "hell", ""},
        {"Ctrl+Z", 0, EVKey::kZ, MOD_CONTROL, "", false, true, "hell", ""},
        {"Alt+Backspace", 0, EVKey::kBack, MOD_ALT, "", false, true, "hell", ""},
        {"Cut", ID_EDIT_CUT, EVKey::kNone, 0, "", false, true, "lo", "hel"},
        {"Ctrl+X", 0, EVKey::kX, MOD_CONTROL, "", false, true, "lo", "hel"},
        {"Shift+Delete", 0, EVKey::kDelete, MOD_SHIFT, "", false, true, "lo", "hel"},
        {"Copy", ID_EDIT_COPY, EVKey::kNone, 0, "", false, true, "hello", "hel"},
        {"Ctrl+C", 0, EVKey::kC, MOD_CONTROL, "", false, true, "hello", "hel"},
        {"Ctrl+Insert", 0, EVKey::kInsert, MOD_CONTROL, "", false, true, "hello", "hel"},
        {"Paste", ID_EDIT_PASTE, EVKey::kNone, 0, "", false, true, "clipboardlo", "clipboard"},
        {"Ctrl+V", 0, EVKey::kV, MOD_CONTROL, "", false, true, "clipboardlo", "clipboard"},
        {"Shift+Insert", 0, EVKey::kInsert, MOD_SHIFT, "", false, true, "clipboardlo", "clipboard"},
        {"Status Bar", ID_VIEW_STATUS_BAR, EVKey::kNone, 0, "", false, false, "hello", ""},
        {"About", ID_APP_ABOUT, EVKey::kNone, 0, "about", false, true, "hello", ""},
        {"F6 does nothing", 0, EVKey::kF6, MOD_NONE, "", false, true, "hello", ""},
        {"Shift+F6 does nothing", 0, EVKey::kF6, MOD_SHIFT, "", false, true, "hello", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh harness for each row, since the commands change the text, the clipboard or the
        // status bar and would spoil the start of the next row.
        CAppHarness h;
        ASSERT_TRUE(h.Start());
        CFakeFramePeer* frame = h.Frame();
        // "hello" typed in two steps, so that Undo has a step to take back;
        // the first three characters selected; a clean document, so that
        // New and Exit ask nothing.
        h.Edit()->Type("hell");
        h.Edit()->Type("o");
        // Has to follow the typing, which marks the document as modified.
        h.Doc()->SetModifiedFlag(false);
        // Selects "hel". Cut then leaves "lo" with "hel" on the clipboard, and Paste replaces the
        // selection to give "clipboardlo".
        h.Edit()->Select(0, 3);
        // Only the three Paste rows expect this word, and Paste leaves the clipboard as it was, so
        // the expected value can be put there beforehand. A Cut or Copy row expecting the same
        // word would pass without copying anything.
        if (row.clipboard == "clipboard") {
            h.backend.m_clipboard = "clipboard";
            h.backend.m_clipboardHasText = true;
        }
        // The F6 rows go through the same ASSERT, so PressKey has to return true for them too,
        // although nothing visible may change.
        if (row.menuId != 0)
            frame->Command(row.menuId);
        else
            ASSERT_TRUE(frame->PressKey(row.key, row.mods));

        std::string dialog;
        // Calling back() on an empty list is undefined, so a command that opened no dialog leaves
        // the name empty.
        if (!h.backend.m_dialogs.m_calls.empty()) {
            const CDialogCall& call = h.backend.m_dialogs.m_calls.back();
            // Reduces the last recorded call to one string. A message box becomes "box: " plus its
            // text, which matches no row, so an unexpected question fails with its wording in the
            // output.
            dialog = call.kind == CDialogCall::EKind::kDialog ? "about"
                     : call.kind == CDialogCall::EKind::kFileDialog
                         ? (call.m_file.m_title.empty() ? call.m_file.m_filter : call.m_file.m_title)
                         : "box: " + call.m_text;
        }
        EXPECT_EQ(dialog, row.dialog);
        EXPECT_EQ(h.backend.m_quitCount, row.quits ? 1 : 0);
        // Exit has destroyed the window, so the checks of status bar, text and clipboard below are
        // left out for it.
        if (row.quits) {
            EXPECT_TRUE(frame->m_destroyed);
            continue;
        }
        EXPECT_EQ(frame->m_statusVisible, row.statusVisible);
        EXPECT_EQ(h.ViewText(), row.text);
        EXPECT_EQ(h.backend.m_clipboard, row.clipboard);
    }
}

TEST(MainFrame, EditItemsAreEnabledByTheControlsState)
{
    const struct
    {
        const char* name;
        // The state set up before the queries; the next line holds the enabled state expected of
        // the four edit commands.
        bool typed, selected, clipboard;
        bool undo, cut, copy, paste;
    } rows[] = {
        {"fresh", false, false, false, false, false, false, false},
        {"typed", true, false, false, true, false, false, false},
        {"selection", true, true, false, true, true, true, false},
        {"clipboard", false, false, true, false, false, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CAppHarness h;
        ASSERT_TRUE(h.Start());
        if (row.typed)
            h.Edit()->Type("text");
        if (row.selected)
            h.Edit()->Select(0, 2);
        // Sets only the flag and no text: Paste has to follow the flag alone. The assignment also
        // covers the false rows, so each row states its clipboard outright.
        h.backend.m_clipboardHasText = row.clipboard;
        CFakeFramePeer* frame = h.Frame();
        EXPECT_EQ(frame->Query(ID_EDIT_UNDO).m_enabled, row.undo);
        EXPECT_EQ(frame->Query(ID_EDIT_CUT).m_enabled, row.cut);
        EXPECT_EQ(frame->Query(ID_EDIT_COPY).m_enabled, row.copy);
        EXPECT_EQ(frame->Query(ID_EDIT_PASTE).m_enabled, row.paste);
        // Always enabled, whatever the control holds.
        for (UINT id : {ID_FILE_IMPORT_MIDI, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_APP_EXIT, ID_APP_ABOUT,
                        ID_VIEW_STATUS_BAR, ID_FILE_NEW, ID_FILE_OPEN})
            EXPECT_TRUE(frame->Query(id).m_enabled) << id;
        // Disabled in each row, even with a selection and text to paste. The test of the real
        // resource tables makes the same exception for these two commands.
        EXPECT_FALSE(frame->Query(ID_NEXT_PANE).m_enabled);
        EXPECT_FALSE(frame->Query(ID_PREV_PANE).m_enabled);
    }
}

TEST(MainFrame, MessagePaneShowsPromptsUpToTheirNewlineAndReadyWhenMenusClose)
{
    CAppHarness h;
    ASSERT_TRUE(h.Start());
    // The rows share one window, so each starts with the prompt of the row before. That gives the
    // empty ones their force: Import Midi comes after Save and has to clear the pane, not just
    // leave it alone.
    const struct
    {
        const char* name;
        UINT highlighted; // 0xFFFFFFFF: the menus close
        const char* pane;
    } rows[] = {
        {"Save", ID_FILE_SAVE, "Save the active document"},
        {"Import Midi has no prompt", ID_FILE_IMPORT_MIDI, ""},
        {"Exit", ID_APP_EXIT, "Quit the application; prompts to save documents"},
        {"a title or separator", 0, ""},
        {"Status Bar", ID_VIEW_STATUS_BAR, "Show or hide the status bar"},
        {"About", ID_APP_ABOUT, "Display program information, version number and copyright"},
        {"window menu: Size", 0xF000, "Change the window size"},
        {"window menu: Move", 0xF010, "Change the window position"},
        {"menus closed", 0xFFFFFFFF, "Ready"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The marker value stands for an event of its own and must not be passed to Highlight as
        // if it were a command.
        if (row.highlighted == 0xFFFFFFFF)
            h.Frame()->CloseMenus();
        else
            h.Frame()->Highlight(row.highlighted);
        EXPECT_EQ(h.Frame()->m_paneTexts[0], row.pane);
    }
}

TEST(MainFrame, LockIndicatorsShowTheKeyboardStateAndStayBlankWhenUnknown)
{
    CAppHarness h;
    ASSERT_TRUE(h.Start());
    const struct
    {
        const char* name;
        // A key absent from the map has an unknown state, which is not the same input as false,
        // though both must leave the pane blank.
        std::map<ELockKey, bool> locks;
        const char *cap, *num, *scrl;
    } rows[] = {
        {"unknown", {}, "", "", ""},
        {"caps on", {{ELockKey::kCaps, true}, {ELockKey::kNum, false}, {ELockKey::kScroll, false}}, "CAP", "", ""},
        {"all on", {{ELockKey::kCaps, true}, {ELockKey::kNum, true}, {ELockKey::kScroll, true}}, "CAP", "NUM", "SCRL"},
        {"caps off again",
         {{ELockKey::kCaps, false}, {ELockKey::kNum, true}, {ELockKey::kScroll, true}},
         "",
         "NUM",
         "SCRL"},
        {"unknown again", {}, "", "", ""},
    };
    // The order matters: "caps off again" follows "all on", so CAP has to be erased while NUM and
    // SCRL stay, and the last row has to erase those two.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        h.backend.m_locks = row.locks;
        // Assigning the map notifies nobody; the panes are expected to catch up in the idle pass,
        // so it has to run before they are read.
        h.Frame()->Idle();
        EXPECT_EQ(h.Frame()->m_paneTexts[1], row.cap);
        EXPECT_EQ(h.Frame()->m_paneTexts[2], row.num);
        EXPECT_EQ(h.Frame()->m_paneTexts[3], row.scrl);
    }
}

TEST(MainFrame, StatusBarCommandHidesAndShowsTheBarWithItsCheckMark)
{
    CAppHarness h;
    ASSERT_TRUE(h.Start());
    CFakeFramePeer* frame = h.Frame();
    // Each pass checks the state left by the one before and then toggles it for the next. The
    // first true is therefore the start-up state, and the others are results of the command in
    // both directions.
    for (bool visible : {true, false, true, false}) {
        SCOPED_TRACE(visible);
        EXPECT_EQ(frame->m_statusVisible, visible);
        // The check mark is an optional value, so comparing with a filled optional also fails if
        // the item reports no check state at all.
        EXPECT_EQ(frame->Query(ID_VIEW_STATUS_BAR).m_checked, std::optional<bool>(visible));
        frame->Command(ID_VIEW_STATUS_BAR);
    }
}

TEST(MainFrame, AboutBoxRunsTemplate100OverTheMainWindow)
{
    CAppHarness h;
    ASSERT_TRUE(h.Start());
    h.Frame()->Command(ID_APP_ABOUT);
    // Shows that the box ran exactly once, and guards the access to element 0 below.
    ASSERT_EQ(h.backend.m_dialogs.m_calls.size(), 1u);
    const CDialogCall& call = h.backend.m_dialogs.m_calls[0];
    EXPECT_EQ(call.kind, CDialogCall::EKind::kDialog);
    EXPECT_EQ(call.m_dialogId, IDD_ABOUTBOX);
    EXPECT_EQ(call.m_caption, "About tallisk");
    EXPECT_TRUE(call.m_hadOwner);
}

TEST(MainFrame, CreationFailuresEndTheStartWithFailedToCreateEmptyDocument)
{
    const struct
    {
        const char* name;
        std::function<void(CFakeBackend&)> fail;
        // The last row breaks the resources instead of the backend: its fail function does
        // nothing, and Start gets the string table without the NUM indicator's string.
        bool missingIndicatorString;
    } rows[] = {
        {"no window", [](CFakeBackend& b) { b.m_failCreateFrame = true; }, false},
        {"no view", [](CFakeBackend& b) { b.m_failCreateEdit = true; }, false},
        {"no status bar", [](CFakeBackend& b) { b.m_failCreateStatusBar = true; }, false},
        {"no panes", [](CFakeBackend& b) { b.m_failSetPanes = true; }, false},
        {"an indicator without its string", [](CFakeBackend&) {}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CAppHarness h;
        // Has to come before Start, which is where the windows and panes are created.
        row.fail(h.backend);
        EXPECT_FALSE(
            h.Start({"tallisk"}, row.missingIndicatorString ? ResourcesWithoutIndicatorStrings() : TalliskResources()));
        // However far creation got, the user sees one message and not a second one for the step
        // that failed.
        ASSERT_EQ(h.backend.m_dialogs.m_calls.size(), 1u);
        const CDialogCall& box = h.backend.m_dialogs.m_calls[0];
        EXPECT_EQ(box.m_text, "Failed to create empty document.");
        EXPECT_EQ(box.m_caption, "tallisk");
        EXPECT_EQ(box.m_icon, EMsgBoxIcon::kWarning);
        // The application must not keep a pointer to a main window that is gone.
        EXPECT_EQ(h.app->m_pMainWnd, nullptr);
        // Stop is called after the failed start as well and has to return 0.
        EXPECT_EQ(h.Stop(), 0);
        EXPECT_TRUE(h.backend.m_frames.empty()); // every window gone
    }
}

} // namespace
