#pragma once
#include <QAction>
#include <QMenuBar>

#include <functional>

#include "framework/core/Resources.h"

// Enabled and checked state of one command, as the framework's update
// handlers answer it.
struct CQtCommandState
{
    bool m_enabled = true;
    bool m_checked = false;
    bool m_checkable = false;
};

// What the menu bar reports back to the framework.
struct CMenuEvents
{
    std::function<void(UINT command)> m_onCommand;
    // A menu item was highlighted; 0 for a menu title, a separator or nothing.
    std::function<void(UINT command)> m_onHighlight;
    // Every menu has closed.
    std::function<void()> m_onClosed;
    // The current state of a command, asked when its menu opens.
    std::function<CQtCommandState(UINT command)> m_onQueryState;
};

// Fills the menu bar from a menu table. Each item's QAction carries its
// command id (CommandOf). The text after "\t" shows as the shortcut text; the
// keys themselves belong to the accelerator table.
void BuildMenuBar(QMenuBar* bar, const CMenuTable& table, const CMenuEvents& events);

// The command id an action carries, 0 for none.
UINT CommandOf(const QAction* action);
