/*
 * Implements the dock-based panes that stand beside the frame window's view. The pane peer reaches
 * its dock, and the text pane its editor, through QPointer, because the frame window may delete
 * them first; calls after that do nothing. A close of the dock itself runs through closeEvent to
 * the callback given at construction, while hiding through Show does not.
 */
#include "framework/qt/PaneDock.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>

#include "framework/qt/QtText.h"

CPaneDock::CPaneDock(const QString& title, QWidget* parent, std::function<void()> onClosed)
    : QDockWidget(title, parent), m_onClosed(std::move(onClosed))
{
    // Leaves out DockWidgetFloatable, so a pane can change sides but cannot become a window of its
    // own.
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
}

void CPaneDock::closeEvent(QCloseEvent* e)
{
    QDockWidget::closeEvent(e);
    // Asked after the base class, so that a refused close is not reported.
    if (e->isAccepted() && m_onClosed)
        m_onClosed();
}

CQtPane::~CQtPane()
{
    // Null when the window has already deleted the dock, and then the delete does nothing.
    delete m_dock.data();
}

void CQtPane::Show(bool show)
{
    if (CPaneDock* dock = Dock())
        dock->setVisible(show);
}

bool CQtPane::IsShown() const
{
    const CPaneDock* dock = Dock();
    // isHidden reads the dock's own state, so a pane still counts as shown while the frame window
    // is hidden.
    return dock != nullptr && !dock->isHidden();
}

namespace
{

// The read-only text of a pane. Ctrl+C and Ctrl+A are its own while it has
// the focus, ahead of the frame's accelerators for the same keys (which
// would copy from the view), and its context menu shows them.
class CPaneText : public QPlainTextEdit
{
public:
    explicit CPaneText(QWidget* parent) : QPlainTextEdit(parent) {}

protected:
    static bool IsOwnKey(const QKeyEvent* e)
    {
        return e->matches(QKeySequence::Copy) || e->matches(QKeySequence::SelectAll);
    }
    bool event(QEvent* e) override
    {
        // Accepting the override makes Qt send the key on as an ordinary key press, which reaches
        // keyPressEvent, instead of firing the frame's shortcut.
        if (e->type() == QEvent::ShortcutOverride && IsOwnKey(static_cast<QKeyEvent*>(e))) {
            e->accept();
            return true;
        }
        return QPlainTextEdit::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->matches(QKeySequence::Copy))
            copy();
        else if (e->matches(QKeySequence::SelectAll))
            selectAll();
        else
            return QPlainTextEdit::keyPressEvent(e);
        e->accept();
    }
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        QMenu menu(this);
        QAction* copyAction = menu.addAction(tr("&Copy"), this, &QPlainTextEdit::copy);
        copyAction->setShortcut(QKeySequence::Copy);
        copyAction->setEnabled(textCursor().hasSelection());
        menu.addSeparator();
        QAction* all = menu.addAction(tr("Select &All"), this, &QPlainTextEdit::selectAll);
        all->setShortcut(QKeySequence::SelectAll);
        all->setEnabled(!document()->isEmpty());
        menu.exec(e->globalPos());
    }
};

class CQtTextPane : public CQtPane
{
public:
    explicit CQtTextPane(CPaneDock* dock) : CQtPane(dock)
    {
        m_text = new CPaneText(dock);
        m_text->setObjectName(QStringLiteral("paneText"));
        m_text->setReadOnly(true);
        m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        dock->setWidget(m_text);
    }

    void SetText(std::string_view text) override
    {
        if (QPlainTextEdit* edit = m_text.data())
            edit->setPlainText(ToQString(text));
    }

private:
    QPointer<QPlainTextEdit> m_text;
};

} // namespace

std::unique_ptr<CQtPane> MakeTextPane(CPaneDock* dock)
{
    return std::make_unique<CQtTextPane>(dock);
}
