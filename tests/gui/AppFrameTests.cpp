// The main frame end to end: every menu item and accelerator reaching its
// command, the Edit items' states, the status bar's message pane and
// indicators, View > Status Bar, and the About box.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <variant>

#include "framework/core/Document.h"
#include "framework/core/EditView.h"
#include "framework/core/Ids.h"
#include "framework/qt/DialogBuilder.h"
#include "framework/qt/FrameWindow.h"
#include "framework/qt/ScintillaEdit.h"
#include "res/Resource.h"
#include "res/TalliskResources.h"
#include "tests/gui/AppFixture.h"

namespace
{

// Gives the tests a known text, selection, undo step and clipboard. PrepareText can be called
// again within one run of the program, so that each row of a table starts from the same state
// whatever the row before it did.
class AppFrame : public AppTest
{
protected:
    // "hello world!" with "!" typed (so there is something to undo), "hello"
    // selected and "XY" on the clipboard.
    void PrepareText()
    {
        // Setting the text leaves nothing to undo, so the typed "!" is the single undo step and
        // Undo must give back "hello world".
        View()->SetWindowText("hello world");
        // The "!" goes in at the caret, so the caret has to be moved behind the last letter first.
        Edit()->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        Type("!");
        // Selects from position 0 up to, but not including, 5, which is "hello". Cut therefore
        // leaves " world!" and Paste gives "XY world!".
        Edit()->SendScintilla(QsciScintillaBase::SCI_SETSEL, 0UL, 5L);
        QGuiApplication::clipboard()->setText(QStringLiteral("XY"));
    }
};

// Its own type, so that the variant in the table below can tell a key press from a command number.
struct CKey
{
    Qt::Key m_key;
    Qt::KeyboardModifiers m_modifiers;
};

TEST_F(AppFrame, EveryMenuItemAndAcceleratorReachesItsCommand)
{
    // Each row names one way to reach a command and what must be seen afterwards. Rows whose
    // dialogs are cancelled expect the text unchanged, and a row that asks two things, such as
    // Import Midi, lists its answers in the order the dialogs come up.
    const struct
    {
        const char* name;
        std::variant<UINT, CKey> how;     // a menu item's command, or keys in the view
        std::vector<std::string> answers; // file dialogs; "" for Cancel; "No" answers a save question
        std::string text;                 // the view's text afterwards
        std::string clipboard;
        // A message box is known by its caption and a file dialog by its title, so "tallisk"
        // stands for the save question and "Open" or "Save As" for a file dialog.
        std::string dialogTitle; // of the first dialog shown; "-" for none
    } cases[] = {
        {"menu Import Midi", ID_FILE_IMPORT_MIDI, {"No", ""}, "hello world!", "XY", "tallisk"},
        {"menu Save, untitled", ID_FILE_SAVE, {""}, "hello world!", "XY", "Save As"},
        {"menu Save As", ID_FILE_SAVE_AS, {""}, "hello world!", "XY", "Save As"},
        {"menu Undo", ID_EDIT_UNDO, {}, "hello world", "XY", "-"},
        {"menu Cut", ID_EDIT_CUT, {}, " world!", "hello", "-"},
        {"menu Copy", ID_EDIT_COPY, {}, "hello world!", "hello", "-"},
        {"menu Paste", ID_EDIT_PASTE, {}, "XY world!", "XY", "-"},
        {"Ctrl+N", CKey{Qt::Key_N, Qt::ControlModifier}, {"No"}, "", "XY", "tallisk"},
        {"Ctrl+O", CKey{Qt::Key_O, Qt::ControlModifier}, {""}, "hello world!", "XY", "Open"},
        {"Ctrl+S", CKey{Qt::Key_S, Qt::ControlModifier}, {""}, "hello world!", "XY", "Save As"},
        {"Ctrl+Z", CKey{Qt::Key_Z, Qt::ControlModifier}, {}, "hello world", "XY", "-"},
        {"Ctrl+X", CKey{Qt::Key_X, Qt::ControlModifier}, {}, " world!", "hello", "-"},
        {"Ctrl+C", CKey{Qt::Key_C, Qt::ControlModifier}, {}, "hello world!", "hello", "-"},
        {"Ctrl+V", CKey{Qt::Key_V, Qt::ControlModifier}, {}, "XY world!", "XY", "-"},
        {"Alt+Backspace", CKey{Qt::Key_Backspace, Qt::AltModifier}, {}, "hello world", "XY", "-"},
        {"Shift+Delete", CKey{Qt::Key_Delete, Qt::ShiftModifier}, {}, " world!", "hello", "-"},
        {"Ctrl+Insert", CKey{Qt::Key_Insert, Qt::ControlModifier}, {}, "hello world!", "hello", "-"},
        {"Shift+Insert", CKey{Qt::Key_Insert, Qt::ShiftModifier}, {}, "XY world!", "XY", "-"},
        {"F6 does nothing", CKey{Qt::Key_F6, Qt::NoModifier}, {}, "hello world!", "XY", "-"},
        {"Shift+F6 does nothing", CKey{Qt::Key_F6, Qt::ShiftModifier}, {}, "hello world!", "XY", "-"},
    };
    // One run serves the whole table. Every Save row cancels its file dialog, so the document
    // stays untitled and the next Save asks for a name again.
    ASSERT_TRUE(Start());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrepareText();
        // Clearing after PrepareText drops what earlier rows left behind, both recorded dialogs
        // and answers that were not used.
        m_dialogs.Clear();
        for (const std::string& answer : c.answers) {
            // The word "No" queues a message box answer and anything else a file answer, with an
            // empty string turned into nullopt for Cancel. The kinds must match the dialogs, or
            // the fixture reports an unexpected one.
            if (answer == "No")
                m_dialogs.Answer(EMsgBoxResult::kNo);
            else
                m_dialogs.AnswerFile(answer.empty() ? std::nullopt : std::optional<std::string>(answer));
        }
        if (const UINT* command = std::get_if<UINT>(&c.how))
            EXPECT_TRUE(Choose(*command));
        else
            Key(std::get<CKey>(c.how).m_key, std::get<CKey>(c.how).m_modifiers);

        // No waiting is needed here, as Choose and Key deliver their events directly and the
        // scripted dialogs answer at once.
        EXPECT_EQ(Text(), c.text);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.clipboard);
        // Catches a dialog that should have appeared but did not. One too many is reported by the
        // fixture itself.
        EXPECT_TRUE(m_dialogs.AllAnswered());
        if (c.dialogTitle == "-") {
            EXPECT_TRUE(m_dialogs.shown.empty());
        } else {
            // Has to stop the test, since front() on an empty vector is undefined.
            ASSERT_FALSE(m_dialogs.shown.empty());
            const CShownDialog& first = m_dialogs.shown.front();
            EXPECT_EQ(first.kind == CShownDialog::EKind::kFile ? first.m_request.m_title : first.m_caption,
                      c.dialogTitle);
        }
    }
}

