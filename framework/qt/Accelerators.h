#pragma once
#include <QKeySequence>
#include <QList>
#include <QShortcut>
#include <QWidget>

#include <functional>

#include "framework/core/Resources.h"

// The key sequence of one accelerator entry.
QKeySequence KeySequenceOf(const CAccelRes& accel);

// Creates one QShortcut per entry of the table on the window, active while
// the window or any child has the focus. Each carries its command id as the
// property "talliskCommand" and reports it on activation. Returns the shortcuts
// in table order; the window owns them.
QList<QShortcut*> BuildAccelerators(QWidget* window, const CAccelTable& table,
                                    const std::function<void(UINT command)>& onCommand);

// The command id a shortcut carries, 0 for none.
UINT CommandOf(const QShortcut* shortcut);
