#include "framework/qt/ScintillaEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <algorithm>
#include <cmath>

namespace
{

// Characters a key press adds to the text before any selection is removed,
// or 0 when the key inserts nothing (commands, navigation, control keys).
std::size_t InsertedByKey(const QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return mods == Qt::NoModifier ? 2 : 0; // CR LF
    if (e->key() == Qt::Key_Tab)
        return mods == Qt::NoModifier && !(e->modifiers() & Qt::ShiftModifier) ? 1 : 0;
    // QScintilla inserts the text of any key it has no command for, Alt held
    // or not (keyPressEvent stops those with Alt); control characters it drops.
    const QString text = e->text();
    if (text.isEmpty() || text.front().unicode() < 0x20 || text.front().unicode() == 0x7F)
        return 0;
    // The text goes in as UTF-8: the cap counts its bytes.
    return static_cast<std::size_t>(text.toUtf8().size());
}

// A key with Alt but not Ctrl. One that no menu or command took types
// nothing, as in a plain edit control. AltGr arrives as its own modifier, not
// as Alt, so typing with it is unaffected.
bool IsAltKey(const QKeyEvent* e)
{
    return (e->modifiers() & Qt::AltModifier) && !(e->modifiers() & Qt::ControlModifier);
}

// Turns lone CR, lone LF and CR LF into CR LF, as QScintilla does to pasted
// text whatever its paste setting says; the cut to the room left must see the
// line ends as they will be inserted.
QByteArray WithCrLf(const QByteArray& in)
{
    QByteArray out;
    out.reserve(in.size() + in.size() / 8);
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < in.size() && in[i + 1] == '\n')
                ++i;
        } else if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

// Where to cut UTF-8 text to at most `room` bytes without splitting a
// character: back over continuation bytes to the start of the one that would
// be cut. A byte that starts nothing (invalid text) is cut like any other.
qsizetype Utf8CutAt(const QByteArray& text, qsizetype room)
{
    if (room >= text.size())
        return text.size();
    qsizetype cut = room;
    for (qsizetype back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back)
        --cut;
    // Only a lead byte of a long enough sequence makes the cut earlier.
    const auto lead = static_cast<unsigned char>(text[cut]);
    const qsizetype need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return cut + need > room && cut < room ? cut : room;
}

// The bytes themselves travel with copied text under this type, so that a copy
// and paste inside the program keeps bytes that are not UTF-8.
const QString kBytesMimeType = QStringLiteral("application/x-tallisk-bytes");

} // namespace

CScintillaEdit::CScintillaEdit(QWidget* parent) : QsciScintilla(parent)
{
    // The text is shown and typed as UTF-8. Scintilla keeps the document's
    // bytes as they are in this mode: a byte that is not valid UTF-8 shows as
    // a hexadecimal blob and is never replaced (framework/README.md has the
    // measurements).
    setUtf8(true);
    setEolMode(EolWindows);
    setEolVisibility(false);

    SetWrap(true);
    // Keep the layout of the visible page, which repaints and scrolling use.
    SendScintilla(SCI_SETLAYOUTCACHE, static_cast<unsigned long>(SC_CACHE_PAGE));

    // A plain edit control: no margins, no folding, a single selection.
    for (int margin = 0; margin < 5; ++margin)
        setMarginWidth(margin, 0);
    SendScintilla(SCI_SETMULTIPLESELECTION, 0L);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);

    // Ctrl+A selects nothing in this edit control: the framework's own
    // keys are the accelerator table's, and it has none for Select All.
    // Insert alone does nothing either: an edit control has no overtype
    // mode, and no pane would show it.
    for (QsciCommand* cmd : standardCommands()->commands()) {
        for (const QKeyCombination unbound :
             {QKeyCombination(Qt::ControlModifier, Qt::Key_A), QKeyCombination(Qt::Key_Insert)}) {
            if (cmd->key() == unbound.toCombined())
                cmd->setKey(0);
            if (cmd->alternateKey() == unbound.toCombined())
                cmd->setAlternateKey(0);
        }
    }

    // Nor does it have an editor's line, case and zoom commands: in a plain
    // edit control Ctrl+D, Ctrl+L, Ctrl+T, Ctrl+U and the like change nothing.
    for (const QsciCommand::Command command :
         {QsciCommand::LineDelete, QsciCommand::LineCut, QsciCommand::LineCopy, QsciCommand::LineTranspose,
          QsciCommand::LineDuplicate, QsciCommand::SelectionDuplicate, QsciCommand::MoveSelectedLinesUp,
          QsciCommand::MoveSelectedLinesDown, QsciCommand::SelectionLowerCase, QsciCommand::SelectionUpperCase,
          QsciCommand::ReverseLines, QsciCommand::ZoomIn, QsciCommand::ZoomOut}) {
        if (QsciCommand* cmd = standardCommands()->find(command)) {
            cmd->setKey(0);
            cmd->setAlternateKey(0);
        }
    }

    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int modificationType, const char* text, int length, int, int, int, int, int, int) {
                OnModified(position, modificationType, text, length);
            });
}

