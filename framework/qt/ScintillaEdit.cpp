#include "framework/qt/ScintillaEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexercpp.h>
#include <Qsci/qscistyle.h>

#include <algorithm>
#include <cmath>

#include "framework/qt/EditAccessibility.h"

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

    // A plain edit control: no margins, no folding, a single selection.
    for (int margin = 0; margin < 5; ++margin)
        setMarginWidth(margin, 0);
    SendScintilla(SCI_SETMULTIPLESELECTION, 0L);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);

    // Insert alone does nothing: an edit control has no overtype mode, and
    // no pane would show it.
    for (QsciCommand* cmd : standardCommands()->commands()) {
        const int unbound = QKeyCombination(Qt::Key_Insert).toCombined();
        if (cmd->key() == unbound)
            cmd->setKey(0);
        if (cmd->alternateKey() == unbound)
            cmd->setAlternateKey(0);
    }
    // The keys every Linux editor has: Ctrl+A selects all, Ctrl+Shift+Z
    // redoes as Ctrl+Y does.
    if (QsciCommand* cmd = standardCommands()->find(QsciCommand::SelectAll))
        cmd->setKey(QKeyCombination(Qt::ControlModifier, Qt::Key_A).toCombined());
    if (QsciCommand* cmd = standardCommands()->find(QsciCommand::Redo)) {
        cmd->setKey(QKeyCombination(Qt::ControlModifier, Qt::Key_Y).toCombined());
        cmd->setAlternateKey(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z).toCombined());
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
    // The caret's moves, however made.
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        if ((updated & SC_UPDATE_SELECTION) != 0 && m_onCaret)
            m_onCaret(Caret());
    });
    FollowAccessibility(this);
}

void CScintillaEdit::SetTextReports(bool on)
{
    ReportChange();
    m_textReports = on;
    // Without them: the insertion check of the cap, and word of each change
    // before it is made.
    SendScintilla(SCI_SETMODEVENTMASK,
                  static_cast<unsigned long>(on ? SC_MODEVENTMASKALL
                                                : SC_MOD_INSERTCHECK | SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE));
}

void CScintillaEdit::SetWrap(bool wrap)
{
    // Wrapped lines never need horizontal scrolling. setWrapMode keeps the
    // layout of every line while wrapping, that of the caret's line only
    // otherwise. (The visible page's alone made Open of a megabyte 2 ms
    // slower to its first paint and saved 0.4 ms a keystroke.)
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
    if (m_wantCSyntax && !bytes.empty())
        InstallLexer();
    const long wrap = SendScintilla(SCI_GETWRAPMODE);
    SendScintilla(SCI_SETWRAPMODE, static_cast<unsigned long>(SC_WRAP_NONE));
    SendScintilla(SCI_SETUNDOCOLLECTION, 0L);
    SendScintilla(SCI_CLEARALL);
    if (!bytes.empty())
        SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(bytes.size()), bytes.data());
    SendScintilla(SCI_SETUNDOCOLLECTION, 1L);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETSAVEPOINT);
    // The margin before wrapping comes back on: a new width afterwards would
    // have every line wrapped again.
    FitLineNumberMargin();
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
    if (m_lexer != nullptr) {
        // With colouring, every style of the lexer takes the font.
        m_lexer->setDefaultFont(font);
        m_lexer->setFont(font, -1);
        return;
    }
    SendScintilla(SCI_STYLECLEARALL);
}

CScintillaEdit::~CScintillaEdit()
{
    StopFollowingAccessibility(this);
}

void CScintillaEdit::SetCSyntax(bool on)
{
    m_wantCSyntax = on;
    if (!on) {
        if (m_lexer == nullptr)
            return;
        setLexer(nullptr);
        delete m_lexer;
        m_lexer = nullptr;
        SetTextFont(font());
        return;
    }
    // The lexer comes with the first text, or right after the first paint:
    // an empty window at start-up paints without waiting for it.
    if (Length() > 0) {
        InstallLexer();
        return;
    }
    connect(
        this, &QsciScintillaBase::SCN_PAINTED, this,
        [this]() {
            if (m_wantCSyntax && m_lexer == nullptr)
                QTimer::singleShot(0, this, [this]() {
                    if (m_wantCSyntax)
                        InstallLexer();
                });
        },
        Qt::SingleShotConnection);
}

