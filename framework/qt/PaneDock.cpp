/*
 * Ties dock widgets to the pane interface of the core. CPaneDock reports a close through its
 * callback, and CQtPane watches its dock through a QPointer, so calls made after Qt has deleted
 * the dock do nothing.
 */
#include "framework/qt/PaneDock.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QPlainTextEdit>

#include "framework/qt/QtText.h"

CPaneDock::CPaneDock(const QString& title, QWidget* parent, std::function<void()> onClosed)
    : QDockWidget(title, parent), m_onClosed(std::move(onClosed))
{
    // The floatable feature is left out, so the pane cannot be detached from the frame window.
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
}

void CPaneDock::closeEvent(QCloseEvent* e)
{
    QDockWidget::closeEvent(e);
    // The base class handles the event first, so only an accepted close is reported. Hiding
    // through Show sends no close event and stays unreported.
    if (e->isAccepted() && m_onClosed)
        m_onClosed();
}

CQtPane::~CQtPane()
{
    // The pointer is null if the frame window has already deleted the dock, and deleting null does
    // nothing.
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
    return dock != nullptr && !dock->isHidden();
}

namespace
{

class CQtTextPane : public CQtPane
{
public:
    explicit CQtTextPane(CPaneDock* dock) : CQtPane(dock)
    {
        m_text = new QPlainTextEdit(dock);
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
