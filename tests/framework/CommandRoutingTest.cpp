// The route of a command through frame, view, document and application, and
// what a disabled command does. Each handler appends its letter; the low
// bits of the command id say which targets take the command (1 view,
// 2 document, 4 frame, 8 application), the others pass it on.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/DocTemplate.h"
#include "framework/core/Document.h"
#include "framework/core/EditView.h"
#include "framework/core/FrameWnd.h"
#include "framework/core/WinApp.h"
#include "res/TalliskResources.h"
#include "tests/framework/FakeBackend.h"

namespace
{

// Sixteen ids, 1000 to 1015, so that id minus kFirst runs through every combination of the four
// target bits.
constexpr UINT kFirst = 1000;
constexpr UINT kLast = 1015;
constexpr UINT kDisabled = 1100; // handled by the document, disabled by the view
std::string g_route;

// The letter is added before the bit is tested, so a target that passes the command on still shows
// in the route. For id 1006 the difference is 6: the view's bit 1 gives false, the document's bit
// 2 gives true.
bool Take(char letter, UINT id, UINT bit)
{
    g_route += letter;
    return ((id - kFirst) & bit) != 0;
}

class CRouteDoc : public CDocument
{
public:
    bool OnAny(UINT id) { return Take('D', id, 2); }
    void OnDisabled() { g_route += "ran"; }

protected:
    const CMessageMap* GetMessageMap() const override
    {
        static constexpr CMsgMapEntry kEntries[] = {
            OnCommandRange<&CRouteDoc::OnAny>(kFirst, kLast),
            OnCommand<&CRouteDoc::OnDisabled>(kDisabled),
        };
        // The base is named explicitly: an unqualified call would be virtual and re-enter this
        // function while its static is still being initialised.
        static const CMessageMap map{CDocument::GetMessageMap(), kEntries};
        return &map;
    }
};

class CRouteView : public CEditView
{
public:
    bool OnAny(UINT id) { return Take('V', id, 1); }
    // The view has only this update entry for kDisabled and no command entry, so the document's
    // handler is the one that must be held back.
    void OnUpdateDisabled(CCmdUI& ui) { ui.Enable(false); }

protected:
    const CMessageMap* GetMessageMap() const override
    {
        static constexpr CMsgMapEntry kEntries[] = {
            OnCommandRange<&CRouteView::OnAny>(kFirst, kLast),
            OnUpdateCommand<&CRouteView::OnUpdateDisabled>(kDisabled),
        };
        static const CMessageMap map{CEditView::GetMessageMap(), kEntries};
        return &map;
    }
};

class CRouteFrame : public CFrameWnd
{
public:
    bool OnAny(UINT id) { return Take('F', id, 4); }

protected:
    const CMessageMap* GetMessageMap() const override
    {
        static constexpr CMsgMapEntry kEntries[] = {OnCommandRange<&CRouteFrame::OnAny>(kFirst, kLast)};
        static const CMessageMap map{CFrameWnd::GetMessageMap(), kEntries};
        return &map;
    }
};

class CRouteApp : public CWinApp
{
public:
    bool OnAny(UINT id) { return Take('A', id, 8); }

protected:
    const CMessageMap* GetMessageMap() const override
    {
        static constexpr CMsgMapEntry kEntries[] = {OnCommandRange<&CRouteApp::OnAny>(kFirst, kLast)};
        static const CMessageMap map{CWinApp::GetMessageMap(), kEntries};
        return &map;
    }
};

constexpr auto kDocClass = MakeRuntimeClass<CRouteDoc, CDocument>("CRouteDoc");
constexpr auto kFrameClass = MakeRuntimeClass<CRouteFrame, CFrameWnd>("CRouteFrame");
constexpr auto kViewClass = MakeRuntimeClass<CRouteView, CView>("CRouteView");

class CommandRouting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // OnFileNew needs the template, which in turn is added to an attached application. g_route
        // is a global that outlives each test, so it is emptied last.
        app.Attach(backend, TalliskResources(), {"tallisk"});
        app.AddDocTemplate(std::make_unique<CSingleDocTemplate>(128, kDocClass, kFrameClass, kViewClass));
        app.OnFileNew();
        ASSERT_TRUE(backend.HasFrame());
        g_route.clear();
    }
    void TearDown() override { app.Detach(); }

    // Members are destroyed in reverse order, so the backend outlives the application attached to
    // it.
    CFakeBackend backend;
    CRouteApp app;
};

// A letter proves that a target was asked, not that it took the command: offsets 0 and 8 both give
// VDFA. Offset 6 is 2 + 4, and the route ends at D although the frame would take it too.
TEST_F(CommandRouting, GoesViewDocumentFrameApplicationAndStopsAtTheFirstTaker)
{
    const struct
    {
        const char* name;
        UINT id;
        const char* route;
    } rows[] = {
        {"nobody takes it", kFirst + 0, "VDFA"},          {"the view takes it", kFirst + 1, "V"},
        {"the document takes it", kFirst + 2, "VD"},      {"the frame takes it", kFirst + 4, "VDF"},
        {"the application takes it", kFirst + 8, "VDFA"}, {"document and frame could", kFirst + 6, "VD"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        g_route.clear();
        backend.Frame()->Command(row.id);
        EXPECT_EQ(g_route, row.route);
    }
}

// kFirst would be taken by no target, yet it counts as enabled: the query cannot know the
// handlers' answer without running them.
TEST_F(CommandRouting, StateQueriesRunNoHandler)
{
    EXPECT_TRUE(backend.Frame()->Query(kFirst).m_enabled);
    EXPECT_EQ(g_route, "");
}

// 1100 lies outside the OnAny range, so a route other than empty could only come from OnDisabled.
// 4242 has no entry in the maps above and is reported disabled as well.
TEST_F(CommandRouting, DisabledAndUnknownCommandsDoNotRun)
{
    EXPECT_FALSE(backend.Frame()->Query(kDisabled).m_enabled);
    backend.Frame()->Command(kDisabled);
    EXPECT_EQ(g_route, "");

    EXPECT_FALSE(backend.Frame()->Query(4242).m_enabled);
    backend.Frame()->Command(4242);
    EXPECT_EQ(g_route, "");
}

} // namespace
