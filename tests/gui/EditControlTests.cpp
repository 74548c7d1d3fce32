// The QScintilla edit control: exact bytes, the length cap on typing, pasting
// and input-method text, and which changes count as the user's.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include <memory>
#include <random>
#include <string>

#include "framework/qt/ScintillaEdit.h"

namespace
{

// Taken from the control, so the rows below that sit at the edge (kLimit - 1, kLimit - 2) move
// with it. It counts bytes, not characters.
constexpr std::size_t kLimit = CScintillaEdit::MaxUserLength();

// Gives each test a control of its own, shown and focused, and counts how often it reports a
// change made by the user. Tests load text with SetBytes, which must not count, and then act
// through key events, the clipboard or Scintilla messages.
class EditControl : public ::testing::Test
{
protected:
    EditControl()
    {
        m_edit.resize(400, 300);
        m_edit.SetUserChangeHandler([this] { ++m_userChanges; });
        m_edit.show();
        m_edit.setFocus();
    }

    // Replaces the text with `length` bytes of 'x' and puts the caret at the end.
    void FillTo(std::size_t length)
    {
        // SetBytes puts the whole fill in at once, which is far quicker than typing up to the
        // limit and leaves no undo step behind.
        m_edit.SetBytes(std::string(length, 'x'));
        m_edit.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        // Later checks should see only what the test itself does after the fill.
        m_userChanges = 0;
    }

    // Sends one key press per QChar, with the text alone and no key code. A character outside the
    // BMP is two QChars and would be torn in two here, so it needs an event of its own.
    void Type(const QString& text)
    {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&m_edit, &press);
        }
    }

    // Goes through the application's clipboard, whose content stays there after the test.
    void Paste(const QString& text)
    {
        QApplication::clipboard()->setText(text);
        m_edit.DoPaste();
    }

    // Selects "world" of "helloworld".
    void SelectWorld() { m_edit.SendScintilla(QsciScintillaBase::SCI_SETSEL, 5UL, 10L); }

    CScintillaEdit m_edit;
    // Compared only with zero, since one action may be reported more than once.
    int m_userChanges = 0;
};

TEST_F(EditControl, KeepsEveryByteExactly)
{
    std::string all;
    // The counter is an int because a char could not reach 256 to end the loop.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"all 256 byte values", all},
        {"NUL inside", std::string("a\0b\0\0c", 6)},
        {"lone CR", "one\rtwo\r"},
        {"lone LF", "one\ntwo\n"},
        {"CR LF", "one\r\ntwo\r\n"},
        {"mixed line ends", "a\r\n\r\rb\n\n\r\nc\n\r"},
        {"empty", ""},
        {"Latin-1 high bytes", "\xA0\xE9\xFF\x80\x9F"},
        {"exactly the limit", std::string(kLimit, 'q')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_edit.SetBytes(c.bytes);
        EXPECT_EQ(m_edit.GetBytes(), c.bytes);
        EXPECT_EQ(m_edit.Length(), c.bytes.size());
        // An undo step left by loading would let the user undo back to the text before it.
        EXPECT_FALSE(m_edit.CanUndo()) << "loading leaves nothing to undo";
    }
    // One check covers all rows, as nothing in the loop resets the counter.
    EXPECT_EQ(m_userChanges, 0) << "replacing the text is not a user change";
}

