/*
 * Builds a menu bar from a flat table in which popup and end entries bracket the nested menus.
 * Commands are stored as a property on the actions and go out through the event callbacks. Showing
 * a menu first clears the highlight and then asks for the state of its commands, so enabled and
 * checked marks are fetched at that moment. Highlights come from two sources, QMenu's hovered
 * signal and a mouse filter, while a shared count of open menus decides when the closing is
 * reported.
 */
#include "framework/qt/MenuBuilder.h"

#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QVariant>

#include <memory>
#include <vector>

#include "framework/qt/QtText.h"

namespace
{

constexpr const char* CommandProperty = "talliskCommand";

// Reports a highlight of nothing while the mouse is over a separator or a
// gap, where QMenu itself stays silent.
class CMenuHoverFilter : public QObject
{
public:
    CMenuHoverFilter(QObject* parent, std::function<void(UINT)> onHighlight)
        : QObject(parent), m_onHighlight(std::move(onHighlight))
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::MouseMove && m_onHighlight) {
            // QMenu reports neither separators nor disabled items, whose
            // prompts show all the same.
            auto* menu = static_cast<QMenu*>(watched);
            // The filter is installed on menus alone, which makes the cast valid. Over a gap there
            // is no action and the command is 0, as it is for separators and submenu titles; a
            // disabled item still gives its id.
            const QAction* action = menu->actionAt(static_cast<QMouseEvent*>(e)->position().toPoint());
            const UINT command = action && !action->isSeparator() && !action->menu() ? CommandOf(action) : 0;
            // Mouse moves arrive in quick succession, so only a change is reported. The hovered
            // signal does not update this value, so the callback may hear the same command from
            // both sources.
            if (command != m_last) {
                m_last = command;
                m_onHighlight(command);
            }
        } else if (e->type() == QEvent::Show) {
            // One filter serves the whole bar. Resetting on show matches the highlight of 0 that
            // is sent as a menu opens.
            m_last = 0;
        }
        // The event is only observed; returning true would stop the menu from handling it.
        return false;
    }

private:
    std::function<void(UINT)> m_onHighlight;
    UINT m_last = 0;
};

// Counts the open menus, so that switching from one menu to the next, in
// whichever order Qt shows and hides them, reports no close in between.
struct CMenuTracker
{
    int m_open = 0;
};

// The handlers capture the callbacks by value and the tracker by shared pointer, so both live as
// long as the connections and the caller's table and events may go.
void WireMenu(QMenu* menu, const CMenuEvents& events, QObject* filter, const std::shared_ptr<CMenuTracker>& tracker)
{
    menu->installEventFilter(filter);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, events, tracker]() {
        ++tracker->m_open;
        // The menu's title is highlighted, no item yet.
        if (events.m_onHighlight)
            events.m_onHighlight(0);
        if (!events.m_onQueryState)
            return;
        for (QAction* action : menu->actions()) {
            const UINT command = CommandOf(action);
            // Separators and submenu titles carry no command and keep the state they have.
            if (command == 0 || action->menu())
                continue;
            const CQtCommandState state = events.m_onQueryState(command);
            action->setEnabled(state.m_enabled);
            // Checkable goes first, since a check mark shows only on a checkable action.
            action->setCheckable(state.m_checkable);
            action->setChecked(state.m_checked);
        }
    });
    QObject::connect(menu, &QMenu::hovered, menu, [events](QAction* action) {
        if (events.m_onHighlight)
            events.m_onHighlight(action->menu() || action->isSeparator() ? 0 : CommandOf(action));
    });
    QObject::connect(menu, &QMenu::aboutToHide, menu, [events, tracker]() {
        // Opening a submenu from an open menu takes the count from 1 to 2 and hiding it brings it
        // back to 1, so nothing is reported until the parent hides and the count reaches 0. The
        // reset keeps an unmatched hide from leaving it negative.
        if (--tracker->m_open <= 0) {
            tracker->m_open = 0;
            if (events.m_onClosed)
                events.m_onClosed();
        }
    });
}

} // namespace

UINT CommandOf(const QAction* action)
{
    if (!action)
        return 0;
    // Actions made without the property, such as separators and submenu titles, give 0, the same
    // answer as a null action.
    const QVariant value = action->property(CommandProperty);
    return value.isValid() ? value.value<UINT>() : 0;
}

void BuildMenuBar(QMenuBar* bar, const CMenuTable& table, const CMenuEvents& events)
{
    // The bar owns the filter, so it lasts as long as the menus it watches.
    auto* filter = new CMenuHoverFilter(bar, events.m_onHighlight);
    auto tracker = std::make_shared<CMenuTracker>();
    std::vector<QMenu*> open; // the submenus being filled, innermost last
    for (const CMenuRes& entry : table.m_entries) {
        switch (entry.m_kind) {
        case EMenuKind::kPopup: {
            // An outermost popup goes on the bar, a nested one into the innermost open menu. For
            // popup A, item, popup B, item, end, item, end, the last item lands in A again,
            // because the first end took B off the stack.
            QMenu* menu =
                open.empty() ? bar->addMenu(ToQString(entry.m_text)) : open.back()->addMenu(ToQString(entry.m_text));
            WireMenu(menu, events, filter, tracker);
            open.push_back(menu);
            break;
        }
        case EMenuKind::kItem: {
            // An item outside a popup has no menu to go into and is dropped, as are a stray
            // separator and a surplus end.
            if (open.empty())
                break;
            QAction* action = open.back()->addAction(ToQString(entry.m_text));
            action->setProperty(CommandProperty, QVariant::fromValue(entry.m_command));
            const UINT command = entry.m_command;
            QObject::connect(action, &QAction::triggered, action, [events, command]() {
                if (events.m_onCommand)
                    events.m_onCommand(command);
            });
            break;
        }
        case EMenuKind::kSeparator:
            if (!open.empty())
                open.back()->addSeparator();
            break;
        case EMenuKind::kEnd:
            if (!open.empty())
                open.pop_back();
            break;
        }
    }
}
