#pragma once
// What the window benchmarks share: finding a menu command's action, and
// letting the event loop run for a while.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>

#include "framework/qt/FrameWindow.h"
#include "framework/qt/MenuBuilder.h"

namespace BenchWindow
{
// The menu bar's action for a command, or nullptr.
inline QAction* ActionOf(CFrameWindow* window, UINT command)
{
    for (QAction* title : window->menuBar()->actions())
        if (title->menu())
            for (QAction* action : title->menu()->actions())
                if (CommandOf(action) == command)
                    return action;
    return nullptr;
}

// Runs the event loop for `ms` milliseconds.
inline void Spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}
} // namespace BenchWindow