// What UTF-8 mode does to text that is not UTF-8: nothing. Every byte goes in
// and comes out as it was, after the text was drawn and the caret walked
// over every character of it.
TEST_F(EditControl, Utf8ModeKeepsBytesThatAreNotUtf8)
{
    // Stops here if the control is not in UTF-8 mode, since the rows below would then prove
    // nothing about it.
    ASSERT_EQ(m_edit.SendScintilla(QsciScintillaBase::SCI_GETCODEPAGE), QsciScintillaBase::SC_CP_UTF8);
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    // A fixed seed keeps the noise the same from run to run, so a failure can be repeated.
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string noise;
    for (int i = 0; i < 4096; ++i)
        noise += static_cast<char>(byte(random));
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"all 256 byte values", all},
        {"random bytes", noise},
        {"lone CRs", "\r\ra\rb\r"},
        {"CRs and LFs mixed with UTF-8", "\xC3\xA9\r\n\r\xE2\x98\xBA\n\r"},
        {"continuation bytes alone", "\x80\xBF\x80"},
        {"a lead byte at the end", "abc\xE2"},
        {"a sequence cut short", "\xE2\x98z"},
        {"overlong encodings", "\xC0\x80\xC1\xBF\xE0\x80\x80"},
        {"encoded surrogates", "\xED\xA0\x80\xED\xBF\xBF"},
        {"past U+10FFFF and never valid", "\xF4\x90\x80\x80\xF5\xFE\xFF"},
        {"NUL between", std::string("\xE2\0\x98", 3)},
        {"Latin-1 text", "caf\xE9 na\xEFve"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_edit.SetBytes(c.bytes);
        m_edit.grab(); // draws the text
        m_edit.SendScintilla(QsciScintillaBase::SCI_DOCUMENTSTART);
        // As many steps as bytes are enough, because a step passes at least one byte. Where
        // characters take several bytes the caret reaches the end early and the remaining steps do
        // nothing.
        for (std::size_t i = 0; i < c.bytes.size(); ++i)
            m_edit.SendScintilla(QsciScintillaBase::SCI_CHARRIGHT);
        EXPECT_EQ(m_edit.GetBytes(), c.bytes);
        EXPECT_EQ(m_edit.Length(), c.bytes.size());
    }
    EXPECT_EQ(m_userChanges, 0);
}

TEST_F(EditControl, TypingBetweenInvalidBytesLeavesThemAlone)
{
    m_edit.SetBytes("\xFF\xE2\x98");
    // Position 1 lies between the stray 0xFF and the cut-short sequence 0xE2 0x98, so the letter
    // has invalid bytes on both sides.
    m_edit.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 1UL);
    Type(QStringLiteral("a"));
    // The literal is split because a hex escape takes every hex digit that follows: "\xFFa" would
    // be read as one escape.
    EXPECT_EQ(m_edit.GetBytes(), "\xFF"
                                 "a\xE2\x98");
}

TEST_F(EditControl, TypedCharactersGoInAsUtf8)
{
    const struct
    {
        const char* name;
        // The last row is a surrogate pair, which must arrive in a single event to become one
        // character of four bytes; hence no use of Type here.
        QString typed; // sent as the text of one key event
        std::string bytes;
    } cases[] = {
        {"Latin-1", QString(QChar(0xE9)), "\xC3\xA9"},
        {"outside Latin-1", QString(QChar(0x263A)), "\xE2\x98\xBA"},
        {"outside the BMP", QString::fromUcs4(U"\U0001F3B5"), "\xF0\x9F\x8E\xB5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_edit.SetBytes("");
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, c.typed);
        QApplication::sendEvent(&m_edit, &press);
        EXPECT_EQ(m_edit.GetBytes(), c.bytes);
    }
}

TEST_F(EditControl, CopyAndPasteKeepBytesThatAreNotUtf8)
{
    // Mixes a valid character (0xC3 0xA9) with bytes that no UTF-8 text can hold, so both ways of
    // reading the clipboard can be checked.
    const std::string bytes = "a\xFF\xE2\x98\xC3\xA9\x80z";
    m_edit.SetBytes(bytes);
    m_edit.SendScintilla(QsciScintillaBase::SCI_SELECTALL);
    m_edit.DoCopy();
    // Other programs get the text as UTF-8, the valid part readable.
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QChar(0xE9)));
    // Also drops the selection; otherwise the paste would replace the text instead of doubling it.
    m_edit.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    m_edit.DoPaste();
    // Clipboard text as Unicode cannot carry the invalid bytes, so this passes only if the copy
    // brings the raw bytes along as well.
    EXPECT_EQ(m_edit.GetBytes(), bytes + bytes);
}

