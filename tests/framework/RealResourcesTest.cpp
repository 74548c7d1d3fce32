// The program's own resource tables on the core: the frame starts with them,
// and every menu item and key of them reaches a command of the route.
#include <gtest/gtest.h>

#include <set>

#include "res/TalliskResources.h"
#include "tests/framework/AppHarness.h"

namespace
{

TEST(RealResources, StartTheMainWindowAndBindEveryItemAndKeyToARoutedCommand)
{
    CAppHarness h;
    ASSERT_TRUE(h.Start({"tallisk"}, TalliskResources()));
    CFakeFramePeer* frame = h.Frame();
    EXPECT_EQ(frame->m_caption, "Untitled - tallisk");
    EXPECT_EQ(frame->m_paneTexts, (std::vector<std::string>{"Ready", "", "", ""}));
    ASSERT_NE(frame->m_menu, nullptr);
    ASSERT_NE(frame->m_accel, nullptr);

    // With text selected and text on the clipboard, every command of the
    // menu and keys is enabled, except the panes', which never are.
    h.Edit()->Type("some text");
    h.Edit()->Select(0, 4);
    h.backend.m_clipboardHasText = true;
    std::set<UINT> commands;
    for (const CMenuRes& entry : frame->m_menu->m_entries)
        if (entry.m_kind == EMenuKind::kItem)
            commands.insert(entry.m_command);
    for (const CAccelRes& entry : frame->m_accel->m_entries)
        commands.insert(entry.m_command);
    for (UINT id : commands) {
        SCOPED_TRACE(id);
        EXPECT_EQ(frame->Query(id).m_enabled, id != ID_NEXT_PANE && id != ID_PREV_PANE);
    }

    h.Frame()->Highlight(ID_FILE_SAVE);
    EXPECT_EQ(frame->m_paneTexts[0], "Save the active document");
    h.Frame()->Highlight(ID_FILE_IMPORT_MIDI);
    EXPECT_EQ(frame->m_paneTexts[0], "");
    h.Frame()->Command(ID_APP_ABOUT);
    ASSERT_EQ(h.backend.m_dialogs.m_calls.size(), 1u);
    EXPECT_EQ(h.backend.m_dialogs.m_calls[0].m_caption, "About tallisk");
}

} // namespace
