// The X11 headers come after Qt's: their macros (None, Bool, Status...) break
// Qt's headers the other way round.
#include "framework/qt/LockStates.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/XKBlib.h>

namespace {

bool Indicator(Display* display, const char* name)
{
    const Atom atom = XInternAtom(display, name, True);
    if (atom == 0)
        return false;
    Bool on = False;
    if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr))
        return false;
    return on != False;
}

} // namespace

std::optional<CLockStates> ReadLockStates()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return std::nullopt;
    CLockStates states;
    states.caps = Indicator(display, "Caps Lock");
    states.num = Indicator(display, "Num Lock");
    states.scroll = Indicator(display, "Scroll Lock");
    return states;
}