TEST_F(EditControl, TypingIsAUserChangeAndEnterInsertsCrLf)
{
    m_edit.SetBytes("ab");
    m_edit.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    QTest::keyClick(&m_edit, Qt::Key_Return);
    Type(QStringLiteral("c"));
    // The Return key must give both CR and LF, whatever the platform's own line end is.
    EXPECT_EQ(m_edit.GetBytes(), "ab\r\nc");
    EXPECT_GT(m_userChanges, 0);
    EXPECT_TRUE(m_edit.CanUndo());

    // Reset so that the count below comes from Undo and not from the typing.
    m_userChanges = 0;
    m_edit.DoUndo();
    EXPECT_GT(m_userChanges, 0) << "Undo is a user change";
}

// Every way the user changes the text is reported once it is made, with an
// assistive technology listening and without one (when Scintilla does not
// report each insertion and the control learns of a change before it is made).
TEST_F(EditControl, EveryKindOfChangeIsReportedWithAndWithoutAccessibility)
{
    // Returns a function that clicks the key later, so a row can hold the action and run it once
    // the text is set up.
    const auto key = [this](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        return [this, k, mods] { QTest::keyClick(&m_edit, k, mods); };
    };
    // Builds the menu when the action runs, as its entries depend on the selection at that time.
    // The ampersand that marks the mnemonic is stripped from a copy of the text before comparing.
    const auto contextMenu = [this](const char* name) {
        return [this, name] {
            std::unique_ptr<QMenu> menu(m_edit.CreateContextMenu());
            for (QAction* action : menu->actions())
                if (action->text().remove(QLatin1Char('&')) == QLatin1String(name))
                    action->trigger();
        };
    };
    const struct
    {
        const char* name;
        std::function<void()> act;
        std::string expected;
        bool atOnce; // reported before the act returns, not on the event loop's next turn
    } cases[] = {
        {"a typed letter", [this] { Type(QStringLiteral("x")); }, "helloxworld", true},
        {"Backspace", key(Qt::Key_Backspace), "hellworld", true},
        {"Enter", key(Qt::Key_Return), "hello\r\nworld", true},
        {"Delete over the selection", [this, key] { SelectWorld(), key(Qt::Key_Delete)(); }, "hello", true},
        {"typing over the selection", [this] { SelectWorld(), Type(QStringLiteral("!")); }, "hello!", true},
        {"Undo", [this] { Type(QStringLiteral("x")), m_userChanges = 0, m_edit.DoUndo(); }, "helloworld", true},
        {"Ctrl+Y",
         [this] {
             // The counter is zeroed after the Undo, so only the redo by Ctrl+Y can raise it.
             Type(QStringLiteral("x")), m_edit.DoUndo(), m_userChanges = 0;
             QTest::keyClick(&m_edit, Qt::Key_Y, Qt::ControlModifier);
         },
         "helloxworld", true},
        {"Cut", [this] { SelectWorld(), m_edit.DoCut(); }, "hello", true},
        {"Paste", [this] { Paste(QStringLiteral("<p>")); }, "hello<p>world", true},
        {"input-method text",
         [this] {
             // A commit string with no composition before it, as when an input method delivers
             // finished text.
             QInputMethodEvent e;
             e.setCommitString(QStringLiteral("ab"));
             QApplication::sendEvent(&m_edit, &e);
         },
         "helloabworld", true},
        {"the context menu's Delete", [this, contextMenu] { SelectWorld(), contextMenu("Delete")(); }, "hello", false},
    };
    for (const bool listening : {false, true}) {
        // This switch belongs to the whole process, not to the control, and is therefore put back
        // to off after the loop.
        QAccessible::setActive(listening);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (listening ? ", accessibility on" : ", accessibility off"));
            m_edit.SetBytes("helloworld");
            // Puts the caret between "hello" and "world", so Backspace takes the "o" and gives
            // "hellworld", while an insertion lands in the middle.
            m_edit.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 5UL);
            m_userChanges = 0;
            c.act();
            EXPECT_EQ(m_edit.GetBytes(), c.expected);
            // Rows marked atOnce must have reported by now, without the event loop running; the
            // context menu's Delete gets up to a second of it.
            if (c.atOnce)
                EXPECT_GT(m_userChanges, 0);
            else
                EXPECT_TRUE(QTest::qWaitFor([this] { return m_userChanges > 0; }, 1000));
        }
    }
    QAccessible::setActive(false);
}

