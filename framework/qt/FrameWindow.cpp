/*
 * Wraps a Qt main window whose menus, shortcuts and closing report through the callbacks given at
 * construction. Those callbacks are copied into the menu and shortcut handlers when these are
 * built. Status panes are addressed by index, in the order of the sizing texts that created them,
 * and an index out of range is ignored or yields an empty text.
 */
#include "framework/qt/FrameWindow.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QFontMetrics>
#include <QMenuBar>
#include <QStatusBar>

#include "framework/qt/Accelerators.h"
#include "framework/qt/QtText.h"
#include "framework/qt/ScintillaEdit.h"

CFrameWindow::CFrameWindow(CEvents events, QWidget* parent) : QMainWindow(parent), m_events(std::move(events)) {}

void CFrameWindow::SetView(QWidget* view)
{
    // The main window takes ownership of the view.
    setCentralWidget(view);
}

void CFrameWindow::AddPane(QDockWidget* pane, bool bottom)
{
    addDockWidget(bottom ? Qt::BottomDockWidgetArea : Qt::RightDockWidgetArea, pane);
}

void CFrameWindow::BuildMenu(const CMenuTable& table)
{
    BuildMenuBar(menuBar(), table, m_events);
}

void CFrameWindow::BuildAccelerators(const CAccelTable& table, CScintillaEdit* edit)
{
    // The leading :: is needed, since the member of the same name hides the free function.
    m_shortcuts = ::BuildAccelerators(this, table, m_events.m_onCommand);
    if (edit) {
        // The keys are read back from the shortcuts just made, so the edit control reserves
        // exactly the sequences in use here.
        QList<QKeySequence> keys;
        for (const QShortcut* shortcut : m_shortcuts)
            keys.append(shortcut->key());
        edit->ReserveKeys(keys);
    }
}

void CFrameWindow::CreateStatusPanes(const std::vector<std::string>& sizingTexts)
{
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(true);
    for (std::size_t i = 0; i < sizingTexts.size(); ++i) {
        auto* pane = new QLabel(bar);
        pane->setObjectName(QStringLiteral("statusPane%1").arg(i));
        if (i == 0) {
            pane->setFrameShape(QFrame::NoFrame);
            bar->addWidget(pane, 1);
        } else {
            pane->setFrameShape(QFrame::Panel);
            pane->setFrameShadow(QFrame::Sunken);
            pane->setAlignment(Qt::AlignCenter);
            const QFontMetrics fm(pane->font());
            // Room for frame and margin on both sides plus one average character: with a frame of
            // 1, no margin and a character width of 7, that is 2 * 1 + 7 = 9 pixels beyond the
            // text.
            const int margins = 2 * (pane->frameWidth() + pane->margin()) + fm.averageCharWidth();
            pane->setFixedWidth(fm.horizontalAdvance(ToQString(sizingTexts[i])) + margins);
            bar->addPermanentWidget(pane);
        }
        m_panes.push_back(pane);
    }
}

void CFrameWindow::SetPaneText(int pane, std::string_view text)
{
    if (pane < 0 || pane >= PaneCount())
        return;
    const QString value = ToQString(text);
    QLabel* label = m_panes[static_cast<std::size_t>(pane)];
    // Setting an unchanged text is skipped to spare the label needless work on frequent updates.
    if (label->text() != value)
        label->setText(value);
}

QString CFrameWindow::PaneText(int pane) const
{
    if (pane < 0 || pane >= PaneCount())
        return {};
    return m_panes[static_cast<std::size_t>(pane)]->text();
}

void CFrameWindow::ShowStatusBar(bool show)
{
    statusBar()->setVisible(show);
}

bool CFrameWindow::IsStatusBarShown() const
{
    // isHidden tells whether the bar itself was hidden. isVisible would also be false while the
    // frame window has not been shown yet.
    return !statusBar()->isHidden();
}

void CFrameWindow::closeEvent(QCloseEvent* e)
{
    // Without a callback the window simply closes.
    if (m_events.onCloseRequest && !m_events.onCloseRequest()) {
        e->ignore();
        return;
    }
    e->accept();
}
