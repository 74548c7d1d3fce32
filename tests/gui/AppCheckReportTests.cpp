// The additions to the text view and the frame: C colouring and line numbers
// that leave the bytes alone, the live check's markers and status texts, and
// the conversion report pane.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "framework/core/Document.h"
#include "framework/core/EditView.h"
#include "framework/core/Ids.h"
#include "framework/qt/FrameWindow.h"
#include "framework/qt/ScintillaEdit.h"
#include "res/Resource.h"
#include "tests/gui/AppFixture.h"
#include "tests/support/TestFiles.h"

namespace
{

// Drives the running program through its menu commands and keys and looks at what the text view,
// status bar and report pane then show. The live check delivers its result later than the edit
// that caused it, so the tests wait for markers and status texts instead of reading them at once.
// Expected reports and imports come from running tallisk-convert on the same file, which ties the
// window's output to the tool's. Tests that open a modal dialog or a popup menu queue a timer
// first, because the call that opens it returns after it has closed.
class AppAdditions : public AppTest
{
protected:
    // The lines that carry a problem marker, from 0.
    std::vector<int> MarkedLines() const
    {
        std::vector<int> lines;
        const long mask = 1L << CScintillaEdit::kProblemMarker;
        // SCI_MARKERNEXT gives the first marked line at or after its argument, or -1 when there is
        // none, which ends the loop. Going on from line + 1 keeps the same line from being found
        // again.
        for (long line = Edit()->SendScintilla(QsciScintillaBase::SCI_MARKERNEXT, 0UL, mask); line >= 0;
             line =
                 Edit()->SendScintilla(QsciScintillaBase::SCI_MARKERNEXT, static_cast<unsigned long>(line + 1), mask))
            lines.push_back(static_cast<int>(line));
        return lines;
    }
    // Waits until the live check has delivered its result for the text.
    bool WaitForCheck(const std::vector<int>& lines)
    {
        // Compares the whole list, so an extra marker fails as a missing one does. An empty list
        // matches as long as nothing is marked; the status text is what shows that a check has
        // reported.
        return QTest::qWaitFor([&]() { return MarkedLines() == lines; }, 3000);
    }
    // Finds the pane by its object name, "pane" followed by the command's number, and returns null
    // while no such pane has been made.
    QDockWidget* Pane(UINT id) const { return Window()->findChild<QDockWidget*>(QStringLiteral("pane%1").arg(id)); }
};

// What `tallisk-convert --report` writes to standard error for this file.
std::string ReportWithTool(const std::string& midiPath)
{
    // The order of the redirections matters: standard error is first pointed at the pipe, then
    // standard output alone goes to /dev/null. The other way round, both would end in /dev/null
    // and the report would be lost.
    const std::string command = std::string(TALLISK_CONVERT) + " --report '" + midiPath + "' 2>&1 >/dev/null";
    return CommandOutput(command);
}

// The array holds three bytes and its length line, index 3 counted from 0, says 3, so the two
// agree. The first line takes 29 characters and its CR LF two more, so "const" starts at position
// 31.
constexpr const char* kGood = "/*Format:1, Tracks:2 TPQ:96*/\r\n"
                              "const char Track0[]={\r\n"
                              " 0x40,0x40,0x41 };\r\n"
                              "const int TrackLength0[]={3};\r\n";

TEST_F(AppAdditions, ColouringAndLineNumbersLeaveEveryByteAsItWas)
{
    // C text, then every byte value, NUL and lone line ends included.
    std::string bytes = kGood;
    // The counter is an int so that it can reach 256 and end the loop; an 8-bit counter would wrap
    // round and run forever.
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    // Adds a lone LF, a lone CR and a CR LF, then a comment that runs to the end of the text
    // without closing.
    bytes += "\n\r\r\n/* unclosed";
    const std::string path = WriteFile("all.c", bytes);
    ASSERT_TRUE(Start({path}));
    EXPECT_NE(Edit()->lexer(), nullptr);
    EXPECT_GT(Edit()->marginWidth(0), 0) << "line numbers";
    Window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window()));
    // "const" is a keyword: styled apart from the default once painted.
    EXPECT_TRUE(QTest::qWaitFor(
        [&]() {
            // Position 33 is the "n" of the first "const", position 0 the slash that opens the
            // comment. Their styles differ once the lexer has coloured the text.
            return Edit()->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 33UL) !=
                   Edit()->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 0UL) /* a comment */;
        },
        3000));
    EXPECT_EQ(Text(), bytes);
    EXPECT_FALSE(Doc()->IsModified());
    // The line-number margin grows with the text, never the text with it.
    View()->SetWindowText(std::string(20000, '\n'));
    // 20,000 line feeds make 20,001 lines, so the numbers need five digits. The sample has far
    // fewer lines, and its margin must shrink again.
    const int wide = Edit()->marginWidth(0);
    View()->SetWindowText(bytes);
    EXPECT_LT(Edit()->marginWidth(0), wide);
    EXPECT_EQ(Text(), bytes);
    // Save writes what Open read.
    View()->SetWindowText(bytes);
    Doc()->SetModifiedFlag(true);
    ASSERT_TRUE(Choose(ID_FILE_SAVE));
    EXPECT_EQ(ReadFile(path), bytes);
}