void CScintillaEdit::InstallLexer()
{
    if (m_lexer != nullptr)
        return;
    auto* lexer = new QsciLexerCPP(this);
    // Every style in the one fixed-pitch font, so colouring never changes
    // the layout; only the colours and the paper differ by style.
    const QFont textFont = font();
    lexer->setDefaultFont(textFont);
    lexer->setFont(textFont, -1);
    // No folding: the control has no fold margin.
    lexer->setFoldComments(false);
    lexer->setFoldCompact(false);
    m_lexer = lexer;
    setLexer(lexer);
    // setLexer turns the lexer's folding on, which the control never shows.
    // Fold levels that change while a line is painted make Scintilla give up
    // the paint and redraw the whole text area, on every keystroke.
    SendScintilla(SCI_SETPROPERTY, "fold", "0");
    // Scintilla styles only what is shown; the rest when it comes into view.
    SendScintilla(SCI_SETIDLESTYLING, static_cast<unsigned long>(SC_IDLESTYLING_NONE));
}

void CScintillaEdit::SetLineNumbers(bool on)
{
    m_lineNumbers = on;
    setMarginType(0, NumberMargin);
    setMarginLineNumbers(0, on);
    m_numberDigits = 0;
    if (!on) {
        setMarginWidth(0, 0);
        return;
    }
    connect(this, &QsciScintilla::linesChanged, this, &CScintillaEdit::FitLineNumberMargin, Qt::UniqueConnection);
    FitLineNumberMargin();
}

void CScintillaEdit::FitLineNumberMargin()
{
    if (!m_lineNumbers)
        return;
    const int digits = std::max(3, static_cast<int>(QString::number(std::max(1, lines())).size()));
    if (digits == m_numberDigits)
        return;
    m_numberDigits = digits;
    // One digit more than the number, for the gap to the text.
    setMarginWidth(0, QString(digits + 1, QLatin1Char('9')));
}

void CScintillaEdit::SetLineMarks(const std::vector<CMark>& marks)
{
    if (marks.empty() && !m_hasMarks)
        return;
    if (!m_hasMarks) {
        markerDefine(QsciScintilla::RightArrow, kProblemMarker);
        setMarkerBackgroundColor(QColor(0xC0, 0x20, 0x20), kProblemMarker);
        setMarkerForegroundColor(QColor(0x80, 0x00, 0x00), kProblemMarker);
        setMarginType(kMarkerMargin, SymbolMargin);
        setMarginMarkerMask(kMarkerMargin, 1 << kProblemMarker);
        setMarginWidth(kMarkerMargin, 14);
        setAnnotationDisplay(AnnotationBoxed);
        m_problemStyle = std::make_unique<QsciStyle>(-1, QStringLiteral("problem"), QColor(0x80, 0x00, 0x00),
                                                     QColor(0xFF, 0xF0, 0xF0), font());
        m_markTimer = new QTimer(this);
        m_markTimer->setSingleShot(true);
        m_markTimer->setInterval(0);
        connect(m_markTimer, &QTimer::timeout, this, [this]() { AddPendingMarks(); });
        m_hasMarks = true;
    }
    markerDeleteAll(kProblemMarker);
    clearAnnotations();
    // Several problems of one line share its box, a message a line.
    m_pendingMarks.clear();
    m_nextMark = 0;
    for (const CMark& mark : marks) {
        if (mark.m_line < 0)
            continue;
        if (!m_pendingMarks.empty() && m_pendingMarks.back().m_line == mark.m_line)
            m_pendingMarks.back().m_message += QLatin1Char('\n') + mark.m_message;
        else
            m_pendingMarks.push_back(mark);
    }
    AddPendingMarks();
}

void CScintillaEdit::AddPendingMarks()
{
    // Each annotation changes the layout of its line: a few hundred at a
    // time, so that thousands never hold up the window.
    constexpr std::size_t kPerStep = 200;
    const int lineCount = lines();
    const std::size_t end = std::min(m_pendingMarks.size(), m_nextMark + kPerStep);
    for (; m_nextMark < end; ++m_nextMark) {
        const CMark& mark = m_pendingMarks[m_nextMark];
        if (mark.m_line >= lineCount)
            continue;
        markerAdd(mark.m_line, kProblemMarker);
        annotate(mark.m_line, mark.m_message, *m_problemStyle);
    }
    if (m_nextMark < m_pendingMarks.size())
        m_markTimer->start();
}

