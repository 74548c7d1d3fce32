// Translations of the framework's tables into Qt's terms.
#include <QDialog>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "framework/qt/Accelerators.h"
#include "framework/qt/DialogBuilder.h"
#include "framework/qt/StdDialogs.h"

namespace
{

// An entry is a label and its patterns, parted by a bar, and a further bar ends the list. A label
// that already ends in its own patterns is expected unchanged, while "C source" gains "(*.c *.h)",
// with the semicolon turned into a space.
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
        {"two entries",
         "Text(*.txt)|*.txt|C source|*.c;*.h||",
         {QStringLiteral("Text(*.txt)"), QStringLiteral("C source (*.c *.h)")}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NameFiltersOf(c.filter), c.expected);
    }
}

// Only the folder part of the chosen name decides the outcome: new.c is never created, so its own
// absence must not raise a warning even in the folder that exists.
TEST(FileDialog, ANameInAFolderThatMustExistButDoesNotIsRefused)
{
    // The directory is new and unique to this run and is removed with the object, so "missing"
    // below it cannot exist by chance.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct
    {
        const char* name;
        bool folderMustExist;
        QString chosen;
        std::optional<QString> warning; // nothing: the dialog closes with the choice
    } cases[] = {
        {"an existing folder", true, dir.filePath(QStringLiteral("new.c")), std::nullopt},
        {"a missing folder", true, dir.filePath(QStringLiteral("missing/new.c")),
         QStringLiteral("The folder %1 does not exist.").arg(dir.filePath(QStringLiteral("missing")))},
        {"a missing folder where none must exist", false, dir.filePath(QStringLiteral("missing/new.c")), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CQtFileDialogRequest request;
        request.m_open = false;
        request.m_folderMustExist = c.folderMustExist;
        EXPECT_EQ(MissingFolderWarning(request, c.chosen), c.warning);
    }
}

// The third number of an entry has no counterpart in the expected sequence; the key and its
// modifiers alone decide it.
TEST(Accelerator, EntriesBecomeKeySequences)
{
    const struct
    {
        CAccelRes accel;
        QKeySequence expected;
    } cases[] = {
        {{EVKey::kN, MOD_CONTROL, 57600}, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {{EVKey::kBack, MOD_ALT, 57643}, QKeySequence(Qt::ALT | Qt::Key_Backspace)},
        {{EVKey::kDelete, MOD_SHIFT, 57635}, QKeySequence(Qt::SHIFT | Qt::Key_Delete)},
        {{EVKey::kInsert, MOD_CONTROL, 57634}, QKeySequence(Qt::CTRL | Qt::Key_Insert)},
        {{EVKey::kInsert, MOD_SHIFT, 57637}, QKeySequence(Qt::SHIFT | Qt::Key_Insert)},
        {{EVKey::kF6, MOD_NONE, 57680}, QKeySequence(Qt::Key_F6)},
        {{EVKey::kF6, MOD_SHIFT, 57681}, QKeySequence(Qt::SHIFT | Qt::Key_F6)},
    };
    for (const auto& c : cases) {
        // These cases have no name, so the expected sequence's text tells which one failed.
        SCOPED_TRACE(c.expected.toString().toStdString());
        EXPECT_EQ(KeySequenceOf(c.accel), c.expected);
    }
}

TEST(DialogPlacement, AFrameIsKeptInsideTheAvailableArea)
{
    // The area covers x from 0 up to 800 and y from 24 up to 600. A 300 by 200 frame past the
    // bottom right therefore moves to 800 - 300 = 500 and 600 - 200 = 400. A frame 1000 wide would
    // need x = -200 to fit its right edge, so there the left and top edges take precedence.
    const QRect available(0, 24, 800, 576); // a panel along the top
    const struct
    {
        const char* name;
        QRect outer;
        QPoint expected;
    } cases[] = {
        {"inside stays", QRect(100, 100, 300, 200), QPoint(100, 100)},
        {"left of the screen", QRect(-150, 100, 300, 200), QPoint(0, 100)},
        {"above the area", QRect(100, -40, 300, 200), QPoint(100, 24)},
        {"past the bottom right", QRect(700, 500, 300, 200), QPoint(500, 400)},
        {"larger than the area keeps its top left", QRect(-100, -100, 1000, 700), QPoint(0, 24)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeptInside(c.outer, available), c.expected);
    }
}

TEST(DialogPlacement, ABoxOverASmallWindowInTheCornerStaysOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    // Centred exactly, the 400 by 300 box would begin 140 pixels left of the screen and 110 above
    // it, so this position forces a correction.
    owner.setGeometry(screen.left(), screen.top(), 120, 80);
    owner.show();
    // The box is declared after its parent and so destroyed first, which detaches it before the
    // owner deletes its remaining children.
    QDialog box(&owner);
    box.resize(400, 300);

    CentreOverOwner(&box, &owner);
    EXPECT_GE(box.x(), screen.left());
    EXPECT_GE(box.y(), screen.top());

    // Over a window in the middle the box is centred, up to the frame it
    // does not have before it is shown.
    owner.setGeometry(screen.center().x() - 200, screen.center().y() - 150, 400, 300);
    // The box is now smaller than its owner, so keeping it on the screen should not shift it from
    // the centre.
    box.resize(200, 100);
    CentreOverOwner(&box, &owner);
    const QPoint offset = box.geometry().center() - owner.frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 8) << offset.x() << "," << offset.y();
}

} // namespace