// An assistive technology that comes reads the text through QScintilla's
// interface; while none listens, the control has a plain one.
TEST_F(EditControl, AccessibilityThatComesOnGetsTheText)
{
    m_edit.SetBytes("some text");
    // Asks for the interface anew on each call, because the control answers with a different one
    // after accessibility is switched. A null interface and one without text give the same marker
    // string.
    const auto text = [this]() -> std::string {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&m_edit);
        QAccessibleTextInterface* textInterface = iface != nullptr ? iface->textInterface() : nullptr;
        if (textInterface == nullptr)
            return "(no text interface)";
        return textInterface->text(0, textInterface->characterCount()).toStdString();
    };
    EXPECT_EQ(text(), "(no text interface)");
    QAccessible::setActive(true);
    EXPECT_EQ(text(), "some text");
    // Loading left the caret at the start, so the letter goes in front. The next check shows that
    // the interface follows edits and does not hold a copy from when it was made.
    Type(QStringLiteral("X"));
    EXPECT_EQ(text(), "Xsome text");
    QAccessible::setActive(false);
    EXPECT_EQ(text(), "(no text interface)");
}

// The line numbers' margin widens with the line that needs a fourth digit.
TEST_F(EditControl, LineNumberMarginFollowsTypedLines)
{
    m_edit.SetLineNumbers(true);
    std::string lines;
    // Adds 998 line ends, and the empty rest after the last one counts as a line too, which makes
    // 999.
    for (int line = 1; line < 999; ++line)
        lines += "\r\n";
    m_edit.SetBytes(lines); // 999 lines
    m_edit.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    const int narrow = m_edit.marginWidth(0);
    QTest::keyClick(&m_edit, Qt::Key_Return);
    EXPECT_GT(m_edit.marginWidth(0), narrow);
    // Backspace takes the CR LF as a unit, so the count is back at 999 and the margin must shrink
    // again.
    QTest::keyClick(&m_edit, Qt::Key_Backspace);
    EXPECT_EQ(m_edit.marginWidth(0), narrow);
}

