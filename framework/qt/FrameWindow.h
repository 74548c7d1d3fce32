#pragma once
#include <QLabel>
#include <QList>
#include <QMainWindow>
#include <QShortcut>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/Resources.h"
#include "framework/qt/MenuBuilder.h"

class CScintillaEdit;
class QDockWidget;

// The main window: caption, menu bar from a menu table, shortcuts from an
// accelerator table, a status bar of panes, and one view as its client area.
// It only shows and reports; every decision is the framework core's.
class CFrameWindow : public QMainWindow
{
public:
    struct CEvents : CMenuEvents
    {
        // The user asks to close the window; false keeps it open.
        std::function<bool()> onCloseRequest;
    };

    explicit CFrameWindow(CEvents events, QWidget* parent = nullptr);

    void SetView(QWidget* view);
    // Puts a pane beside the view, on the right or below it.
    void AddPane(QDockWidget* pane, bool bottom);
    void BuildMenu(const CMenuTable& table);
    // Shortcuts work while any child has the focus; an edit control gives up
    // its own bindings of these keys.
    void BuildAccelerators(const CAccelTable& table, CScintillaEdit* edit);

    // Pane 0 stretches over the free width; every other pane is as wide as
    // its sizing text.
    void CreateStatusPanes(const std::vector<std::string>& sizingTexts);
    void SetPaneText(int pane, std::string_view text);
    QString PaneText(int pane) const;
    int PaneCount() const { return static_cast<int>(m_panes.size()); }
    void ShowStatusBar(bool show);
    bool IsStatusBarShown() const;

    const QList<QShortcut*>& Shortcuts() const { return m_shortcuts; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    CEvents m_events;
    std::vector<QLabel*> m_panes;
    QList<QShortcut*> m_shortcuts;
};