TEST_F(AppFrame, MenuBarHoldsTheMenusAndItemsInOrder)
{
    ASSERT_TRUE(Start());
    // Written as the loop below flattens the menu bar: titles as they are, items indented by two
    // spaces and a separator as a dash. The ampersands mark mnemonics and are part of the text.
    const std::vector<std::string> expected = {
        "&File",
        "  Import Midi",
        "  Import &Options...", // addition
        "  -",
        "  &Save\tCtrl+S",
        "  Save &As...",
        "  -",
        "  E&xit",
        "&Edit",
        "  &Undo\tCtrl+Z",
        "  -",
        "  Cu&t\tCtrl+X",
        "  &Copy\tCtrl+C",
        "  &Paste\tCtrl+V",
        "&View",
        "  &Status Bar",
        "  -", // additions from here
        "  Conversion &Report",
        "  &Piano Roll",
        "  -",
        "  P&lay/Stop\tF5",
        "&Help",
        "  &About tallisk...",
    };
    std::vector<std::string> shown;
    for (QAction* title : Window()->menuBar()->actions()) {
        // Stops the test before the loop below would go through a null menu.
        ASSERT_NE(title->menu(), nullptr);
        shown.push_back(title->text().toStdString());
        for (const QAction* item : title->menu()->actions()) {
            shown.push_back(item->isSeparator() ? "  -" : "  " + item->text().toStdString());
            // The keys are the accelerator table's; the text after the tab only names them.
            EXPECT_TRUE(item->shortcut().isEmpty()) << item->text().toStdString();
        }
    }
    // Comparing the whole list at once finds a missing, extra, renamed or misplaced item.
    EXPECT_EQ(shown, expected);
}

