// The live check on the fake backend: results come back through posted
// tasks, only the newest text's result counts, and the status bar hears of
// it only after a user's edit.
#include <gtest/gtest.h>

#include "document/LiveCheck.h"
#include "res/Resource.h"
#include "tests/framework/AppHarness.h"

namespace
{

constexpr const char* kGood = "const char Track0[]={\r\n 0x40,0x41 };\r\nconst int TrackLength0[]={2};\r\n";

TEST(LiveCheck, SummaryReadsLikeCheck)
{
    const struct
    {
        const char* text;
        const char* summary;
    } cases[] = {
        {"", "No arrays"},
        {kGood, "1 array, it agrees"},
        {"const char Track0[]={1};const int TrackLength0[]={1};const char Track1[]={2};const int "
         "TrackLength1[]={1};",
         "2 arrays, all agree"},
        {"const char Track0[]={1,2};const int TrackLength0[]={1};", "1 problem"},
        {"const char Track0[]={1,2};const int TrackLength0[]={1};const char Track1[]={", "4 problems"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CLiveCheck::Summary(CLiveCheck::Check(c.text)), c.summary);
    }
}

TEST(LiveCheck, OnlyTheNewestTextsResultIsDelivered)
{
    CFakeBackend backend;
    std::vector<std::uint64_t> delivered;
    {
        CLiveCheck check(backend, [&](const CLiveCheck::CResult& r) { delivered.push_back(r.m_problems); });
        check.Request("const char Track0[]={1,2};const int TrackLength0[]={1};");
        check.Request(kGood);
        EXPECT_TRUE(check.IsPending());
        while (check.IsPending())
            ASSERT_GT(backend.RunPostedTasks(true), 0) << "no result came back";
        EXPECT_EQ(delivered, std::vector<std::uint64_t>{0});

        // A result still in the queue when the check goes is dropped.
        check.Request("const char Track0[]={1,2};");
    }
    backend.RunPostedTasks(false);
    EXPECT_EQ(delivered.size(), 1u);
}

TEST(LiveCheck, TheViewMarksProblemLinesAndTellsTheStatusBarAfterAnEdit)
{
    CAppHarness h;
    ASSERT_TRUE(h.Start());
    CTalliskView* view = h.Doc() != nullptr ? dynamic_cast<CTalliskView*>(h.Doc()->GetFirstView()) : nullptr;
    ASSERT_NE(view, nullptr);
    auto settle = [&]() {
        while (view->GetLiveCheck() != nullptr && view->GetLiveCheck()->IsPending())
            ASSERT_GT(h.backend.RunPostedTasks(true), 0);
    };
    EXPECT_TRUE(h.Edit()->m_options.m_cSyntax);
    EXPECT_TRUE(h.Edit()->m_options.m_lineNumbers);

    // A program replacement marks lines but leaves "Ready" alone.
    view->SetWindowText("const char Track0[]={1,2};\r\nconst int TrackLength0[]={3};\r\n");
    settle();
    ASSERT_EQ(h.Edit()->m_marks.size(), 1u);
    EXPECT_EQ(h.Edit()->m_marks[0].m_line, 2u);
    EXPECT_EQ(h.Frame()->m_paneTexts[0], "Ready");

    // The user's edit: marks and the outcome in the message pane.
    h.Edit()->Select(0, 0);
    h.Edit()->Type(" ");
    settle();
    EXPECT_EQ(h.Edit()->m_marks.size(), 1u);
    EXPECT_EQ(h.Frame()->m_paneTexts[0], "1 problem");
    EXPECT_TRUE(h.Doc()->IsModified());
}

} // namespace
