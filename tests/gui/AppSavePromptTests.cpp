// The save question before New, Open, Exit and closing the window: Yes, No
// and Cancel, a save that fails and a Save As that is cancelled.
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/core/Document.h"
#include "framework/core/Ids.h"
#include "framework/qt/FrameWindow.h"
#include "tests/gui/AppFixture.h"

namespace
{

// What follows a Yes to the save question, and so which further answers a row queues: kSaveOk a
// writable path, kSaveCancelled a file dialog answered with no path, kSaveFails a path in a
// missing folder plus the OK for the message box that reports the failure. Rows that are clean, or
// answered No or Cancel, use kNothing, because no Save As dialog may come up there.
enum class EThen { kNothing, kSaveOk, kSaveCancelled, kSaveFails };

// Not a command: the window's close box, as the window manager reports it.
constexpr UINT kCloseBox = 0;

// Runs a whole start-to-stop cycle of the program for each row: queue the dialog answers, give the
// command, then compare the dialogs shown, the file on disk and the state of the window with the
// row.
TEST_F(AppTest, SaveQuestionBeforeNewOpenExitAndClosingTheWindow)
{
    const struct
    {
        const char* name;
        UINT command;
        bool modified;
        // Queued only when the row is modified; the kCancel in the clean rows is a filler that no
        // dialog receives.
        EMsgBoxResult answer; // to "Save changes to Untitled?"
        EThen then;
        // False for Cancel, for a cancelled Save As and for a failed save: all three must leave
        // the edited text as it was.
        bool carriedOut; // the command went ahead
        bool saved;
    } cases[] = {
        {"New, clean: no question", ID_FILE_NEW, false, EMsgBoxResult::kCancel, EThen::kNothing, true, false},
        {"New, No", ID_FILE_NEW, true, EMsgBoxResult::kNo, EThen::kNothing, true, false},
        {"New, Cancel", ID_FILE_NEW, true, EMsgBoxResult::kCancel, EThen::kNothing, false, false},
        {"New, Yes, saved", ID_FILE_NEW, true, EMsgBoxResult::kYes, EThen::kSaveOk, true, true},
        {"New, Yes, Save As cancelled", ID_FILE_NEW, true, EMsgBoxResult::kYes, EThen::kSaveCancelled, false, false},
        {"New, Yes, save fails", ID_FILE_NEW, true, EMsgBoxResult::kYes, EThen::kSaveFails, false, false},
        {"Open, clean: no question", ID_FILE_OPEN, false, EMsgBoxResult::kCancel, EThen::kNothing, true, false},
        {"Open, No", ID_FILE_OPEN, true, EMsgBoxResult::kNo, EThen::kNothing, true, false},
        {"Open, Cancel", ID_FILE_OPEN, true, EMsgBoxResult::kCancel, EThen::kNothing, false, false},
        {"Open, Yes, saved", ID_FILE_OPEN, true, EMsgBoxResult::kYes, EThen::kSaveOk, true, true},
        {"Open, Yes, Save As cancelled", ID_FILE_OPEN, true, EMsgBoxResult::kYes, EThen::kSaveCancelled, false, false},
        {"Open, Yes, save fails", ID_FILE_OPEN, true, EMsgBoxResult::kYes, EThen::kSaveFails, false, false},
        {"Exit, clean: no question", ID_APP_EXIT, false, EMsgBoxResult::kCancel, EThen::kNothing, true, false},
        {"Exit, No", ID_APP_EXIT, true, EMsgBoxResult::kNo, EThen::kNothing, true, false},
        {"Exit, Cancel", ID_APP_EXIT, true, EMsgBoxResult::kCancel, EThen::kNothing, false, false},
        {"Exit, Yes, saved", ID_APP_EXIT, true, EMsgBoxResult::kYes, EThen::kSaveOk, true, true},
        {"Exit, Yes, Save As cancelled", ID_APP_EXIT, true, EMsgBoxResult::kYes, EThen::kSaveCancelled, false, false},
        {"Exit, Yes, save fails", ID_APP_EXIT, true, EMsgBoxResult::kYes, EThen::kSaveFails, false, false},
        {"close box, clean: no question", kCloseBox, false, EMsgBoxResult::kCancel, EThen::kNothing, true, false},
        {"close box, No", kCloseBox, true, EMsgBoxResult::kNo, EThen::kNothing, true, false},
        {"close box, Cancel", kCloseBox, true, EMsgBoxResult::kCancel, EThen::kNothing, false, false},
        {"close box, Yes, saved", kCloseBox, true, EMsgBoxResult::kYes, EThen::kSaveOk, true, true},
        {"close box, Yes, Save As cancelled", kCloseBox, true, EMsgBoxResult::kYes, EThen::kSaveCancelled, false,
         false},
        {"close box, Yes, save fails", kCloseBox, true, EMsgBoxResult::kYes, EThen::kSaveFails, false, false},
    };
    const std::string other = WriteFile("other.txt", "the other file");
    const std::string target = Path("saved.txt");
    // The folder is not created, so writing there has to fail.
    const std::string badTarget = Path("no such folder/saved.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier row may have saved here, and its file would pass for this row's in the exists
        // check below.
        std::filesystem::remove(target);
        ASSERT_TRUE(Start());
        if (c.modified)
            Type("edited");

        // The dialogs in the order they come: Open asks for its file first.
        if (c.command == ID_FILE_OPEN)
            m_dialogs.AnswerFile(other);
        // The queue must match the order of the dialogs. "Open, Yes, save fails" ends up with
        // other.txt, kYes, badTarget, kOk.
        if (c.modified)
            m_dialogs.Answer(c.answer);
        if (c.then == EThen::kSaveOk)
            m_dialogs.AnswerFile(target);
        if (c.then == EThen::kSaveCancelled)
            m_dialogs.AnswerFile(std::nullopt);
        // A failing save takes two answers: the path, then the OK that dismisses the error
        // message.
        if (c.then == EThen::kSaveFails) {
            m_dialogs.AnswerFile(badTarget);
            m_dialogs.Answer(EMsgBoxResult::kOk);
        }

        // New and Open go through their shortcuts and so cover the key bindings too; Exit is
        // chosen as a command.
        if (c.command == ID_FILE_OPEN)
            Key(Qt::Key_O, Qt::ControlModifier);
        else if (c.command == ID_FILE_NEW)
            Key(Qt::Key_N, Qt::ControlModifier);
        else if (c.command == kCloseBox)
            Window()->close();
        else
            ASSERT_TRUE(Choose(ID_APP_EXIT));

        // An answer left in the queue means that an expected dialog did not come.
        EXPECT_TRUE(m_dialogs.AllAnswered());
        // The button set tells the save question from the failure report, which is a message box
        // too.
        const auto question = std::find_if(m_dialogs.shown.begin(), m_dialogs.shown.end(), [](const CShownDialog& d) {
            return d.kind == CShownDialog::EKind::kMessage && d.m_buttons == EMsgBoxButtons::kYesNoCancel;
        });
        if (c.modified) {
            // Must be an ASSERT: the lines below dereference the iterator, which is not allowed at
            // end().
            ASSERT_NE(question, m_dialogs.shown.end());
            EXPECT_EQ(question->m_text, "Save changes to Untitled?");
            EXPECT_EQ(question->m_caption, "tallisk");
        } else {
            EXPECT_EQ(question, m_dialogs.shown.end());
        }
        if (c.then == EThen::kSaveFails) {
            // The failure report has to be the last dialog, so nothing more is asked after a
            // failed save.
            const CShownDialog& report = m_dialogs.shown.back();
            EXPECT_EQ(report.kind, CShownDialog::EKind::kMessage);
            EXPECT_NE(report.m_text.find(badTarget), std::string::npos) << report.m_text;
            EXPECT_FALSE(std::filesystem::exists(badTarget));
        }
        // Checked in both directions: the No and Cancel rows must not write the file either.
        EXPECT_EQ(std::filesystem::exists(target), c.saved);
        if (c.saved) {
            EXPECT_EQ(ReadFile(target), "edited");
        }

        // Not carried out means nothing is lost: same text, still modified, still untitled, window
        // open and no quit code set.
        if (!c.carriedOut) {
            EXPECT_EQ(Text(), "edited");
            EXPECT_TRUE(Doc()->IsModified());
            EXPECT_EQ(Caption(), "Untitled - tallisk");
            EXPECT_FALSE(m_backend.QuitCode().has_value());
            ASSERT_NE(Window(), nullptr);
            EXPECT_TRUE(Window()->isVisible());
        } else if (c.command == ID_FILE_NEW) {
            EXPECT_EQ(Text(), "");
            EXPECT_FALSE(Doc()->IsModified());
            EXPECT_EQ(Caption(), "Untitled - tallisk");
        } else if (c.command == ID_FILE_OPEN) {
            // Holds for the "saved" row as well: the text just saved gives way to the file that
            // was asked for.
            EXPECT_EQ(Text(), "the other file");
            EXPECT_FALSE(Doc()->IsModified());
            EXPECT_EQ(Caption(), "other.txt - tallisk");
        } else {
            EXPECT_EQ(m_backend.QuitCode(), 0);
        }
        Stop();
        // Cleared only now, since the checks above read the list of shown dialogs; the next row
        // starts with none.
        m_dialogs.Clear();
    }
}

} // namespace