void CScintillaEdit::SetWrap(bool wrap)
{
    // Wrapped lines never need horizontal scrolling.
    setWrapMode(wrap ? WrapWord : WrapNone);
    SetHorizontalScrollBar(!wrap);
}

void CScintillaEdit::SetHorizontalScrollBar(bool shown)
{
    SendScintilla(SCI_SETHSCROLLBAR, static_cast<unsigned long>(shown));
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, static_cast<unsigned long>(shown));
}

void CScintillaEdit::SetVerticalScrollBar(bool shown)
{
    SendScintilla(SCI_SETVSCROLLBAR, static_cast<unsigned long>(shown));
}

void CScintillaEdit::SetBytes(std::string_view bytes)
{
    m_replacing = true;
    // Inserting with wrapping on lays out every line at once (half a second
    // and more for a megabyte). Inserted with wrapping off, the text shows at
    // once and Scintilla wraps it in idle time, the visible lines first.
    // APPENDTEXT takes a length, so NUL bytes go in too, and leaves the caret
    // at the start.
    const long wrap = SendScintilla(SCI_GETWRAPMODE);
    SendScintilla(SCI_SETWRAPMODE, static_cast<unsigned long>(SC_WRAP_NONE));
    SendScintilla(SCI_SETUNDOCOLLECTION, 0L);
    SendScintilla(SCI_CLEARALL);
    if (!bytes.empty())
        SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(bytes.size()), bytes.data());
    SendScintilla(SCI_SETUNDOCOLLECTION, 1L);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETSAVEPOINT);
    SendScintilla(SCI_SETWRAPMODE, static_cast<unsigned long>(wrap));
    m_replacing = false;
}

std::string CScintillaEdit::GetBytes() const
{
    const std::size_t length = Length();
    if (length == 0)
        return {};
    const auto* bytes = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return std::string(bytes, length);
}

std::size_t CScintillaEdit::Length() const
{
    return static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
}

std::size_t CScintillaEdit::LengthWithoutSelection() const
{
    const long start = SendScintilla(SCI_GETSELECTIONSTART);
    const long end = SendScintilla(SCI_GETSELECTIONEND);
    return Length() - static_cast<std::size_t>(std::max(0L, end - start));
}

void CScintillaEdit::ReserveKeys(const QList<QKeySequence>& keys)
{
    for (const QKeySequence& seq : keys) {
        if (seq.isEmpty())
            continue;
        const QKeyCombination combo = seq[0];
        m_reserved.append(combo);
        const int qtKey = combo.toCombined();
        for (QsciCommand* cmd : standardCommands()->commands()) {
            if (cmd->key() == qtKey)
                cmd->setKey(0);
            if (cmd->alternateKey() == qtKey)
                cmd->setAlternateKey(0);
        }
    }
}

bool CScintillaEdit::IsReserved(const QKeyEvent* e) const
{
    const QKeyCombination combo(e->modifiers() & ~Qt::KeypadModifier, static_cast<Qt::Key>(e->key()));
    return m_reserved.contains(combo);
}

