// Qt's file dialog as the framework runs it, driven through its name box:
// patterns filter, names find their extension, the folder comes first.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/qt/StdDialogs.h"
#include "tests/support/TestFiles.h"

namespace
{

// What the user does in the open dialog: names typed into the name box,
// each confirmed with Enter.
struct CTyping
{
    std::vector<QString> m_names;
    // Filled in while the dialog is open.
    QString m_folderShown;
    // Grows in step with m_filterAfter, one element for each Enter pressed, so index i in both
    // belongs to m_names[i]. Both stay shorter than m_names when an earlier name closes the
    // dialog.
    std::vector<bool> m_openAfter; // the dialog was still open after each Enter
    std::vector<QString> m_filterAfter;
};

// RunFileDialog blocks until the dialog closes, so the typing is queued beforehand and runs from
// the dialog's own event loop. The results are appended to typing, which therefore has to be a
// fresh object for each run.
std::optional<QString> RunTyping(const CQtFileDialogRequest& request, CTyping& typing)
{
    std::function<void()> drive = [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // The timer can fire before the dialog is up as the active modal widget; drive then queues
        // itself again every 10 ms.
        if (dialog == nullptr) {
            QTimer::singleShot(10, drive);
            return;
        }
        typing.m_folderShown = dialog->directory().absolutePath();
        // This is the object name Qt gives the line edit in its own widget dialog. A native dialog
        // has no such child, hence m_nativeDialog = false in the requests.
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (edit == nullptr) {
            ADD_FAILURE() << "the dialog has no name box";
            // Closing the dialog lets RunFileDialog return, so the test fails instead of hanging.
            dialog->reject();
            return;
        }
        for (const QString& name : typing.m_names) {
            edit->setText(name);
            QTest::keyClick(edit, Qt::Key_Return);
            typing.m_openAfter.push_back(dialog->isVisible());
            typing.m_filterAfter.push_back(dialog->selectedNameFilter());
            // An accepted name has hidden the dialog; the names after it are not typed, and the
            // reject below must not follow an accept.
            if (!dialog->isVisible())
                return;
        }
        // Every name left the dialog open, so it is cancelled here to end the blocking call.
        dialog->reject();
    };
    QTimer::singleShot(0, drive);
    return RunFileDialog(nullptr, request);
}

CQtFileDialogRequest ImportRequest(const QString& folder)
{
    CQtFileDialogRequest request;
    request.m_open = true;
    request.m_filter = "Midi File(*.mid)|*.mid||";
    request.m_fileName = QStringLiteral("*.mid");
    // Spelled unlike the pattern's "mid", so a result shows where its extension came from: "none"
    // becomes none.Mid, while "lower" finds lower.mid on disk.
    request.m_defaultSuffix = QStringLiteral("Mid");
    request.m_folder = folder;
    request.m_nativeDialog = false;
    return request;
}

TEST(FileDialog, APatternInTheNameBoxFiltersAndKeepsTheDialogOpen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteFileBytes(dir.filePath(QStringLiteral("lower.mid")).toStdString(), "");
    WriteFileBytes(dir.filePath(QStringLiteral("notes.txt")).toStdString(), "");

    CTyping typing;
    typing.m_names = {QStringLiteral("*.mid"), QStringLiteral("*.txt"), QStringLiteral("no?es.*"),
                      QStringLiteral("*.mid"), QStringLiteral("lower")};
    const std::optional<QString> chosen = RunTyping(ImportRequest(dir.path()), typing);

    EXPECT_EQ(typing.m_folderShown, dir.path()) << "the request's folder comes first";
    // An assertion that stops the test, since the checks below index m_filterAfter, which has the
    // same length.
    ASSERT_EQ(typing.m_openAfter.size(), 5u);
    EXPECT_EQ(typing.m_openAfter, (std::vector<bool>{true, true, true, true, false}));
    EXPECT_EQ(typing.m_filterAfter[0], QStringLiteral("Midi File(*.mid)")) << "the filter's own pattern";
    EXPECT_EQ(typing.m_filterAfter[1], QStringLiteral("*.txt"));
    EXPECT_EQ(typing.m_filterAfter[2], QStringLiteral("no?es.*"));
    // Typing the listed pattern again selects the labelled filter, not a bare "*.mid" like the
    // unlisted patterns above.
    EXPECT_EQ(typing.m_filterAfter[3], QStringLiteral("Midi File(*.mid)"));
    EXPECT_EQ(chosen, dir.filePath(QStringLiteral("lower.mid")));
}

TEST(FileDialog, ANameWithoutExtensionFindsTheFileInAnyLetterCase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"lower.mid", "UPPER.MID", "Title.Mid", "plain"})
        WriteFileBytes(dir.filePath(QString::fromLatin1(name)).toStdString(), "");
    const struct
    {
        const char* name;
        QString typed;
        QString chosen;
    } cases[] = {
        {"lower case", QStringLiteral("lower"), QStringLiteral("lower.mid")},
        {"upper case", QStringLiteral("UPPER"), QStringLiteral("UPPER.MID")},
        {"as the extension is written", QStringLiteral("Title"), QStringLiteral("Title.Mid")},
        {"an existing name without extension", QStringLiteral("plain"), QStringLiteral("plain")},
        {"no such file", QStringLiteral("none"), QStringLiteral("none.Mid")},
        {"with its extension", QStringLiteral("UPPER.MID"), QStringLiteral("UPPER.MID")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTyping typing;
        typing.m_names = {c.typed};
        // A cancelled dialog is expected to give an empty optional, which equals no path, so this
        // also checks that the name was accepted.
        EXPECT_EQ(RunTyping(ImportRequest(dir.path()), typing), dir.filePath(c.chosen));
    }
}

TEST(FileDialog, APatternInASaveDialogIsNoFileName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CQtFileDialogRequest request;
    request.m_open = false;
    request.m_filter = "C source (*.c)|*.c|All Files (*.*)|*.*||";
    request.m_defaultSuffix = QStringLiteral("c");
    // The folder is given only through this full path, as m_folder is not set; "song" must still
    // land in dir.
    request.m_fileName = dir.filePath(QStringLiteral("Untitled.c"));
    request.m_nativeDialog = false;
    CTyping typing;
    typing.m_names = {QStringLiteral("*.c"), QStringLiteral("song")};
    EXPECT_EQ(RunTyping(request, typing), dir.filePath(QStringLiteral("song.c")));
    // Checked after RunTyping has filled it: "*.c" leaves the dialog open, then "song" closes it.
    EXPECT_EQ(typing.m_openAfter, (std::vector<bool>{true, false}));
}

} // namespace