TEST_F(AppAdditions, MarkersFollowAnEditThatBreaksAndMendsALength)
{
    const std::string path = WriteFile("good.c", kGood);
    ASSERT_TRUE(Start({path}));
    Window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window()));
    ASSERT_TRUE(WaitForCheck({}));
    EXPECT_EQ(PaneText(0), "Ready") << "Open changes no status text";

    // The length line says 3; make it 4: the array disagrees on line 4.
    const long at = static_cast<long>(std::string(kGood).find("{3}") + 1);
    // The offset is that of "{3}" plus one, which steps over the brace. The selection covers the
    // digit alone, so the typed 4 replaces it and the text keeps its length.
    Edit()->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(at), at + 1);
    Type("4");
    ASSERT_TRUE(WaitForCheck({3}));
    // The status text gets a wait of its own, as the markers being in place does not prove that
    // the status bar has been updated too.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return PaneText(0) == "1 problem"; }, 3000)) << PaneText(0);
    const QString message = Edit()->annotation(3);
    EXPECT_TRUE(message.contains(QLatin1String("3"))) << message.toStdString();
    EXPECT_EQ(Text().find("{4}") != std::string::npos, true) << "the markers change no byte";

    // Undo mends it.
    Key(Qt::Key_Z, Qt::ControlModifier);
    // Undo brings back "{3}", so the marker must go, and with it the annotation under the line.
    ASSERT_TRUE(WaitForCheck({}));
    EXPECT_TRUE(QTest::qWaitFor([&]() { return PaneText(0) == "1 array, it agrees"; }, 3000)) << PaneText(0);
    EXPECT_TRUE(Edit()->annotation(3).isEmpty());
    EXPECT_EQ(Text(), kGood);
}

TEST_F(AppAdditions, AnUnclosedListAndAWrongEntryAreMarkedOnTheirLines)
{
    // Track0 has two entries and a length of 2, so its count agrees and the 300, too large for a
    // byte, is its one problem. Track1 has neither a closing brace nor a length line.
    const std::string text = "const char Track0[]={\r\n"
                             " 0x40,300 };\r\n"
                             "const int TrackLength0[]={2};\r\n"
                             "const char Track1[]={\r\n"
                             " 0x40,\r\n";
    ASSERT_TRUE(Start());
    View()->SetWindowText(text);
    Type(" ");
    // Line 2 holds 300; line 4 opens Track1's list, which never closes:
    // three problems share its box, one message a line.
    ASSERT_TRUE(WaitForCheck({1, 3}));
    EXPECT_TRUE(Edit()->annotation(1).contains(QLatin1String("300")));
    EXPECT_EQ(Edit()->annotation(3).count(QLatin1Char('\n')), 2) << Edit()->annotation(3).toStdString();
    EXPECT_TRUE(Edit()->annotation(3).contains(QLatin1String("no length line TrackLength1")));
    EXPECT_TRUE(QTest::qWaitFor([&]() { return PaneText(0) == "4 problems"; }, 3000)) << PaneText(0);
}

