#pragma once
// Drives the whole program offscreen: the real application object, frame,
// document and view on the Qt backend, with every dialog answered from a
// script through the framework's dialog interface.
#include <QAction>
#include <QMenu>
#include <QString>

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "framework/core/Backend.h"
#include "framework/qt/QtBackend.h"

class CDocument;
class CEditView;
class CFrameWnd;
class CFrameWindow;
class CScintillaEdit;

// One dialog the program showed.
struct CShownDialog
{
    enum class EKind { kMessage, kFile, kTemplate } kind;
    std::string m_caption;
    std::string m_text;
    EMsgBoxButtons m_buttons = EMsgBoxButtons::kOk;
    EMsgBoxIcon m_icon = EMsgBoxIcon::kNone;
    CFileDialogRequest m_request;
    UINT m_templateId = 0;
};

// Answers message boxes and file dialogs in the order given; a dialog without
// an answer fails the test and is cancelled. Dialog templates run for real
// (the test closes them) unless a template answer is queued.
class CScriptedDialogs : public CDialogService
{
public:
    explicit CScriptedDialogs(CDialogService& real) : m_real(real) {}

    void Answer(EMsgBoxResult result) { m_answers.emplace_back(result); }
    void AnswerFile(std::optional<std::string> path) { m_answers.emplace_back(std::move(path)); }
    bool AllAnswered() const { return m_answers.empty(); }
    void Clear()
    {
        m_answers.clear();
        shown.clear();
    }

    std::vector<CShownDialog> shown;

    EMsgBoxResult MessageBox(CFramePeer* owner, std::string_view caption, std::string_view text, EMsgBoxButtons buttons,
                             EMsgBoxIcon icon) override;
    std::optional<std::string> FileDialog(CFramePeer* owner, const CFileDialogRequest& request) override;
    UINT RunDialog(CFramePeer* owner, const CDialogRes& dialog, const CResourceSet& resources) override;
    // Forms run for real; the test plays the user in them.
    bool RunForm(CFramePeer* owner, CFormRequest& request) override { return m_real.RunForm(owner, request); }

private:
    using CAnswer = std::variant<EMsgBoxResult, std::optional<std::string>>;
    CDialogService& m_real;
    std::deque<CAnswer> m_answers;
};

class AppTest : public ::testing::Test
{
public:
    AppTest();
    ~AppTest() override;

    // Starts the program with these command-line arguments (after the
    // program's name). Returns InitInstance's result.
    bool Start(std::vector<std::string> args = {});
    // Runs the framework's exit step, as the end of the message loop does.
    int Finish();
    // Destroys the program's windows and documents, so that Start can run
    // again in the same test.
    void Stop();

    CFrameWnd* Frame() const;
    CFrameWindow* Window() const;
    CDocument* Doc() const;
    CEditView* View() const;
    CScintillaEdit* Edit() const;
    std::string Caption() const;
    std::string Text() const;
    std::string PaneText(int pane) const;

    // The menu item of a command, and the menu that holds it.
    QAction* Action(UINT command) const;
    QMenu* MenuOf(UINT command) const;
    // Opens the item's menu (which updates the items' states), reads whether
    // the item is enabled, closes the menu and, if enabled, chooses the item.
    bool Choose(UINT command);
    // The item's state as its menu shows it when opened.
    bool IsEnabled(UINT command);
    bool IsChecked(UINT command);
    // A key press and release in the text view.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Typed text, one key event per character.
    void Type(const std::string& latin1);

    // A file in the test's folder with these bytes; returns its path.
    std::string WriteFile(const std::string& name, const std::string& bytes) const;
    static std::string ReadFile(const std::string& path);
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    const std::string& Dir() const { return m_dir; }

    CQtBackend m_backend;
    CScriptedDialogs m_dialogs{m_backend.RealDialogs()};

private:
    struct CItemState
    {
        bool m_enabled = false;
        bool m_checked = false;
    };
    // The item's state while its menu is open.
    CItemState ItemState(UINT command);
    // The menu that holds the command's item, and the item.
    std::pair<QMenu*, QAction*> Find(UINT command) const;

    std::string m_dir;
    bool m_attached = false;
};

// The bytes of a file that tallisk-convert writes for a MIDI file.
std::string ConvertWithTool(const std::string& midiPath);