// The limit is applied character by character: with one byte free, "ab" puts in the "a" and
// refuses the "b". U+263A with two bytes free is refused whole.
TEST_F(EditControl, TypingStopsAtTheLimit)
{
    const struct
    {
        const char* name;
        std::size_t start;
        QString typed;
        std::size_t expectedLength;
    } cases[] = {
        {"room for one of two", kLimit - 1, QStringLiteral("ab"), kLimit},
        {"full: nothing goes in", kLimit, QStringLiteral("a"), kLimit},
        {"well below the limit", 10, QStringLiteral("abc"), 13},
        // U+263A takes three bytes in UTF-8, and goes in whole or not at all.
        {"a character needs room for all its bytes", kLimit - 2, QString(QChar(0x263A)), kLimit - 2},
        {"a character that fits", kLimit - 3, QString(QChar(0x263A)), kLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FillTo(c.start);
        Type(c.typed);
        EXPECT_EQ(m_edit.Length(), c.expectedLength);
        // Equal lengths pick out the rows where nothing went in. FillTo left the counter at zero
        // and no undo step, so anything found here would come from the refused key.
        if (c.start == c.expectedLength) {
            EXPECT_EQ(m_userChanges, 0) << "a refused key changes nothing";
            EXPECT_FALSE(m_edit.CanUndo()) << "a refused key leaves no undo step";
        }
    }
}

TEST_F(EditControl, EnterNeedsRoomForBothLineEndBytes)
{
    // One byte is free but CR LF needs two, and half a line end must not be left behind.
    FillTo(kLimit - 1);
    QTest::keyClick(&m_edit, Qt::Key_Return);
    EXPECT_EQ(m_edit.Length(), kLimit - 1);

    // Exactly two bytes free: the line end fits and fills the text to the limit.
    FillTo(kLimit - 2);
    QTest::keyClick(&m_edit, Qt::Key_Return);
    EXPECT_EQ(m_edit.Length(), kLimit);
    EXPECT_EQ(m_edit.GetBytes().substr(kLimit - 2), "\r\n");
}

// Pasted text is first turned into what would be stored, with CR LF line ends and UTF-8 bytes, and
// then cut at the last whole unit that fits. With two bytes free, "a\nb" counts as "a", CR, LF,
// "b": the line end would need bytes two and three, so only "a" goes in.
TEST_F(EditControl, PasteIsCutToTheRoomLeft)
{
    const struct
    {
        const char* name;
        std::size_t start;
        QString pasted;
        std::string expectedTail; // the bytes after the 'x' fill
    } cases[] = {
        {"fits", 100, QStringLiteral("abc"), "abc"},
        {"cut to the room", kLimit - 2, QStringLiteral("abcdef"), "ab"},
        {"full", kLimit, QStringLiteral("abc"), ""},
        {"never splits CR LF", kLimit - 3, QStringLiteral("ab\r\ncd"), "ab"},
        {"CR LF that fits", kLimit - 4, QStringLiteral("ab\r\ncd"), "ab\r\n"},
        {"lone LF becomes CR LF and counts as two", kLimit - 2, QStringLiteral("a\nb"), "a"},
        {"lone LF that fits as CR LF", kLimit - 3, QStringLiteral("a\nb"), "a\r\n"},
        // The cap counts bytes and never splits a character's UTF-8 bytes.
        {"a character is not split", kLimit - 3, QString::fromUtf8("a\xE2\x98\xBA"), "a"},
        {"a character that fits", kLimit - 4,
         QString::fromUtf8("a\xE2\x98\xBA"
                           "b"),
         "a\xE2\x98\xBA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FillTo(c.start);
        Paste(c.pasted);
        const std::string bytes = m_edit.GetBytes();
        // Must stop the test, since substr throws if the start lies past the end of the text.
        ASSERT_GE(bytes.size(), c.start);
        EXPECT_EQ(bytes.substr(c.start), c.expectedTail);
        EXPECT_LE(bytes.size(), kLimit);
    }
}

// Pasting replaces the selection, so its bytes count as room. The text is full, five bytes are
// selected, and five of the eight pasted digits go in.
TEST_F(EditControl, PasteOverASelectionCountsTheFreedRoom)
{
    FillTo(kLimit);
    // Select the last five characters and paste eight over them.
    m_edit.SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(kLimit - 5),
                         static_cast<long>(kLimit));
    Paste(QStringLiteral("12345678"));
    const std::string bytes = m_edit.GetBytes();
    EXPECT_EQ(bytes.size(), kLimit);
    // Shows that the start of the pasted text is kept and its end dropped.
    EXPECT_EQ(bytes.substr(kLimit - 5), "12345");
    EXPECT_GT(m_userChanges, 0);
}

// QScintilla inserts committed text one character at a time, and the guard
// refuses each insertion that would pass the limit.
TEST_F(EditControl, InputMethodTextStopsAtTheLimit)
{
    // With two bytes free the commit of "abc" is not refused as a whole: "a" and "b" go in and "c"
    // does not.
    const struct
    {
        const char* name;
        std::size_t start;
        QString commit;
        std::size_t expectedLength;
    } cases[] = {
        {"fits", 10, QStringLiteral("abc"), 13},
        {"would pass the limit", kLimit - 2, QStringLiteral("abc"), kLimit},
        {"full", kLimit, QStringLiteral("abc"), kLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FillTo(c.start);
        QInputMethodEvent event;
        event.setCommitString(c.commit);
        QApplication::sendEvent(&m_edit, &event);
        EXPECT_EQ(m_edit.Length(), c.expectedLength);
    }
}

TEST_F(EditControl, CtrlASelectsAll)
{
    m_edit.SetBytes("hello\r\nworld");
    QTest::keyClick(&m_edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(m_edit.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART), 0);
    // Five bytes, two for CR LF and five more: positions count both line end bytes.
    EXPECT_EQ(m_edit.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND), 12);
    EXPECT_EQ(m_edit.GetBytes(), "hello\r\nworld");
}

TEST_F(EditControl, CtrlShiftZAndCtrlYRedo)
{
    // Both shortcuts must redo; the loop starts from an empty text for each, so the second does
    // not build on the first.
    for (const QKeyCombination redo : {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z),
                                       QKeyCombination(Qt::ControlModifier, Qt::Key_Y)}) {
        SCOPED_TRACE(QKeySequence(redo).toString().toStdString());
        m_edit.SetBytes("");
        Type(QStringLiteral("ab"));
        m_edit.DoUndo();
        // A single Undo has to take back both letters, as letters typed in a row form one step. If
        // it took only the "b", the redo below would prove less than it seems to.
        ASSERT_EQ(m_edit.GetBytes(), "");
        QTest::keyClick(&m_edit, redo.key(), redo.keyboardModifiers());
        EXPECT_EQ(m_edit.GetBytes(), "ab");
    }
}