TEST_F(AppFrame, ExitFromTheMenuEndsTheProgram)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Choose(ID_APP_EXIT));
    // The fixture runs no message loop of its own, so the request to quit is read from the backend
    // and the test simply goes on.
    EXPECT_EQ(m_backend.QuitCode(), 0);
    EXPECT_TRUE(m_dialogs.shown.empty()) << "nothing to save";
}

TEST_F(AppFrame, EditItemsAreEnabledAsTheirStateAllows)
{
    const struct
    {
        const char* name;
        // Called after Start, because the view and the edit control it works on do not exist
        // earlier.
        std::function<void(AppFrame&)> setup;
        bool undo, cut, copy, paste;
    } cases[] = {
        {"fresh document, empty clipboard", [](AppFrame&) {}, false, false, false, false},
        {"after typing", [](AppFrame& t) { t.Type("a"); }, true, false, false, false},
        {"with a selection",
         [](AppFrame& t) {
             t.View()->SetWindowText("abc");
             // Selects "ab". Undo is expected to stay disabled, since setting the text is not an
             // action that can be undone.
             t.Edit()->SendScintilla(QsciScintillaBase::SCI_SETSEL, 0UL, 2L);
         },
         false, true, true, false},
        {"text on the clipboard", [](AppFrame&) { QGuiApplication::clipboard()->setText(QStringLiteral("t")); }, false,
         false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The clipboard belongs to the process and outlives Stop, so text from an earlier case or
        // test would enable Paste.
        QGuiApplication::clipboard()->clear();
        // Each case gets a fresh program, so neither typed text nor an undo step carries over.
        // Stop at the end of the loop makes the next Start possible.
        ASSERT_TRUE(Start());
        c.setup(*this);
        EXPECT_EQ(IsEnabled(ID_EDIT_UNDO), c.undo);
        EXPECT_EQ(IsEnabled(ID_EDIT_CUT), c.cut);
        EXPECT_EQ(IsEnabled(ID_EDIT_COPY), c.copy);
        EXPECT_EQ(IsEnabled(ID_EDIT_PASTE), c.paste);
        // These must be enabled in every case, whatever the text, selection and clipboard.
        for (UINT always :
             {ID_FILE_IMPORT_MIDI, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_APP_EXIT, ID_VIEW_STATUS_BAR, ID_APP_ABOUT})
            EXPECT_TRUE(IsEnabled(always)) << always;
        Stop();
    }
}

TEST_F(AppFrame, MessagePaneShowsThePromptOfTheHighlightedItem)
{
    const struct
    {
        UINT command;
        std::string prompt;
    } cases[] = {
        {ID_FILE_IMPORT_MIDI, ""},
        {ID_FILE_SAVE, "Save the active document"},
        {ID_FILE_SAVE_AS, "Save the active document with a new name"},
        {ID_APP_EXIT, "Quit the application; prompts to save documents"},
        {ID_EDIT_UNDO, "Undo the last action"},
        {ID_EDIT_CUT, "Cut the selection and put it on the Clipboard"},
        {ID_EDIT_COPY, "Copy the selection and put it on the Clipboard"},
        {ID_EDIT_PASTE, "Insert Clipboard contents"},
        {ID_VIEW_STATUS_BAR, "Show or hide the status bar"},
        {ID_APP_ABOUT, "Display program information, version number and copyright"},
        // Additions.
        {ID_FILE_IMPORT_OPTIONS, "Choose how Import Midi converts a file"},
        {ID_VIEW_CONVERSION_REPORT, "Show or hide what the last import kept and lost"},
        {ID_VIEW_PIANO_ROLL, "Show or hide the notes and entries on a beat axis"},
        {ID_PLAY_STOP, "Play the text's arrays, or stop playing"},
    };
    ASSERT_TRUE(Start());
    EXPECT_EQ(PaneText(0), "Ready");
    for (const auto& c : cases) {
        // The command number is the only thing that tells the rows apart in a failure message.
        SCOPED_TRACE(c.command);
        QMenu* menu = MenuOf(c.command);
        ASSERT_NE(menu, nullptr);
        menu->popup(Window()->mapToGlobal(QPoint(0, 0)));
        // The item positions used for the mouse move below are those of a menu that is on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        EXPECT_EQ(PaneText(0), "") << "an open menu's title has no prompt";
        // The mouse, since QMenu highlights no disabled item by keys.
        QTest::mouseMove(menu, menu->actionGeometry(Action(c.command)).center());
        EXPECT_EQ(PaneText(0), c.prompt);
        menu->hide();
        // Closing the menu must bring the idle text back, which also gives the next row a known
        // start.
        EXPECT_EQ(PaneText(0), "Ready");
    }

    // A separator has no prompt, and moving on to the next menu shows its
    // title's (none) rather than "Ready".
    QMenu* file = MenuOf(ID_FILE_SAVE);
    file->popup(Window()->mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    QTest::mouseMove(file, file->actionGeometry(Action(ID_FILE_SAVE)).center());
    // A precondition: the pane must show a prompt first, or the empty text expected after the
    // separator would prove nothing.
    ASSERT_EQ(PaneText(0), "Save the active document");
    // Index 2 is the third entry of the File menu, after Import Midi and Import Options. The check
    // below catches a menu whose order has changed.
    QAction* separator = file->actions().at(2);
    ASSERT_TRUE(separator->isSeparator());
    QTest::mouseMove(file, file->actionGeometry(separator).center());
    EXPECT_EQ(PaneText(0), "");
    QTest::mouseMove(file, file->actionGeometry(Action(ID_FILE_SAVE)).center());
    ASSERT_EQ(PaneText(0), "Save the active document");
    QMenu* edit = MenuOf(ID_EDIT_UNDO);
    // Opened before the File menu is hidden, so at no moment are all menus closed. With the two
    // steps swapped, the pane would rightly go back to "Ready" in between.
    edit->popup(Window()->mapToGlobal(QPoint(40, 0)));
    file->hide();
    EXPECT_EQ(PaneText(0), "");
    edit->hide();
    // Now the last open menu is gone, so the idle text returns.
    EXPECT_EQ(PaneText(0), "Ready");
}

TEST_F(AppFrame, TextViewWrapsLongLinesAndHasNoHorizontalScrollBar)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(Edit()->SendScintilla(QsciScintillaBase::SCI_GETWRAPMODE), QsciScintillaBase::SC_WRAP_WORD);
    EXPECT_FALSE(Edit()->SendScintilla(QsciScintillaBase::SCI_GETHSCROLLBAR));
    EXPECT_TRUE(Edit()->SendScintilla(QsciScintillaBase::SCI_GETVSCROLLBAR));

    std::string line;
    // 200 words of five characters make one line of 1000 characters without a line break, too long
    // for the window.
    for (int word = 0; word < 200; ++word)
        line += "word ";
    View()->SetWindowText(line);
    // Scintilla wraps lazily, when it paints or is idle, so the line must be painted and pending
    // events handled before its rows are counted.
    Edit()->repaint();
    QApplication::processEvents();
    EXPECT_GT(Edit()->SendScintilla(QsciScintillaBase::SCI_WRAPCOUNT, 0UL), 1);
    EXPECT_EQ(Text(), line) << "wrapping adds no line breaks";
}

TEST_F(AppFrame, TextViewShowsTheFixedPitchFontWithTabStopsEveryEightColumns)
{
    ASSERT_TRUE(Start());
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    EXPECT_EQ(Edit()->font().family(), fixed.family());
    // The text's own style measures every character alike.
    EXPECT_EQ(Edit()->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, 0UL, "iiii"),
              Edit()->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, 0UL, "WWWW"));
    // 32 dialog units of a fixed-pitch font are 8 of its characters.
    EXPECT_EQ(Edit()->SendScintilla(QsciScintillaBase::SCI_GETTABWIDTH), 8);
}