bool CScintillaEdit::AreMarksPending() const
{
    return m_nextMark < m_pendingMarks.size();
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
    ReportChange();
}

void CScintillaEdit::DoCut()
{
    cut();
    ReportChange();
}

void CScintillaEdit::DoCopy()
{
    copy();
}

void CScintillaEdit::DoPaste()
{
    paste();
    ReportChange();
}

QMenu* CScintillaEdit::CreateContextMenu()
{
    // QScintilla enables Paste whenever the text is not read-only; the Edit
    // menu wants text on the clipboard, and so does this menu.
    QMenu* menu = createStandardContextMenu();
    for (QAction* action : menu->actions()) {
        if (action->text().remove(QLatin1Char('&')) == QLatin1String("Paste")) {
            const QMimeData* clip = QApplication::clipboard()->mimeData();
            action->setEnabled(!isReadOnly() && clip != nullptr && clip->hasText());
        }
    }
    return menu;
}

void CScintillaEdit::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu* menu = CreateContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

void CScintillaEdit::SetFindPrompt(const QString& prompt)
{
    m_findPrompt = prompt;
    if (m_findBar != nullptr) {
        m_findBar->setToolTip(prompt);
        m_findBar->Field()->setPlaceholderText(prompt);
    }
}

CFindBar* CScintillaEdit::EnsureFindBar()
{
    if (m_findBar == nullptr) {
        m_findBar = new CFindBar(this);
        m_findBar->setToolTip(m_findPrompt);
        m_findBar->Field()->setPlaceholderText(m_findPrompt);
    }
    return m_findBar;
}

void CScintillaEdit::ShowFindBar()
{
    EnsureFindBar();
    // The selection, when it is one short line, is what the user looks for.
    const QString selected = selectedText();
    if (!selected.isEmpty() && selected.size() < 200 && !selected.contains(QLatin1Char('\n')) &&
        !selected.contains(QLatin1Char('\r')))
        m_findBar->Field()->setText(selected);
    PlaceFindBar();
    m_findBar->show();
    m_findBar->raise();
    m_findBar->Field()->setFocus();
    m_findBar->Field()->selectAll();
}

void CScintillaEdit::HideFindBar()
{
    if (m_findBar == nullptr || m_findBar->isHidden())
        return;
    m_findBar->hide();
    setFocus();
}

bool CScintillaEdit::IsFindBarShown() const
{
    return m_findBar != nullptr && !m_findBar->isHidden();
}

QString CScintillaEdit::FindText() const
{
    return m_findBar != nullptr ? m_findBar->Field()->text() : QString();
}

void CScintillaEdit::SetFindText(const QString& text)
{
    EnsureFindBar()->Field()->setText(text);
}

bool CScintillaEdit::FindNext(bool forward)
{
    const QString text = FindText();
    if (text.isEmpty()) {
        ShowFindBar();
        return false;
    }
    const QByteArray needle = text.toUtf8();
    const long length = static_cast<long>(Length());
    const long selStart = SendScintilla(SCI_GETSELECTIONSTART);
    const long selEnd = SendScintilla(SCI_GETSELECTIONEND);
    SendScintilla(SCI_SETSEARCHFLAGS, 0L); // without regard to case
    auto search = [&](long from, long to) {
        SendScintilla(SCI_SETTARGETRANGE, static_cast<unsigned long>(from), to);
        return SendScintilla(SCI_SEARCHINTARGET, static_cast<uintptr_t>(needle.size()), needle.constData());
    };
    // From the selection on, then round from the other end.
    long found = forward ? search(selEnd, length) : search(selStart, 0);
    if (found < 0)
        found = forward ? search(0, selEnd) : search(length, selStart);
    // Nothing found: the beep, and the find bar shows it on its field.
    CFindBar* bar = EnsureFindBar();
    if (found < 0) {
        QApplication::beep();
        if (bar->isHidden()) {
            PlaceFindBar();
            bar->show();
            bar->raise();
        }
        bar->SetNotFound(true);
        return false;
    }
    bar->SetNotFound(false);
    const long end = SendScintilla(SCI_GETTARGETEND);
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(found), end);
    SendScintilla(SCI_SCROLLCARET);
    return true;
}