// The right-click menu follows the Edit menu's rules: Paste needs text on
// the clipboard, Cut and Copy a selection, Undo something to undo.
TEST_F(EditControl, ContextMenuEnablesAsTheEditMenu)
{
    // Builds a new menu for each question, so the answer reflects the clipboard, selection and
    // undo state at that moment.
    auto enabled = [this](const char* name) {
        std::unique_ptr<QMenu> menu(m_edit.CreateContextMenu());
        for (QAction* action : menu->actions())
            if (action->text().remove(QLatin1Char('&')) == QLatin1String(name))
                return action->isEnabled();
        // The false returned next would satisfy an EXPECT_FALSE, so a missing entry has to be
        // recorded as a failure of its own.
        ADD_FAILURE() << "no " << name;
        return false;
    };
    m_edit.SetBytes("hello");
    // The clipboard is shared by the whole process and may still hold text from another test.
    QApplication::clipboard()->clear();
    EXPECT_FALSE(enabled("Paste")) << "empty clipboard";
    EXPECT_FALSE(enabled("Cut"));
    EXPECT_FALSE(enabled("Copy"));
    EXPECT_FALSE(enabled("Undo"));
    EXPECT_TRUE(enabled("Select All"));

    QApplication::clipboard()->setText(QStringLiteral("x"));
    m_edit.SendScintilla(QsciScintillaBase::SCI_SETSEL, 0UL, 2L);
    EXPECT_TRUE(enabled("Paste"));
    EXPECT_TRUE(enabled("Cut"));
    EXPECT_TRUE(enabled("Copy"));
    // The cut is what gives Undo something to take back; before it the menu showed Undo disabled.
    m_edit.DoCut();
    EXPECT_TRUE(enabled("Undo"));
}

