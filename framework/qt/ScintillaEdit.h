#pragma once
#include <QFrame>
#include <QKeySequence>
#include <QLineEdit>
#include <QList>
#include <Qsci/qsciscintilla.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A multi-line edit control on QScintilla that holds its text byte for byte:
// shown and typed as UTF-8, CR LF line ends on Enter, every byte value (NUL,
// lone CR and lone LF, bytes that are not valid UTF-8 included) kept as it is.
// Long lines wrap at the right edge and there is no horizontal scroll bar,
// unless told otherwise.
//
// What the user types, pastes or enters through an input method stops at
// MaxUserLength() bytes (a typed character takes its UTF-8 bytes, and a cut
// never splits one); replacing the whole text from the program (SetBytes) is
// not limited and does not count as a user change.
class CFindBar;
class QLabel;
class QsciStyle;
class QTimer;

class CScintillaEdit : public QsciScintilla
{
public:
    explicit CScintillaEdit(QWidget* parent = nullptr);
    ~CScintillaEdit() override;

    // The most bytes the user can bring the text to: 0xFFFFF.
    static constexpr std::size_t MaxUserLength() { return 0xFFFFF; }
    void SetMaxUserLength(std::size_t limit) { m_limit = limit; }

    // Replaces the whole text with these bytes. Leaves the caret at the start,
    // an empty undo buffer and the save point; sends no user-change report.
    void SetBytes(std::string_view bytes);
    // The text, byte for byte.
    std::string GetBytes() const;
    std::size_t Length() const;

    // Called after every change the user makes (typing, deleting, Cut, Paste,
    // Undo, Redo, an input method), once the event that made it is over and
    // once for the event; never for SetBytes.
    void SetUserChangeHandler(std::function<void()> handler) { m_onUserChange = std::move(handler); }
    // Called with the number of bytes left out whenever typing, a paste or an
    // input method meets the cap (after the beep).
    void SetRefusedHandler(std::function<void(std::size_t bytes)> handler) { m_onRefused = std::move(handler); }
    // Called with the caret's byte offset whenever it moves.
    void SetCaretHandler(std::function<void(std::size_t offset)> handler) { m_onCaret = std::move(handler); }
    // Asked first when Esc is pressed; true: the key was used.
    void SetEscapeHandler(std::function<bool()> handler) { m_onEscape = std::move(handler); }

    // The caret as a byte offset; SetCaret puts it at begin with the bytes
    // up to end selected, and scrolls it into view.
    std::size_t Caret() const;
    void SetCaret(std::size_t begin, std::size_t end);
    // The playing highlight over these byte ranges, replacing the last ones.
    void SetHighlights(const std::vector<std::pair<std::size_t, std::size_t>>& ranges);
    std::vector<std::pair<std::size_t, std::size_t>> Highlights() const { return m_highlights; }

    // Keys that belong to the application's accelerators. QScintilla drops
    // its own bindings of them, and while the control has the focus they go
    // to the application's shortcuts instead of the control.
    void ReserveKeys(const QList<QKeySequence>& keys);

    // Wrapping at the right edge, which also drops the horizontal scroll bar.
    void SetWrap(bool wrap);
    void SetHorizontalScrollBar(bool shown);
    void SetVerticalScrollBar(bool shown);

    // Tab stops every `pixels` pixels, rounded to whole widths of a space.
    // The font of the whole text: every style takes it, since the text has
    // one style only.
    void SetTextFont(const QFont& font);
    void SetTabStopPixels(double pixels);

    // Additions, for display only: no byte of the text changes.
    // Colours the text as C with QScintilla's C++ lexer, in the text font
    // (call SetTextFont first). The lexer is made with the first text, or
    // just after the first paint of an empty control.
    void SetCSyntax(bool on);
    bool HasCSyntax() const { return m_wantCSyntax; }
    // A margin with the line numbers, as wide as the last line's number.
    void SetLineNumbers(bool on);
    // Problem marks: a marker in the symbol margin of each line and the
    // message in a box under it. Replaces every earlier mark.
    struct CMark
    {
        int m_line; // from 0
        QString m_message;
    };
    // Thousands of marks go in a few hundred per turn of the event loop.
    void SetLineMarks(const std::vector<CMark>& marks);
    bool AreMarksPending() const;
    // The marker that flags a problem line, and the margin it shows in.
    static constexpr int kProblemMarker = 8;
    static constexpr int kMarkerMargin = 1;