void CScintillaEdit::resizeEvent(QResizeEvent* e)
{
    QsciScintilla::resizeEvent(e);
    PlaceFindBar();
}

void CScintillaEdit::PlaceFindBar()
{
    if (m_findBar == nullptr)
        return;
    // Along the top right corner of the text, clear of the scroll bar.
    const QRect area = viewport()->geometry();
    const QSize size = m_findBar->sizeHint();
    const int width = std::min(area.width(), std::max(size.width(), area.width() / 3));
    m_findBar->setGeometry(area.right() + 1 - width, area.top(), width, size.height());
}

CFindBar::CFindBar(CScintillaEdit* edit) : QFrame(edit), m_edit(edit)
{
    setObjectName(QStringLiteral("findBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("findText"));
    m_field->setClearButtonEnabled(true);
    m_notFoundLabel = new QLabel(tr("Not found"), this);
    m_notFoundLabel->setObjectName(QStringLiteral("findNotFound"));
    m_notFoundLabel->hide();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_field);
    layout->addWidget(m_notFoundLabel);
    connect(m_field, &QLineEdit::textChanged, this, [this] { SetNotFound(false); });
    hide();
}

void CFindBar::SetNotFound(bool notFound)
{
    if (notFound == m_notFound)
        return;
    m_notFound = notFound;
    // A light red field in a light palette, a dark red one in a dark one.
    QPalette palette = m_field->parentWidget()->palette();
    if (notFound) {
        const bool dark = palette.color(QPalette::Base).lightness() < 128;
        palette.setColor(QPalette::Base, dark ? QColor(0x66, 0x1F, 0x1F) : QColor(0xFF, 0xD6, 0xD6));
    }
    m_field->setPalette(palette);
    m_field->setAccessibleDescription(notFound ? tr("Not found") : QString());
    m_notFoundLabel->setVisible(notFound);
}

void CFindBar::keyPressEvent(QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (e->key() == Qt::Key_Escape && mods == Qt::NoModifier)
        m_edit->HideFindBar();
    else if (e->key() == Qt::Key_F3 && (mods & ~Qt::ShiftModifier) == Qt::NoModifier)
        m_edit->FindNext(!(mods & Qt::ShiftModifier));
    // The field passes Enter on (after its returnPressed, which nothing here
    // listens to).
    else if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && (mods & ~Qt::ShiftModifier) == Qt::NoModifier)
        m_edit->FindNext(!(mods & Qt::ShiftModifier));
    else if (e->key() == Qt::Key_F && mods == Qt::ControlModifier)
        m_field->selectAll();
    // Whatever the field does not take stays here: it must not edit the text.
    e->accept();
}

bool CScintillaEdit::event(QEvent* e)
{
    // An accelerator key must reach the application's shortcut, so the
    // control does not claim it.
    if (e->type() == QEvent::ShortcutOverride && IsReserved(static_cast<QKeyEvent*>(e))) {
        e->ignore();
        return true;
    }
    const bool used = QsciScintilla::event(e);
    ReportChange();
    return used;
}

bool CScintillaEdit::viewportEvent(QEvent* e)
{
    // The mouse's changes: a drop, a dragged text moved, a middle-button paste.
    const bool used = QsciScintilla::viewportEvent(e);
    ReportChange();
    return used;
}