TEST_F(AppAdditions, TheReportPaneShowsWhatReportWritesAndCloses)
{
    const std::string midi = TALLISK_SOURCE_DIR "/examples/melody.mid";
    ASSERT_TRUE(Start());
    Window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window()));
    EXPECT_TRUE(QTest::qWaitFor([&]() { return Edit()->lexer() != nullptr; }, 3000))
        << "an empty view gets its colouring after the first paint";
    EXPECT_FALSE(IsChecked(ID_VIEW_CONVERSION_REPORT));
    EXPECT_EQ(Pane(ID_VIEW_CONVERSION_REPORT), nullptr) << "made when first shown";

    m_dialogs.AnswerFile(midi);
    ASSERT_TRUE(Choose(ID_FILE_IMPORT_MIDI));
    // The import comes before the pane exists, so a pane made afterwards must still show the
    // report of that earlier import.
    ASSERT_TRUE(Choose(ID_VIEW_CONVERSION_REPORT));
    QDockWidget* pane = Pane(ID_VIEW_CONVERSION_REPORT);
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isVisible());
    EXPECT_TRUE(IsChecked(ID_VIEW_CONVERSION_REPORT));
    auto* text = pane->findChild<QPlainTextEdit*>(QStringLiteral("paneText"));
    ASSERT_NE(text, nullptr);
    const std::string expected = ReportWithTool(midi);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(text->toPlainText().toStdString(), expected);

    // The close button hides it and unchecks the item; the item shows it again.
    pane->close();
    EXPECT_FALSE(pane->isVisible());
    EXPECT_FALSE(IsChecked(ID_VIEW_CONVERSION_REPORT));
    ASSERT_TRUE(Choose(ID_VIEW_CONVERSION_REPORT));
    EXPECT_TRUE(pane->isVisible());
    // The item is a toggle: chosen while the pane is visible, it hides it.
    ASSERT_TRUE(Choose(ID_VIEW_CONVERSION_REPORT));
    EXPECT_FALSE(pane->isVisible());
    EXPECT_EQ(Text(), ConvertWithTool(midi)) << "the text is what it always was";
}