void CScintillaEdit::SetTextFont(const QFont& font)
{
    // setFont changes only the default style; the text is drawn in style 0.
    setFont(font);
    SendScintilla(SCI_STYLECLEARALL);
}

void CScintillaEdit::SetTabStopPixels(double pixels)
{
    // Scintilla counts tab stops in widths of a space of its default style,
    // measured as it measures them.
    const double space = std::max(
        1.0, static_cast<double>(SendScintilla(SCI_TEXTWIDTH, static_cast<unsigned long>(STYLE_DEFAULT), " ")));
    setTabWidth(std::max(1, static_cast<int>(std::lround(pixels / space))));
}

bool CScintillaEdit::CanUndo() const
{
    return isUndoAvailable();
}

bool CScintillaEdit::HasSelection() const
{
    return hasSelectedText();
}

void CScintillaEdit::DoUndo()
{
    undo();
}

void CScintillaEdit::DoCut()
{
    cut();
}

void CScintillaEdit::DoCopy()
{
    copy();
}

void CScintillaEdit::DoPaste()
{
    paste();
}

bool CScintillaEdit::event(QEvent* e)
{
    // An accelerator key must reach the application's shortcut, so the
    // control does not claim it.
    if (e->type() == QEvent::ShortcutOverride && IsReserved(static_cast<QKeyEvent*>(e))) {
        e->ignore();
        return true;
    }
    return QsciScintilla::event(e);
}

void CScintillaEdit::keyPressEvent(QKeyEvent* e)
{
    // Reject before anything changes, so a refused key leaves no empty undo
    // step and no modified flag.
    const std::size_t added = InsertedByKey(e);
    if (added > 0 && IsAltKey(e)) {
        e->ignore();
        return;
    }
    if (added > 0 && !isReadOnly() && LengthWithoutSelection() + added > m_limit) {
        e->accept();
        QApplication::beep();
        return;
    }
    // QScintilla types only text that begins with a printable UTF-16 unit,
    // which drops characters outside the Basic Multilingual Plane.
    if (added > 0 && !isReadOnly() && e->text().front().isHighSurrogate()) {
        e->accept();
        SendScintilla(SCI_REPLACESEL, static_cast<uintptr_t>(0), e->text().toUtf8().constData());
        return;
    }
    QsciScintilla::keyPressEvent(e);
}

QByteArray CScintillaEdit::fromMimeData(const QMimeData* source, bool& rectangular) const
{
    QByteArray text;
    if (source->hasFormat(kBytesMimeType)) {
        rectangular = false;
        text = WithCrLf(source->data(kBytesMimeType));
    } else
        text = WithCrLf(QsciScintilla::fromMimeData(source, rectangular));
    const std::size_t kept = LengthWithoutSelection();
    const std::size_t room = kept < m_limit ? m_limit - kept : 0;
    m_lastRefused = 0;
    if (static_cast<std::size_t>(text.size()) > room) {
        qsizetype cut = Utf8CutAt(text, static_cast<qsizetype>(room));
        // Never leave half of a CR LF behind.
        if (cut > 0 && text[cut - 1] == '\r' && text[cut] == '\n')
            --cut;
        m_lastRefused = static_cast<std::size_t>(text.size() - cut);
        text.truncate(cut);
    }
    return text;
}

QMimeData* CScintillaEdit::toMimeData(const QByteArray& text, bool rectangular) const
{
    QMimeData* mime = QsciScintilla::toMimeData(text, rectangular);
    if (!rectangular)
        mime->setData(kBytesMimeType, text);
    return mime;
}

void CScintillaEdit::OnModified(int /*position*/, int modificationType, const char* /*text*/, int length)
{
    if (m_replacing)
        return;
    if (modificationType & SC_MOD_INSERTCHECK) {
        // Last resort for insertions the key filter and paste cannot see (an
        // input method's text): refuse the whole insertion. The text pointer
        // must not be null.
        if (Length() + static_cast<std::size_t>(std::max(0, length)) > m_limit)
            SendScintilla(SCI_CHANGEINSERTION, static_cast<uintptr_t>(0), "");
        return;
    }
    if ((modificationType & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)) && m_onUserChange)
        m_onUserChange();
}
