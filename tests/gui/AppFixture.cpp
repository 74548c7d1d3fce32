/*
 * Runs the application inside the test process and plays its user: dialog requests are recorded
 * and answered from a queue, and commands, keys and text go to the live window. The constructor
 * makes a temporary folder and installs the scripted dialogs, Start attaches theApp to the backend
 * and runs InitInstance, and Stop or the destructor detaches it. The accessors look their object
 * up afresh at each call, so they follow a Stop and new Start, and give null or an empty string
 * when a link is missing.
 */
#include "tests/gui/AppFixture.h"

#include <QApplication>
#include <QMenuBar>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/TalliskApp.h"
#include "frame/qt/PianoRollPane.h"
#include "framework/core/DocTemplate.h"
#include "framework/core/Document.h"
#include "framework/core/EditView.h"
#include "framework/core/FrameWnd.h"
#include "framework/qt/FrameWindow.h"
#include "framework/qt/MenuBuilder.h"
#include "framework/qt/ScintillaEdit.h"
#include "res/TalliskResources.h"
#include "tests/support/TestFiles.h"

EMsgBoxResult CScriptedDialogs::MessageBox(CFramePeer*, std::string_view caption, std::string_view text,
                                           EMsgBoxButtons buttons, EMsgBoxIcon icon)
{
    CShownDialog dialog{CShownDialog::EKind::kMessage, std::string(caption), std::string(text), buttons, icon, {}, 0};
    // Recorded before the answer is looked up, so a dialog without an answer is listed too.
    shown.push_back(dialog);
    // An answer of the other kind counts as none and stays at the front, which keeps AllAnswered
    // false.
    if (m_answers.empty() || !std::holds_alternative<EMsgBoxResult>(m_answers.front())) {
        ADD_FAILURE() << "unexpected message box: " << text;
        return EMsgBoxResult::kCancel;
    }
    const EMsgBoxResult answer = std::get<EMsgBoxResult>(m_answers.front());
    m_answers.pop_front();
    return answer;
}

std::optional<std::string> CScriptedDialogs::FileDialog(CFramePeer*, const CFileDialogRequest& request)
{
    shown.push_back(
        {CShownDialog::EKind::kFile, request.m_title, {}, EMsgBoxButtons::kOk, EMsgBoxIcon::kNone, request, 0});
    // An empty queue is a failure, while a queued nullopt is a scripted Cancel and is returned
    // below without one.
    if (m_answers.empty() || !std::holds_alternative<std::optional<std::string>>(m_answers.front())) {
        ADD_FAILURE() << "unexpected file dialog: " << request.m_title;
        return std::nullopt;
    }
    auto answer = std::get<std::optional<std::string>>(m_answers.front());
    m_answers.pop_front();
    return answer;
}

UINT CScriptedDialogs::RunDialog(CFramePeer* owner, const CDialogRes& dialog, const CResourceSet& resources)
{
    // Recorded before the real service runs the dialog, so a test can already see the entry while
    // the box is open.
    shown.push_back({CShownDialog::EKind::kTemplate,
                     std::string(dialog.m_caption),
                     {},
                     EMsgBoxButtons::kOk,
                     EMsgBoxIcon::kNone,
                     {},
                     dialog.m_id});
    return m_real.RunDialog(owner, dialog, resources);
}

AppTest::AppTest()
{
    std::string pattern = std::filesystem::temp_directory_path().string() + "/tallisk-gui-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    // mkdtemp has replaced the X's in the buffer itself, so pattern now holds the folder's real
    // name.
    m_dir = pattern;
    ::setenv("XDG_CONFIG_HOME", (m_dir + "/config").c_str(), 1);
    m_backend.SetDialogService(&m_dialogs);
    RegisterPianoRollPane(m_backend);
}

