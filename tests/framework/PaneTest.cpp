// The side panes of the main frame: made on first show, toggled by their
// command, checked while they show, hidden by their close button.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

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
        EXPECT_EQ(frame->Query(id).m_checked, false);

        frame->Command(id);
        CFakePanePeer* pane = frame->Pane(id);
        ASSERT_NE(pane, nullptr);
        EXPECT_TRUE(pane->m_shown);
        EXPECT_EQ(frame->Query(id).m_checked, true);

        frame->Command(id);
        EXPECT_FALSE(pane->m_shown);
        EXPECT_EQ(frame->Query(id).m_checked, false);

        frame->Command(id);
        EXPECT_EQ(frame->Pane(id), pane) << "made once";
        pane->CloseButton();
        EXPECT_EQ(frame->Query(id).m_checked, false);
        frame->Command(id);
        EXPECT_TRUE(pane->m_shown) << "after the close button the command shows it again";
    }
}

} // namespace

namespace
{
// Whether each side pane shows is kept in the settings file: the next start
// shows the panes that showed when the last one ended, however they were
// hidden or shown.
TEST(Panes, TheNextStartShowsThePanesThatShowed)
{
    const struct
    {
        const char* name;
        std::vector<UINT> commands; // run in the first start
        bool closeReport;           // then the report's close button
        bool report, roll;          // shown at the next start
    } rows[] = {
        {"none shown", {}, false, false, false},
        {"the report", {ID_VIEW_CONVERSION_REPORT}, false, true, false},
        {"the roll", {ID_VIEW_PIANO_ROLL}, false, false, true},
        {"both", {ID_VIEW_CONVERSION_REPORT, ID_VIEW_PIANO_ROLL}, false, true, true},
        {"shown and hidden again", {ID_VIEW_PIANO_ROLL, ID_VIEW_PIANO_ROLL}, false, false, false},
        {"closed by its button", {ID_VIEW_CONVERSION_REPORT}, true, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::path settings;
        {
            CAppHarness first;
            ASSERT_TRUE(first.Start());
            for (const UINT id : row.commands)
                first.Frame()->Command(id);
            if (row.closeReport)
                first.Frame()->Pane(ID_VIEW_CONVERSION_REPORT)->CloseButton();
            first.Stop();
            settings = first.configHome;
            CAppHarness next;
            std::filesystem::copy(settings, next.configHome, std::filesystem::copy_options::recursive);
            ASSERT_TRUE(next.Start());
            const auto shown = [&](UINT id) {
                const CFakePanePeer* pane = next.Frame()->Pane(id);
                return pane != nullptr && pane->m_shown && next.Frame()->Query(id).m_checked == true;
            };
            EXPECT_EQ(shown(ID_VIEW_CONVERSION_REPORT), row.report);
            EXPECT_EQ(shown(ID_VIEW_PIANO_ROLL), row.roll);
        }
    }
}
} // namespace
