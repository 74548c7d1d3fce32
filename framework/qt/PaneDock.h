#pragma once
#include <QDockWidget>
#include <QPointer>

#include <functional>
#include <memory>

#include "framework/core/Backend.h"

// A closable pane beside the view: a dock of the frame window. Its close
// button hides it and tells the core.
class CPaneDock : public QDockWidget
{
public:
    CPaneDock(const QString& title, QWidget* parent, std::function<void()> onClosed);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    std::function<void()> m_onClosed;
};

// The pane peer over a dock; each kind of pane puts its widget in the dock
// and adds the calls of its kind.
class CQtPane : public CPanePeer
{
public:
    explicit CQtPane(CPaneDock* dock) : m_dock(dock) {}
    ~CQtPane() override;
    void Show(bool show) override;
    bool IsShown() const override;

    // The dock, or null once the frame window has gone.
    CPaneDock* Dock() const { return m_dock.data(); }

private:
    QPointer<CPaneDock> m_dock;
};

// A read-only text pane in the fixed-pitch font (the conversion report).
std::unique_ptr<CQtPane> MakeTextPane(CPaneDock* dock);