    // The edit commands and their enabled states.
    bool CanUndo() const;
    bool HasSelection() const;
    void DoUndo();
    void DoCut();
    void DoCopy();
    void DoPaste();

    // The right-click menu: QScintilla's, with Paste enabled only when the
    // clipboard holds text, as in the Edit menu. The caller owns it.
    QMenu* CreateContextMenu();

    // Find: Ctrl+F opens a small bar over the top right corner of the text,
    // Enter and F3 find the next match, Shift+Enter and Shift+F3 the previous
    // one, without regard to case and round the end; Esc closes the bar. F3
    // and Shift+F3 work from the text as well.
    void SetFindPrompt(const QString& prompt);
    void ShowFindBar();
    void HideFindBar();
    bool IsFindBarShown() const;
    QString FindText() const;
    void SetFindText(const QString& text);
    // Selects the next (or previous) match; beeps and returns false when
    // there is none.
    bool FindNext(bool forward);
    CFindBar* FindBar() const { return m_findBar; }

    // Whether Scintilla reports each insertion and deletion as it is made, as
    // QScintilla's accessibility needs (EditAccessibility.h follows it).
    // Without the reports, a change is known before it is made. Either way
    // the user-change handler hears of it once the event that made it is
    // over (or on the event loop's next turn), once for the event.
    void SetTextReports(bool on);

protected:
    bool event(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    QByteArray fromMimeData(const QMimeData* source, bool& rectangular) const override;
    QMimeData* toMimeData(const QByteArray& text, bool rectangular) const override;

private:
    void OnModified(int position, int modificationType, const char* text, int length);
    void NoteChange();
    void ReportChange();
    // Characters that stay in the text when the selection is replaced.
    std::size_t LengthWithoutSelection() const;
    bool IsReserved(const QKeyEvent* e) const;
    CFindBar* EnsureFindBar();
    void PlaceFindBar();
    void Refused(std::size_t bytes) const;
    void FitLineNumberMargin();
    void InstallLexer();
    void AddPendingMarks();

    std::size_t m_limit = MaxUserLength();
    bool m_replacing = false;
    bool m_textReports = true;
    bool m_changePending = false; // a change not reported yet
    bool m_reportPosted = false;
    std::function<void()> m_onUserChange;
    std::function<void(std::size_t)> m_onRefused;
    std::function<void(std::size_t)> m_onCaret;
    std::function<bool()> m_onEscape;
    std::vector<std::pair<std::size_t, std::size_t>> m_highlights;
    QList<QKeyCombination> m_reserved;
    CFindBar* m_findBar = nullptr;
    QString m_findPrompt;
    QsciLexer* m_lexer = nullptr;
    bool m_wantCSyntax = false;
    bool m_lineNumbers = false;
    int m_numberDigits = 0;
    bool m_hasMarks = false;
    std::unique_ptr<QsciStyle> m_problemStyle;
    std::vector<CMark> m_pendingMarks; // by line, one per line
    std::size_t m_nextMark = 0;
    QTimer* m_markTimer = nullptr;
};

// The find bar of an edit control: one field for the text looked for.
class CFindBar : public QFrame
{
public:
    explicit CFindBar(CScintillaEdit* edit);
    QLineEdit* Field() const { return m_field; }
    // Marks the field when a search found nothing: a tinted field and
    // "Not found" beside it, until the field changes or a search finds.
    void SetNotFound(bool notFound);
    bool IsNotFound() const { return m_notFound; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    CScintillaEdit* m_edit;
    QLineEdit* m_field;
    QLabel* m_notFoundLabel;
    bool m_notFound = false;
};