void CScintillaEdit::keyPressEvent(QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (e->key() == Qt::Key_Escape && mods == Qt::NoModifier && m_onEscape && m_onEscape()) {
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_F && mods == Qt::ControlModifier) {
        e->accept();
        ShowFindBar();
        return;
    }
    if (e->key() == Qt::Key_F3 && (mods & ~Qt::ShiftModifier) == Qt::NoModifier) {
        e->accept();
        FindNext(!(mods & Qt::ShiftModifier));
        return;
    }
    if (e->key() == Qt::Key_Escape && mods == Qt::NoModifier && IsFindBarShown()) {
        e->accept();
        HideFindBar();
        return;
    }
    // Reject before anything changes, so a refused key leaves no empty undo
    // step and no modified flag.
    const std::size_t added = InsertedByKey(e);
    if (added > 0 && IsAltKey(e)) {
        e->ignore();
        return;
    }
    if (added > 0 && !isReadOnly() && LengthWithoutSelection() + added > m_limit) {
        e->accept();
        Refused(added);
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
    if (static_cast<std::size_t>(text.size()) > room) {
        qsizetype cut = Utf8CutAt(text, static_cast<qsizetype>(room));
        // Never leave half of a CR LF behind.
        if (cut > 0 && text[cut - 1] == '\r' && text[cut] == '\n')
            --cut;
        Refused(static_cast<std::size_t>(text.size() - cut));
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

void CScintillaEdit::Refused(std::size_t bytes) const
{
    QApplication::beep();
    if (m_onRefused)
        m_onRefused(bytes);
}

void CScintillaEdit::OnModified(int /*position*/, int modificationType, const char* /*text*/, int length)
{
    if (m_replacing)
        return;
    if (modificationType & SC_MOD_INSERTCHECK) {
        // Last resort for insertions the key filter and paste cannot see (an
        // input method's text): refuse the whole insertion. The text pointer
        // must not be null.
        if (Length() + static_cast<std::size_t>(std::max(0, length)) > m_limit) {
            SendScintilla(SCI_CHANGEINSERTION, static_cast<uintptr_t>(0), "");
            Refused(static_cast<std::size_t>(std::max(0, length)));
        }
        return;
    }
    // Either way, one report for the event that changed the text: a paste
    // over a selection, a deletion and an insertion, is one change.
    const int changes =
        m_textReports ? SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT : SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE;
    if (modificationType & changes)
        NoteChange();
}

void CScintillaEdit::NoteChange()
{
    m_changePending = true;
    // The events that change the text report at their end; whatever else
    // made the change (a context menu's command) is reported by the event
    // loop's next turn.
    if (m_reportPosted)
        return;
    m_reportPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_reportPosted = false;
            ReportChange();
        },
        Qt::QueuedConnection);
}

void CScintillaEdit::ReportChange()
{
    if (!m_changePending)
        return;
    m_changePending = false;
    // QScintilla's count of lines changed goes with the reports.
    FitLineNumberMargin();
    if (m_onUserChange)
        m_onUserChange();
}

namespace
{
// The playing highlight: a container indicator, clear of the lexer's.
constexpr int kPlayingIndicator = 11; // INDICATOR_CONTAINER (8) and up are free for us
} // namespace

std::size_t CScintillaEdit::Caret() const
{
    return static_cast<std::size_t>(SendScintilla(SCI_GETCURRENTPOS));
}

void CScintillaEdit::SetCaret(std::size_t begin, std::size_t end)
{
    const std::size_t length = Length();
    begin = std::min(begin, length);
    end = std::min(std::max(end, begin), length);
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(end), static_cast<long>(begin));
    SendScintilla(SCI_SCROLLRANGE, static_cast<unsigned long>(end), static_cast<long>(begin));
}

void CScintillaEdit::SetHighlights(const std::vector<std::pair<std::size_t, std::size_t>>& ranges)
{
    if (ranges == m_highlights)
        return;
    SendScintilla(SCI_INDICSETSTYLE, kPlayingIndicator, INDIC_FULLBOX);
    SendScintilla(SCI_INDICSETFORE, kPlayingIndicator, QColor(0xE0, 0x90, 0x00));
    SendScintilla(SCI_INDICSETALPHA, kPlayingIndicator, 120);
    SendScintilla(SCI_INDICSETUNDER, kPlayingIndicator, 1L);
    SendScintilla(SCI_SETINDICATORCURRENT, kPlayingIndicator);
    const std::size_t length = Length();
    for (const auto& [begin, end] : m_highlights)
        if (begin < length)
            SendScintilla(SCI_INDICATORCLEARRANGE, static_cast<unsigned long>(begin),
                          static_cast<long>(std::min(end, length) - begin));
    m_highlights.clear();
    for (const auto& [begin, end] : ranges)
        if (begin < end && end <= length) {
            SendScintilla(SCI_INDICATORFILLRANGE, static_cast<unsigned long>(begin), static_cast<long>(end - begin));
            m_highlights.emplace_back(begin, end);
        }
    // The first range in view, as the caret would be.
    if (!m_highlights.empty()) {
        const long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(m_highlights.front().first));
        const long first = SendScintilla(SCI_GETFIRSTVISIBLELINE);
        const long shown = SendScintilla(SCI_LINESONSCREEN);
        const long visible = SendScintilla(SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(line));
        if (visible < first || visible >= first + shown)
            SendScintilla(SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(std::max(0L, visible - shown / 2)));
    }
}