TEST_F(EditControl, FindSelectsTheNextAndPreviousMatchRoundTheEnd)
{
    // Positions are bytes: the UTF-8 character before each match counts three.
    m_edit.SetBytes("\xE2\x98\xBA"
                    "abc ABC \xFF abc");
    m_edit.SetFindText(QStringLiteral("abc"));
    // Yields start and end as a pair of longs, the type Scintilla's messages return, which is why
    // the expected values carry an L.
    auto selection = [this] {
        return std::pair(m_edit.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART),
                         m_edit.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND));
    };
    QTest::keyClick(&m_edit, Qt::Key_F3);
    EXPECT_EQ(selection(), std::pair(3L, 6L));
    QTest::keyClick(&m_edit, Qt::Key_F3);
    EXPECT_EQ(selection(), std::pair(7L, 10L)) << "without regard to case";
    QTest::keyClick(&m_edit, Qt::Key_F3);
    EXPECT_EQ(selection(), std::pair(13L, 16L)) << "past a byte that is not UTF-8";
    QTest::keyClick(&m_edit, Qt::Key_F3);
    EXPECT_EQ(selection(), std::pair(3L, 6L)) << "round the end";
    QTest::keyClick(&m_edit, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(selection(), std::pair(13L, 16L)) << "backwards round the start";
    QTest::keyClick(&m_edit, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(selection(), std::pair(7L, 10L));

    // The only match lies before the current selection, so this search too has to go round the
    // end.
    m_edit.SetFindText(QString(QChar(0x263A)));
    EXPECT_TRUE(m_edit.FindNext(true));
    EXPECT_EQ(selection(), std::pair(0L, 3L)) << "a character outside Latin-1";
    m_edit.SetFindText(QStringLiteral("xyz"));
    EXPECT_FALSE(m_edit.FindNext(true));
    EXPECT_EQ(m_edit.GetBytes(), "\xE2\x98\xBA"
                                 "abc ABC \xFF abc")
        << "finding changes nothing";
    // Selecting a match moves the caret but must not be taken for an edit.
    EXPECT_EQ(m_userChanges, 0);
}

// A search that finds nothing marks the find field (tinted, "Not found"
// beside it), shows the bar when F3 came without it, and the mark goes when
// the field changes or a later search finds.
TEST_F(EditControl, FindingNothingMarksTheFindField)
{
    m_edit.SetBytes("one two one");
    m_edit.SetFindText(QStringLiteral("one"));
    CFindBar* bar = m_edit.FindBar();
    ASSERT_NE(bar, nullptr);
    auto* label = bar->findChild<QLabel*>(QStringLiteral("findNotFound"));
    ASSERT_NE(label, nullptr);
    // Read before any search has failed, as the untinted colour to compare with.
    const QColor plain = bar->Field()->palette().color(QPalette::Base);
    // All three signs have to agree. isVisibleTo asks whether the label would show if the bar did,
    // so the answer does not depend on the bar being hidden.
    const auto marked = [&]() {
        return bar->IsNotFound() && label->isVisibleTo(bar) && bar->Field()->palette().color(QPalette::Base) != plain;
    };
    // Not simply the opposite of marked: it also fails if just one of the three signs is left
    // over.
    const auto unmarked = [&]() {
        return !bar->IsNotFound() && !label->isVisibleTo(bar) && bar->Field()->palette().color(QPalette::Base) == plain;
    };
    // The steps run in order, each from the state the one before it left, so they cannot be
    // reordered or run alone.
    const struct
    {
        const char* name;
        std::function<void()> act;
        bool marked;
    } steps[] = {
        {"found", [&]() { QTest::keyClick(&m_edit, Qt::Key_F3); }, false},
        {"nothing found, F3 with the bar hidden",
         [&]() {
             // With the bar hidden the mark would go unseen, so the failed F3 must bring the bar
             // back; the check after the step looks for that.
             m_edit.HideFindBar();
             bar->Field()->setText(QStringLiteral("xyz"));
             QTest::keyClick(&m_edit, Qt::Key_F3);
         },
         true},
        {"the field changes", [&]() { bar->Field()->setText(QStringLiteral("xy")); }, false},
        {"nothing found again", [&]() { EXPECT_FALSE(m_edit.FindNext(true)); }, true},
        {"found again",
         [&]() {
             // With signals blocked, changing the field cannot clear the mark by itself, so only
             // the successful search can. The row also needs FindNext to read the field's current
             // text, as no change signal announced it.
             bar->Field()->blockSignals(true);
             bar->Field()->setText(QStringLiteral("two"));
             bar->Field()->blockSignals(false);
             EXPECT_TRUE(m_edit.FindNext(true));
         },
         false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_TRUE(step.marked ? marked() : unmarked());
        if (step.marked) {
            EXPECT_TRUE(m_edit.IsFindBarShown()) << "the mark is in view";
        }
    }
}

TEST_F(EditControl, CtrlFOpensTheFindBarAndItsKeysStayInIt)
{
    m_edit.SetBytes("one two one");
    // Selects "two"; the two matches for "one" then lie on either side, at 0 and at 8.
    m_edit.SendScintilla(QsciScintillaBase::SCI_SETSEL, 4UL, 7L);
    QTest::keyClick(&m_edit, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(m_edit.IsFindBarShown());
    QLineEdit* field = m_edit.FindBar()->Field();
    EXPECT_EQ(field->text(), QStringLiteral("two")) << "the selection is proposed";

    // The proposed word is removed first, so that the typed one does not end up next to it.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("one"));
    QTest::keyClick(field, Qt::Key_Return);
    // The search goes on from the selected "two", so the next match is at 8; the F3 after it wraps
    // round to 0.
    EXPECT_EQ(m_edit.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART), 8);
    QTest::keyClick(field, Qt::Key_F3);
    EXPECT_EQ(m_edit.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART), 0);
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(m_edit.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART), 8) << "Shift+Enter goes back";
    QTest::keyClick(field, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(m_edit.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART), 0);
    QTest::keyClick(field, Qt::Key_D, Qt::ControlModifier); // an editor key the field does not take
    // Had Ctrl+D reached the editor, it could have duplicated the line.
    EXPECT_EQ(m_edit.GetBytes(), "one two one") << "keys in the bar never edit the text";

    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(m_edit.IsFindBarShown());
    EXPECT_EQ(m_userChanges, 0);
}

