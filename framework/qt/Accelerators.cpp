/*
 * Turns a table of accelerator entries into live Qt shortcuts. An entry's key and modifier bits
 * become a single-chord key sequence, and a QShortcut owned by the window is made from it. The
 * command id travels two ways: captured by the activation handler, which passes it to the
 * callback, and stored as a property on the shortcut, from which CommandOf reads it back.
 */
#include "framework/qt/Accelerators.h"

#include <QVariant>

namespace
{

constexpr const char* CommandProperty = "talliskCommand";

Qt::Key QtKeyOf(EVKey key)
{
    switch (key) {
    case EVKey::kNone:
        return Qt::Key_unknown;
    case EVKey::kBack:
        return Qt::Key_Backspace;
    case EVKey::kTab:
        return Qt::Key_Tab;
    case EVKey::kReturn:
        return Qt::Key_Return;
    case EVKey::kEscape:
        return Qt::Key_Escape;
    case EVKey::kDelete:
        return Qt::Key_Delete;
    case EVKey::kInsert:
        return Qt::Key_Insert;
    default:
        break;
    }
    const auto value = static_cast<int>(key);
    // Relies on both enums numbering the function keys in sequence: a key 2 above kF1 gives
    // Qt::Key_F1 + 2, which is Qt::Key_F3. Letters work the same way below; a key in neither range
    // ends as Qt::Key_unknown.
    if (value >= static_cast<int>(EVKey::kF1) && value <= static_cast<int>(EVKey::kF12))
        return static_cast<Qt::Key>(Qt::Key_F1 + (value - static_cast<int>(EVKey::kF1)));
    if (value >= 'A' && value <= 'Z')
        return static_cast<Qt::Key>(Qt::Key_A + (value - 'A'));
    return Qt::Key_unknown;
}

} // namespace

QKeySequence KeySequenceOf(const CAccelRes& accel)
{
    Qt::KeyboardModifiers mods;
    if (accel.m_modifiers & MOD_CONTROL)
        mods |= Qt::ControlModifier;
    if (accel.m_modifiers & MOD_SHIFT)
        mods |= Qt::ShiftModifier;
    if (accel.m_modifiers & MOD_ALT)
        mods |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(mods, QtKeyOf(accel.m_key)));
}

QList<QShortcut*> BuildAccelerators(QWidget* window, const CAccelTable& table,
                                    const std::function<void(UINT command)>& onCommand)
{
    QList<QShortcut*> shortcuts;
    for (const CAccelRes& accel : table.m_entries) {
        auto* shortcut = new QShortcut(KeySequenceOf(accel), window);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(true);
        shortcut->setProperty(CommandProperty, QVariant::fromValue(accel.m_command));
        const UINT command = accel.m_command;
        // The handler keeps its own copies of the callback and the id, so neither the table nor
        // the caller's function object has to outlive this call. With the shortcut as context, the
        // connection ends when the shortcut is destroyed.
        QObject::connect(shortcut, &QShortcut::activated, shortcut, [onCommand, command]() {
            if (onCommand)
                onCommand(command);
        });
        shortcuts.append(shortcut);
    }
    return shortcuts;
}

UINT CommandOf(const QShortcut* shortcut)
{
    if (!shortcut)
        return 0;
    const QVariant value = shortcut->property(CommandProperty);
    return value.isValid() ? value.value<UINT>() : 0;
}