TEST_F(AppFrame, LockPanesAreSizedToTheirTextsAndBlankOffscreen)
{
    ASSERT_TRUE(Start());
    ASSERT_EQ(Window()->PaneCount(), 4);
    // Starts at 1 because pane 0 holds the messages.
    for (int pane = 1; pane < 4; ++pane)
        EXPECT_EQ(PaneText(pane), "") << "no lock state can be read offscreen";
    const auto* cap = Window()->findChild<QLabel*>(QStringLiteral("statusPane1"));
    const auto* scrl = Window()->findChild<QLabel*>(QStringLiteral("statusPane3"));
    ASSERT_NE(cap, nullptr);
    ASSERT_NE(scrl, nullptr);
    // The label is empty here, so its width has to come from the text it may show and not from the
    // text it has.
    EXPECT_GE(cap->width(), cap->fontMetrics().horizontalAdvance(QStringLiteral("CAP")));
    EXPECT_GT(scrl->width(), cap->width()) << "SCRL is the widest text";
}

// Checks the bar itself and the menu's check mark separately at each step, as one could change
// without the other. IsChecked opens the menu, so it reads the mark as a user would see it.
TEST_F(AppFrame, ViewStatusBarHidesAndShowsTheBarWithItsCheckMark)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Window()->IsStatusBarShown());
    EXPECT_TRUE(IsChecked(ID_VIEW_STATUS_BAR));
    ASSERT_TRUE(Choose(ID_VIEW_STATUS_BAR));
    EXPECT_FALSE(Window()->IsStatusBarShown());
    EXPECT_FALSE(IsChecked(ID_VIEW_STATUS_BAR));
    ASSERT_TRUE(Choose(ID_VIEW_STATUS_BAR));
    EXPECT_TRUE(Window()->IsStatusBarShown());
    EXPECT_TRUE(IsChecked(ID_VIEW_STATUS_BAR));
}