TEST_F(EditControl, InsertDoesNotSwitchToOvertyping)
{
    m_edit.SetBytes("hello");
    QTest::keyClick(&m_edit, Qt::Key_Insert);
    // The caret stands at the start, so overtyping would give "abllo" instead of "abhello".
    Type(QStringLiteral("ab"));
    EXPECT_EQ(m_edit.GetBytes(), "abhello");
}

// Scintilla binds several of these keys to line and case commands by default, and Alt with a
// letter could be taken for typing. A key that comes through would alter the text or report a
// change.
TEST_F(EditControl, EditorLineAndCaseKeysChangeNothing)
{
    const struct
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"Ctrl+D duplicates no line", Qt::Key_D, Qt::ControlModifier},
        {"Ctrl+L cuts no line", Qt::Key_L, Qt::ControlModifier},
        {"Ctrl+Shift+L deletes no line", Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier},
        {"Ctrl+T swaps no lines", Qt::Key_T, Qt::ControlModifier},
        {"Ctrl+U lowers no case", Qt::Key_U, Qt::ControlModifier},
        {"Ctrl+Shift+U raises no case", Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier},
        {"Alt+Q types no letter", Qt::Key_Q, Qt::AltModifier},
        {"Alt+Shift+Q types no letter", Qt::Key_Q, Qt::AltModifier | Qt::ShiftModifier},
        {"Alt+1 types no digit", Qt::Key_1, Qt::AltModifier},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        m_edit.SetBytes("one\r\nTwo");
        // The selection makes a slip visible: a case command would alter the mixed-case "Two", a
        // typed letter would replace it, and a line command has a second line to work on.
        m_edit.SendScintilla(QsciScintillaBase::SCI_SETSEL, 5L, 8L); // "Two" selected, caret on line 2
        m_userChanges = 0;
        QTest::keyClick(&m_edit, k.key, k.modifiers);
        EXPECT_EQ(m_edit.GetBytes(), "one\r\nTwo");
        EXPECT_EQ(m_userChanges, 0);
    }
}

TEST_F(EditControl, EditEnabledStates)
{
    m_edit.SetBytes("hello");
    EXPECT_FALSE(m_edit.CanUndo());
    EXPECT_FALSE(m_edit.HasSelection());
    m_edit.SendScintilla(QsciScintillaBase::SCI_SETSEL, 0UL, 2L);
    EXPECT_TRUE(m_edit.HasSelection());
    // Cuts "he", which leaves "llo" and one step for the Undo below to restore.
    m_edit.DoCut();
    EXPECT_EQ(m_edit.GetBytes(), "llo");
    EXPECT_TRUE(m_edit.CanUndo());
    m_edit.DoUndo();
    EXPECT_EQ(m_edit.GetBytes(), "hello");
}

} // namespace
