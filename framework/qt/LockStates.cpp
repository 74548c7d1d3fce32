// The X11 headers come after Qt's: their macros (None, Bool, Status...) break
// Qt's headers the other way round.
#include "framework/qt/LockStates.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace
{

Display* X11Display()
{
    // The native interface is null when the application runs on a platform other than X11, and
    // qGuiApp is null before the application object exists.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// Which indicator bit of the keyboard each lock has, looked up once per
// display: afterwards a read is a single request to the server.
struct CIndicatorBits
{
    Display* m_display = nullptr;
    bool m_valid = false;
    int m_caps = -1;
    int m_num = -1;
    int m_scroll = -1;
};

const CIndicatorBits& IndicatorBits(Display* display)
{
    static CIndicatorBits bits;
    // A failed lookup is remembered too, because the display is stored before any request is made.
    // Later calls for that display then return at once with m_valid still false.
    if (bits.m_display == display)
        return bits;
    bits = CIndicatorBits{display};
    // XInternAtoms takes non-const character pointers, hence the writable arrays.
    char caps[] = "Caps Lock";
    char num[] = "Num Lock";
    char scroll[] = "Scroll Lock";
    char* names[] = {caps, num, scroll};
    Atom atoms[3] = {};
    // True asks only for atoms that already exist; a name the server does not know comes back as
    // 0.
    XInternAtoms(display, names, 3, True, atoms);
    XkbDescPtr keyboard = XkbAllocKeyboard();
    if (keyboard == nullptr)
        return bits;
    keyboard->device_spec = XkbUseCoreKbd;
    if (XkbGetNames(display, XkbIndicatorNamesMask, keyboard) == Success && keyboard->names != nullptr) {
        bits.m_valid = true;
        for (int i = 0; i < XkbNumIndicators; ++i) {
            const Atom name = keyboard->names->indicators[i];
            // Skipping unnamed indicators matters because a missing lock's atom is 0 as well and
            // would otherwise match them.
            if (name == 0)
                continue;
            if (name == atoms[0])
                bits.m_caps = i;
            else if (name == atoms[1])
                bits.m_num = i;
            else if (name == atoms[2])
                bits.m_scroll = i;
        }
    }
    XkbFreeKeyboard(keyboard, 0, True);
    return bits;
}

bool IsOn(unsigned state, int bit)
{
    // A lock without an indicator has bit -1 and reads as off, which also keeps the shift valid.
    // With bit 2, a state of 5 (binary 101) is on and a state of 3 is off.
    return bit >= 0 && (state & (1u << bit)) != 0;
}

} // namespace

bool CanReadLockStates()
{
    return X11Display() != nullptr;
}

std::optional<CLockStates> ReadLockStates()
{
    Display* display = X11Display();
    if (!display)
        return std::nullopt;
    const CIndicatorBits& bits = IndicatorBits(display);
    unsigned state = 0;
    // A failed lookup or request gives an empty result, whereas a single lock without an indicator
    // is merely reported as off.
    if (!bits.m_valid || XkbGetIndicatorState(display, XkbUseCoreKbd, &state) != Success)
        return std::nullopt;
    CLockStates states;
    states.m_caps = IsOn(state, bits.m_caps);
    states.m_num = IsOn(state, bits.m_num);
    states.m_scroll = IsOn(state, bits.m_scroll);
    return states;
}
