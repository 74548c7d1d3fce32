// The side panes of the main frame: made on first show, toggled by their
// command, checked while they show, hidden by their close button.
#include <gtest/gtest.h>

#include "res/Resource.h"
#include "tests/framework/AppHarness.h"

namespace
{

TEST(Panes, CommandShowsAndHidesThePaneAndTheCloseButtonUnchecksIt)
{
    for (const UINT id : {ID_VIEW_CONVERSION_REPORT, ID_VIEW_PIANO_ROLL}) {
        SCOPED_TRACE(id);
        CAppHarness h;
        ASSERT_TRUE(h.Start());
        CFakeFramePeer* frame = h.Frame();
        EXPECT_EQ(frame->Pane(id), nullptr) << "no window before the first show";
        EXPECT_EQ(frame->Query(id).checked, false);

        frame->Command(id);
        CFakePanePeer* pane = frame->Pane(id);
        ASSERT_NE(pane, nullptr);
        EXPECT_TRUE(pane->m_shown);
        EXPECT_EQ(frame->Query(id).checked, true);

        frame->Command(id);
        EXPECT_FALSE(pane->m_shown);
        EXPECT_EQ(frame->Query(id).checked, false);

        frame->Command(id);
        EXPECT_EQ(frame->Pane(id), pane) << "made once";
        pane->CloseButton();
        EXPECT_EQ(frame->Query(id).checked, false);
        frame->Command(id);
        EXPECT_TRUE(pane->m_shown) << "after the close button the command shows it again";
    }
}

} // namespace
