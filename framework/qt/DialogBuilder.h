#pragma once
#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QRect>
#include <QSize>

#include <memory>

#include "framework/core/Resources.h"

// Builds Qt dialogs and icons from the framework's resource tables.

// The dialog font: the template names a font that Linux does not have, so the
// closest sans-serif face at the template's point size stands in.
QFont DialogFont(const CDialogRes& dialog);

// Dialog base units of a font: the average character width (the mean advance
// of the 52 Latin letters) and the character height, in pixels.
QSizeF DialogBaseUnits(const QFont& font);

// A rectangle in dialog units converted to pixels: x and width in quarters of
// the average character width, y and height in eighths of the character height.
QRect DialogUnitsToPixels(const QSizeF& baseUnits, int x, int y, int cx, int cy);

// An icon resource with all its image sizes.
QIcon IconFromRes(const CIconRes& res);
// The icon of the given id with all its image sizes; a null icon if the set
// has no such icon.
QIcon IconOf(const CResourceSet& resources, UINT iconId);

// A modal dialog laid out from the template: controls at their dialog-unit
// rectangles in tab order, the default push button as default, Enter
// pressing it, Esc and the close box rejecting. The OK button (id 1) accepts,
// any other push button ends the dialog with its id. Each control's object
// name is "dlgItem" followed by its index in the template.
std::unique_ptr<QDialog> BuildDialog(const CDialogRes& dialog, const CResourceSet& resources, QWidget* owner);

// Centres the dialog over its owner window (or the screen without one), then
// moves it as little as needed to keep its frame inside the available area of
// the owner's screen: a small owner near a screen edge, or a large scale
// factor, would otherwise put part of it off the screen.
void CentreOverOwner(QDialog* dialog, const QWidget* owner);

// Where a frame rectangle's top left goes to lie inside the available area:
// unchanged when it already does; a rectangle larger than the area keeps its
// top left corner on the screen.
QPoint KeptInside(const QRect& outer, const QRect& available);
