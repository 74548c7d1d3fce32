#pragma once
#include <memory>

#include "framework/qt/PaneDock.h"

// The piano roll pane (View > Piano Roll): its widget in the dock.
std::unique_ptr<CQtPane> MakePianoRollPane(CPaneDock* dock);
