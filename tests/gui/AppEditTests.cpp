// The editor in the whole program: the keys every Linux editor has working
// beside the accelerators, the right-click menu agreeing with the Edit menu,
// Find, and a word in the status bar when the length cap cuts something off.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "framework/core/Document.h"
#include "framework/core/EditView.h"
#include "framework/core/Ids.h"
#include "framework/qt/ScintillaEdit.h"
#include "tests/gui/AppFixture.h"

#include "document/TalliskView.h"

namespace
{

// Runs the editor inside the whole program and compares what keys do with what the menus allow.
// The fixture fills the text to a chosen length and reads the state of a right-click entry, which
// the tests hold against the Edit menu's. The limit is the view's own constant, while the expected
// messages spell it out as 1,048,575, so changing the constant means changing those texts. The cap
// test also waits for the live check, because its outcome arrives later and could replace the
// message in the status bar.
constexpr std::size_t kLimit = CEditView::kMaxText;

class AppEdit : public AppTest
{
protected:
    // The text replaced by `length` bytes of 'x', the caret at the end.
    void FillTo(std::size_t length)
    {
        View()->SetWindowText(std::string(length, 'x'));
        // The cases type or paste at the caret, so it must stand after the last byte for the tail
        // of the text to show what went in.
        Edit()->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    }

    bool ContextMenuEnables(const char* name)
    {
        // The caller owns the menu, and the smart pointer deletes it on each way out of the loop.
        const std::unique_ptr<QMenu> menu(Edit()->CreateContextMenu());
        // Drops the "&" that marks the access key, so "&Paste" matches "Paste".
        for (QAction* action : menu->actions())
            if (action->text().remove(QLatin1Char('&')) == QLatin1String(name))
                return action->isEnabled();
        // Records a failure, so that a missing entry is not mistaken for a disabled one.
        ADD_FAILURE() << "no " << name;
        return false;
    }
};

TEST_F(AppEdit, CtrlASelectsAllAndCtrlShiftZRedoesBesideTheAccelerators)
{
    ASSERT_TRUE(Start());
    Type("abc");
    // One undo takes back all three typed letters, and one redo brings them back.
    Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(Text(), "");
    Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Text(), "abc");
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(Edit()->HasSelection());
    EXPECT_TRUE(IsEnabled(ID_EDIT_CUT)) << "the Edit menu sees the selection";
}

TEST_F(AppEdit, TheRightClickMenuEnablesPasteAsTheEditMenuDoes)
{
    ASSERT_TRUE(Start());
    Type("abc");
    for (const bool clipboardText : {false, true}) {
        SCOPED_TRACE(clipboardText ? "text on the clipboard" : "empty clipboard");
        if (clipboardText)
            QApplication::clipboard()->setText(QStringLiteral("x"));
        else
            QApplication::clipboard()->clear();
        EXPECT_EQ(ContextMenuEnables("Paste"), IsEnabled(ID_EDIT_PASTE));
        // That the two menus agree is not enough, since both could be wrong; this ties them to
        // what the clipboard holds.
        EXPECT_EQ(ContextMenuEnables("Paste"), clipboardText);
        EXPECT_EQ(ContextMenuEnables("Undo"), IsEnabled(ID_EDIT_UNDO));
        EXPECT_EQ(ContextMenuEnables("Copy"), IsEnabled(ID_EDIT_COPY));
    }
}

TEST_F(AppEdit, CtrlFOpensTheFindBarWithThePromptOfFind)
{
    ASSERT_TRUE(Start());
    View()->SetWindowText("one two one");
    Key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Edit()->IsFindBarShown());
    EXPECT_EQ(Edit()->FindBar()->toolTip(), QStringLiteral("Find the specified text"));
    QTest::keyClicks(Edit()->FindBar()->Field(), QStringLiteral("two"));
    QTest::keyClick(Edit()->FindBar()->Field(), Qt::Key_Return);
    EXPECT_EQ(Edit()->selectedText(), QStringLiteral("two"));
    EXPECT_FALSE(Doc()->IsModified()) << "finding is no edit";
}

TEST_F(AppEdit, TheStatusBarSaysHowMuchTheCapLeftOut)
{
    ASSERT_TRUE(Start());
    const struct
    {
        const char* name;
        std::size_t start;
        std::function<void(AppEdit&)> act;
        std::string expectedTail;
        std::string message;
    } cases[] = {
        {"a paste cut short", kLimit - 2,
         [](AppEdit& t) {
             // Two bytes are free, so "ab" goes in and the three bytes "cde" are left out.
             QApplication::clipboard()->setText(QStringLiteral("abcde"));
             t.Key(Qt::Key_V, Qt::ControlModifier);
         },
         "xab", "The text is limited to 1,048,575 bytes: 3 bytes were not inserted."},
        {"a paste cut short over a selection (a deletion, then an insertion)", kLimit - 2,
         [](AppEdit& t) {
             // Selects the last byte. Replacing it adds one byte to the two that are free, so
             // "abc" fits and two bytes are left out.
             t.Edit()->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(kLimit - 3),
                                     static_cast<long>(kLimit - 2));
             QApplication::clipboard()->setText(QStringLiteral("abcde"));
             t.Key(Qt::Key_V, Qt::ControlModifier);
         },
         "abc", "The text is limited to 1,048,575 bytes: 2 bytes were not inserted."},
        {"a key at the limit", kLimit, [](AppEdit& t) { t.Type("q"); }, "xxx",
         "The text is limited to 1,048,575 bytes: 1 byte was not inserted."},
        {"a character of three bytes with room for two", kLimit - 2,
         [](AppEdit& t) {
             // U+263A takes three bytes in UTF-8 and two are free. The character is refused whole
             // instead of being cut, so the tail stays "xxx" and all three bytes are reported.
             QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(0x263A)));
             QApplication::sendEvent(t.Edit(), &press);
         },
         "xxx", "The text is limited to 1,048,575 bytes: 3 bytes were not inserted."},
    };
    // With an assistive technology listening, the editor reports each
    // insertion and deletion as it is made; without, once per event.
    for (const bool listening : {false, true}) {
        QAccessible::setActive(listening);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (listening ? ", accessibility on" : ", accessibility off"));
            FillTo(c.start);
            c.act(*this);
            const std::string text = Text();
            EXPECT_EQ(text.substr(text.size() - 3), c.expectedTail);
            EXPECT_EQ(PaneText(0), c.message);
            // The live check's outcome, once delivered, does not take its place.
            const auto* view = dynamic_cast<const CTalliskView*>(View());
            ASSERT_NE(view, nullptr);
            // The check runs over about a megabyte of text, hence the long wait. Processing the
            // events afterwards lets whatever is still queued reach the status bar before the
            // message is read again.
            EXPECT_TRUE(QTest::qWaitFor([&]() { return !view->GetLiveCheck()->IsPending(); }, 20000));
            QCoreApplication::processEvents();
            EXPECT_EQ(PaneText(0), c.message);
        }
    }
    // The setting belongs to the whole process, so it is switched off for the tests that follow.
    QAccessible::setActive(false);
}

} // namespace
