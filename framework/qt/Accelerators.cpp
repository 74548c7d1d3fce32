#include "framework/qt/Accelerators.h"

#include <QVariant>

namespace
{

constexpr const char* CommandProperty = "talliskCommand";

Qt::Key QtKeyOf(VKey key)
{
    switch (key) {
    case VKey::None:
        return Qt::Key_unknown;
    case VKey::Back:
        return Qt::Key_Backspace;
    case VKey::Tab:
        return Qt::Key_Tab;
    case VKey::Return:
        return Qt::Key_Return;
    case VKey::Escape:
        return Qt::Key_Escape;
    case VKey::Delete:
        return Qt::Key_Delete;
    case VKey::Insert:
        return Qt::Key_Insert;
    default:
        break;
    }
    const auto value = static_cast<int>(key);
    if (value >= static_cast<int>(VKey::F1) && value <= static_cast<int>(VKey::F12))
        return static_cast<Qt::Key>(Qt::Key_F1 + (value - static_cast<int>(VKey::F1)));
    if (value >= 'A' && value <= 'Z')
        return static_cast<Qt::Key>(Qt::Key_A + (value - 'A'));
    return Qt::Key_unknown;
}

} // namespace

QKeySequence KeySequenceOf(const CAccelRes& accel)
{
    Qt::KeyboardModifiers mods;
    if (accel.modifiers & MOD_CONTROL)
        mods |= Qt::ControlModifier;
    if (accel.modifiers & MOD_SHIFT)
        mods |= Qt::ShiftModifier;
    if (accel.modifiers & MOD_ALT)
        mods |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(mods, QtKeyOf(accel.key)));
}

QList<QShortcut*> BuildAccelerators(QWidget* window, const CAccelTable& table,
                                    const std::function<void(UINT command)>& onCommand)
{
    QList<QShortcut*> shortcuts;
    for (const CAccelRes& accel : table.entries) {
        auto* shortcut = new QShortcut(KeySequenceOf(accel), window);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(true);
        shortcut->setProperty(CommandProperty, QVariant::fromValue(accel.command));
        const UINT command = accel.command;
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