TEST_F(AppAdditions, TheImportOptionsDialogShowsTheSizeLiveAndItsChoiceReachesTheImport)
{
    const std::string midi = TALLISK_SOURCE_DIR "/examples/melody.mid";
    ASSERT_TRUE(Start());
    m_dialogs.AnswerFile(midi);
    ASSERT_TRUE(Choose(ID_FILE_IMPORT_MIDI));
    const std::string plain = Text();

    std::string before;
    std::string after;
    std::string invalid;
    // Both flags start with the value that fails the test, so a timer function that returns early
    // cannot look like a success.
    bool okWhenInvalid = true;
    bool played = false;
    // Choosing the options command runs a modal dialog and does not return until that closes. The
    // timer is therefore queued beforehand and fires inside the dialog's own event loop, where it
    // plays the user.
    QTimer::singleShot(0, [&]() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        auto* status = dialog->findChild<QLabel*>(QStringLiteral("formStatus"));
        auto* transpose = dialog->findChild<QSpinBox*>(QStringLiteral("transpose"));
        auto* channels = dialog->findChild<QLineEdit*>(QStringLiteral("channels"));
        QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        if (status == nullptr || transpose == nullptr || channels == nullptr) {
            // The dialog has to be closed here too. Otherwise the command would never return,
            // whereas now the test goes on and fails at the check of played.
            dialog->reject();
            return;
        }
        before = status->text().toStdString();
        channels->setText(QStringLiteral("2")); // the melody is on channel 1
        after = status->text().toStdString();
        // Channel 0 lies below the lowest channel, 1, so the status line shows the rule instead of
        // a size and OK is disabled.
        channels->setText(QStringLiteral("0"));
        invalid = status->text().toStdString();
        okWhenInvalid = ok->isEnabled();
        // A disabled button ignores click(), so valid input must be back before OK is pressed. The
        // list leaves out channel 2 alone and thus keeps the melody, and the transposition of 2
        // gives the import something to show.
        channels->setText(QStringLiteral("1,3-16"));
        transpose->setValue(2);
        played = true;
        ok->click();
    });
    ASSERT_TRUE(Choose(ID_FILE_IMPORT_OPTIONS));
    ASSERT_TRUE(played);
    EXPECT_EQ(before, "melody.mid: 1 array, 64 bytes with these options.");
    EXPECT_EQ(after, "melody.mid: 0 arrays, 0 bytes with these options.");
    EXPECT_EQ(invalid, "Channels: from 1 to 16, such as 1,2,4-6.");
    EXPECT_FALSE(okWhenInvalid);
    EXPECT_EQ(Text(), plain) << "the options wait for the next import";

    m_dialogs.AnswerFile(midi);
    ASSERT_TRUE(Choose(ID_FILE_IMPORT_MIDI));
    // Passes the same choices to the tool on its command line; the import must give the same text.
    const std::string command = std::string(TALLISK_CONVERT) + " --channels 1,3-16 --transpose 2 '" + midi + "'";
    const std::string expected = CommandOutput(command);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Text(), expected);
}

} // namespace

// Ctrl+A and Ctrl+C in the report pane select and copy the report, not the
// view's text, and the pane's context menu shows both keys.
TEST_F(AppAdditions, TheReportPaneTakesCtrlAAndCtrlCAndItsMenuShowsThem)
{
    ASSERT_TRUE(Start());
    Window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window()));
    m_dialogs.AnswerFile(TALLISK_SOURCE_DIR "/examples/melody.mid");
    ASSERT_TRUE(Choose(ID_FILE_IMPORT_MIDI));
    ASSERT_TRUE(Choose(ID_VIEW_CONVERSION_REPORT));
    ASSERT_NE(Pane(ID_VIEW_CONVERSION_REPORT), nullptr);
    auto* text = Pane(ID_VIEW_CONVERSION_REPORT)->findChild<QPlainTextEdit*>(QStringLiteral("paneText"));
    ASSERT_NE(text, nullptr);
    const std::string viewText = Text();
    // Puts a known text on the clipboard, so that a Ctrl+C that copies nothing is noticed.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    text->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([text]() { return text->hasFocus(); }, 2000));
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    // Sizes are compared because selectedText() separates lines with U+2029 where toPlainText()
    // has a line feed, so the strings themselves would differ in any report of several lines.
    EXPECT_EQ(text->textCursor().selectedText().size(), text->toPlainText().size());
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), text->toPlainText());
    EXPECT_EQ(Text(), viewText) << "the view's text is untouched";

    // The context menu: Copy with Ctrl+C, Select All with Ctrl+A.
    QStringList shown;
    // The context menu holds up sendEvent() below until it closes. This function runs from the
    // menu's event loop, notes its entries as "text|shortcut|on" or "off", and closes it. If no
    // popup is active, the list stays empty and the comparison fails.
    QTimer::singleShot(0, [&shown]() {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr)
            return;
        for (const QAction* action : popup->actions())
            if (!action->isSeparator())
                shown << action->text() + QLatin1Char('|') + action->shortcut().toString() + QLatin1Char('|') +
                             (action->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"));
        popup->close();
    });
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10), text->viewport()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(text->viewport(), &menu);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("&Copy|Ctrl+C|on"), QStringLiteral("Select &All|Ctrl+A|on")}));
}
