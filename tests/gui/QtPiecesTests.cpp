// Translations of the framework's tables into Qt's terms.
#include <QApplication>
#include <QFileDialog>
#include <QKeySequence>
#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "framework/qt/Accelerators.h"
#include "framework/qt/StdDialogs.h"

namespace {

TEST(FileDialogFilter, TheFrameworksFilterTextBecomesQtNameFilters)
{
    const struct
    {
        const char* name;
        std::string filter;
        QStringList expected;
    } cases[] = {
        {"the import's filter keeps its name", "Midi File(*.mid)|*.mid||", {QStringLiteral("Midi File(*.mid)")}},
        // Qt's "*.*" wants a dot; the framework's means every file.
        {"all files match names without a dot", "All Files (*.*)|*.*||", {QStringLiteral("All Files (*.*) (*)")}},
        {"two entries", "Text(*.txt)|*.txt|C source|*.c;*.h||",
         {QStringLiteral("Text(*.txt)"), QStringLiteral("C source (*.c *.h)")}},
        {"empty", "", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NameFiltersOf(c.filter), c.expected);
    }
}

TEST(FileDialog, AFolderThatMustExistIsCheckedBeforeTheDialogCloses)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString inFolder = dir.filePath(QStringLiteral("new.c"));
    const QString inMissingFolder = dir.filePath(QStringLiteral("missing/new.c"));
    const struct
    {
        const char* name;
        bool folderMustExist;
        QString typed;
        std::optional<QString> chosen; // the dialog's result
        bool warned;                   // and then the user cancels
    } cases[] = {
        {"an existing folder", true, inFolder, inFolder, false},
        {"a missing folder is refused", true, inMissingFolder, std::nullopt, true},
        {"a missing folder where none must exist", false, inMissingFolder, inMissingFolder, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CQtFileDialogRequest request;
        request.open = false;
        request.title = QStringLiteral("Save As");
        request.filter = "All Files (*.*)|*.*||";
        request.folderMustExist = c.folderMustExist;
        request.nativeDialog = false;

        // Plays the user: types the name into the first dialog, reads the
        // warning, and cancels the dialog when it asks again.
        int dialogs = 0;
        QString warning;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&]() {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal))
            {
                warning = box->text();
                box->accept();
            }
            else if (auto* dialog = qobject_cast<QFileDialog*>(modal))
            {
                if (dialogs++ == 0)
                {
                    dialog->selectFile(c.typed);
                    QMetaObject::invokeMethod(dialog, "accept");
                }
                else
                {
                    dialog->reject();
                }
            }
        });
        user.start(10);
        const std::optional<QString> chosen = RunFileDialog(nullptr, request);
        user.stop();
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(!warning.isEmpty(), c.warned) << warning.toStdString();
        if (c.warned)
        {
            EXPECT_EQ(warning, QStringLiteral("The folder %1 does not exist.").arg(dir.filePath(QStringLiteral("missing"))));
        }
    }
}

TEST(Accelerator, EntriesBecomeKeySequences)
{
    const struct
    {
        CAccelRes accel;
        QKeySequence expected;
    } cases[] = {
        {{VKey::N, MOD_CONTROL, 57600}, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {{VKey::Back, MOD_ALT, 57643}, QKeySequence(Qt::ALT | Qt::Key_Backspace)},
        {{VKey::Delete, MOD_SHIFT, 57635}, QKeySequence(Qt::SHIFT | Qt::Key_Delete)},
        {{VKey::Insert, MOD_CONTROL, 57634}, QKeySequence(Qt::CTRL | Qt::Key_Insert)},
        {{VKey::Insert, MOD_SHIFT, 57637}, QKeySequence(Qt::SHIFT | Qt::Key_Insert)},
        {{VKey::F6, MOD_NONE, 57680}, QKeySequence(Qt::Key_F6)},
        {{VKey::F6, MOD_SHIFT, 57681}, QKeySequence(Qt::SHIFT | Qt::Key_F6)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expected.toString().toStdString());
        EXPECT_EQ(KeySequenceOf(c.accel), c.expected);
    }
}

} // namespace
