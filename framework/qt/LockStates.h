#pragma once
#include <optional>

// The keyboard's lock indicators.
struct CLockStates
{
    bool m_caps = false;
    bool m_num = false;
    bool m_scroll = false;
};

// Whether there is an X server to read them from (no request is sent).
bool CanReadLockStates();

// Reads the lock states from the X server of the running application. Empty
// where none can be read: the offscreen platform, Wayland, or an X server
// without the keyboard extension.
std::optional<CLockStates> ReadLockStates();