TEST_F(AppFrame, AboutBoxIsLaidOutInDialogUnitsCentredAndCloses)
{
    const CDialogRes* about = nullptr;
    for (const CDialogRes& dialog : TalliskResources().m_dialogs)
        if (dialog.m_id == IDD_ABOUTBOX)
            about = &dialog;
    ASSERT_NE(about, nullptr);

    // Every way to close the box gets its own pass, with the layout checked again each time.
    const struct
    {
        const char* name;
        std::function<void(QDialog*)> close;
    } closers[] = {
        {"Enter", [](QDialog* box) { QTest::keyClick(box, Qt::Key_Return); }},
        {"Esc", [](QDialog* box) { QTest::keyClick(box, Qt::Key_Escape); }},
        {"OK",
         [](QDialog* box) {
             // Finds the button by its text, so this closer does not depend on the item's number.
             for (QPushButton* button : box->findChildren<QPushButton*>())
                 if (button->text() == QLatin1String("OK"))
                     QTest::mouseClick(button, Qt::LeftButton);
         }},
        {"close box", [](QDialog* box) { box->close(); }},
    };
    ASSERT_TRUE(Start());
    for (const auto& c : closers) {
        SCOPED_TRACE(c.name);
        // Shows that the callback got as far as a real box. An ASSERT inside the callback leaves
        // just the callback, not the test.
        bool inspected = false;
        // Must be set up before Choose, which does not return until the box is closed. The timer
        // fires in the box's own event loop, while the captured locals are still alive.
        QTimer::singleShot(0, [&]() {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            inspected = true;
            EXPECT_EQ(box->windowTitle().toStdString(), "About tallisk");
            const QSizeF units = DialogBaseUnits(box->font());
            EXPECT_EQ(box->size(), DialogUnitsToPixels(units, 0, 0, about->m_cx, about->m_cy).size());
            // The control for item i carries the object name dlgItem followed by i, counted from
            // 0, so dlgItem3 below is the fourth item of the resource.
            for (std::size_t i = 0; i < about->m_items.size(); ++i) {
                const CDialogItemRes& item = about->m_items[i];
                const auto* control = box->findChild<QWidget*>(QStringLiteral("dlgItem%1").arg(i));
                ASSERT_NE(control, nullptr) << i;
                EXPECT_EQ(control->geometry(), DialogUnitsToPixels(units, item.m_x, item.m_y, item.m_cx, item.m_cy))
                    << i;
            }
            const auto* ok = box->findChild<QPushButton*>(QStringLiteral("dlgItem3"));
            ASSERT_NE(ok, nullptr);
            // Being the default button is what lets Enter close the box in the first pass.
            EXPECT_TRUE(ok->isDefault());
            const auto* notice = box->findChild<QLabel*>(QStringLiteral("dlgItem4"));
            ASSERT_NE(notice, nullptr);
            EXPECT_EQ(notice->text().toStdString(),
                      "import a midi from the file menu\nsave the converted text as a .c file");
            const QPoint offset = box->frameGeometry().center() - Window()->frameGeometry().center();
            // The length is the horizontal plus the vertical offset, so one pixel off in each
            // direction gives 2 and still passes, which leaves room for rounding.
            EXPECT_LE(offset.manhattanLength(), 2) << "centred over the main window";
            c.close(box);
        });
        // Should the closer fail, end the box anyway so the test goes on.
        QTimer fallback;
        // Lives for one pass of the loop. Its destruction at the end of the pass cancels it, so it
        // cannot close the next pass's box.
        fallback.setSingleShot(true);
        QObject::connect(&fallback, &QTimer::timeout, []() {
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "the About box did not close";
                // Ends the modal loop, so that Choose returns and the remaining closers are still
                // tried.
                box->reject();
            }
        });
        fallback.start(5000);
        // Without this the count of one dialog below would hold for the first pass only.
        m_dialogs.Clear();
        ASSERT_TRUE(Choose(ID_APP_ABOUT));
        EXPECT_TRUE(inspected);
        ASSERT_EQ(m_dialogs.shown.size(), 1u);
        EXPECT_EQ(m_dialogs.shown[0].m_templateId, IDD_ABOUTBOX);
        // A box left open would block the window and be mistaken for the next pass's box.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

} // namespace

namespace
{
// The first window is 768 by 614 logical pixels, or the screen's free area
// where that is smaller: at a scale factor of 2 (the test runs again so) it
// has twice the physical pixels, and an array line fits as it does at 1.
TEST_F(AppFrame, TheFirstWindowIsSizedInLogicalPixels)
{
    ASSERT_TRUE(Start());
    QScreen* screen = Window()->screen();
    ASSERT_NE(screen, nullptr);
    const QSize area = screen->availableGeometry().size();
    // boundedTo takes the smaller value for width and height separately: a free area of 800 by 600
    // gives 768 by 600.
    EXPECT_EQ(FirstWindowSize(screen), QSize(768, 614).boundedTo(area));
    EXPECT_EQ(Window()->size(), FirstWindowSize(screen));
    // Without the variable the expected ratio is 1, so the same test serves the plain run and the
    // scaled one.
    const double scale =
        qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0;
    EXPECT_DOUBLE_EQ(Window()->devicePixelRatio(), scale);
    // Never a fraction of the free area: all of it where it is small.
    EXPECT_GE(Window()->width(), std::min(768, area.width()));
    EXPECT_GE(Window()->height(), std::min(614, area.height()));
}
} // namespace