AppTest::~AppTest()
{
    // Detaching here comes before m_backend is destroyed, since members go after this body and
    // theApp was attached to it.
    if (m_attached)
        theApp.Detach();
    // With an error code remove_all reports a failure instead of throwing, which must not happen
    // in a destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

bool AppTest::Start(std::vector<std::string> args)
{
    std::vector<std::string> all;
    all.reserve(args.size() + 1);
    all.emplace_back("tallisk");
    for (std::string& arg : args)
        all.push_back(std::move(arg));
    theApp.Attach(m_backend, TalliskResources(), std::move(all));
    // Set before InitInstance, so that a failed start is detached as well.
    m_attached = true;
    const bool started = theApp.InitInstance();
    if (started && Window() != nullptr) {
        Window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(Window()));
    }
    return started;
}

void AppTest::Stop()
{
    if (m_attached)
        theApp.Detach();
    m_attached = false;
    m_backend.ClearQuit();
}

int AppTest::Finish()
{
    return theApp.ExitInstance();
}

CFrameWnd* AppTest::Frame() const
{
    return theApp.m_pMainWnd;
}

CFrameWindow* AppTest::Window() const
{
    return Frame() != nullptr ? WindowOf(Frame()->GetPeer()) : nullptr;
}

CDocument* AppTest::Doc() const
{
    return theApp.GetDocTemplate() != nullptr ? theApp.GetDocTemplate()->GetOpenDocument() : nullptr;
}

CEditView* AppTest::View() const
{
    return Doc() != nullptr ? dynamic_cast<CEditView*>(Doc()->GetFirstView()) : nullptr;
}

CScintillaEdit* AppTest::Edit() const
{
    return View() != nullptr ? EditOf(View()->GetEditCtrl()) : nullptr;
}

std::string AppTest::Caption() const
{
    return Window() != nullptr ? Window()->windowTitle().toStdString() : std::string();
}

std::string AppTest::Text() const
{
    return Edit() != nullptr ? Edit()->GetBytes() : std::string();
}

std::string AppTest::PaneText(int pane) const
{
    return Window() != nullptr ? Window()->PaneText(pane).toStdString() : std::string();
}

std::pair<QMenu*, QAction*> AppTest::Find(UINT command) const
{
    if (Window() == nullptr)
        return {};
    // Looks at the direct items of each top-level menu, not into submenus, and the first match
    // wins.
    for (QAction* title : Window()->menuBar()->actions())
        if (QMenu* menu = title->menu())
            for (QAction* action : menu->actions())
                if (CommandOf(action) == command)
                    return {menu, action};
    return {};
}

QAction* AppTest::Action(UINT command) const
{
    return Find(command).second;
}

QMenu* AppTest::MenuOf(UINT command) const
{
    return Find(command).first;
}

AppTest::CItemState AppTest::ItemState(UINT command)
{
    QMenu* menu = MenuOf(command);
    if (menu == nullptr)
        return {};
    menu->popup(Window()->mapToGlobal(QPoint(0, 0)));
    const QAction* action = Action(command);
    // Copied while the menu is open, because opening it is what brings the item up to date.
    const CItemState state{action->isEnabled(), action->isChecked()};
    menu->hide();
    return state;
}

bool AppTest::IsEnabled(UINT command)
{
    return ItemState(command).m_enabled;
}

bool AppTest::IsChecked(UINT command)
{
    return ItemState(command).m_checked;
}

bool AppTest::Choose(UINT command)
{
    // A command without an item reads as disabled, so Action below cannot be null. The menu is
    // closed again before the item is triggered.
    if (!IsEnabled(command))
        return false;
    Action(command)->trigger();
    return true;
}

void AppTest::Key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(Edit(), key, modifiers);
}

void AppTest::Type(const std::string& latin1)
{
    for (char c : latin1) {
        // Going through unsigned char keeps bytes above 0x7F in the Latin-1 range: 0xE9 becomes
        // U+00E9.
        const QString text(QChar(static_cast<unsigned char>(c)));
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(Edit(), &press);
    }
}

std::string AppTest::WriteFile(const std::string& name, const std::string& bytes) const
{
    const std::string path = Path(name);
    WriteFileBytes(path, bytes);
    return path;
}

std::string AppTest::ReadFile(const std::string& path)
{
    return ReadFileBytes(path);
}

std::string ConvertWithTool(const std::string& midiPath)
{
    return ProgramOutput(TALLISK_CONVERT, midiPath);
}
