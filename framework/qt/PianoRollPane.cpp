/*
 * Puts a plain QWidget in the dock and returns its peer.
 */
#include "framework/qt/PianoRollPane.h"

#include <QWidget>

std::unique_ptr<CQtPane> MakePianoRollPane(CPaneDock* dock)
{
    dock->setWidget(new QWidget(dock));
    return std::make_unique<CQtPane>(dock);
}
