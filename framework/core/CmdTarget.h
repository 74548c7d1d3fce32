#pragma once
#include <optional>
#include <span>

#include "framework/core/Object.h"
#include "framework/core/Resources.h"

class CCmdTarget;

// The enabled and checked state of one command, filled in by the update
// handlers of the message maps before a menu shows and before a key or menu
// command is carried out.
class CCmdUI
{
public:
    explicit CCmdUI(UINT id) : m_nID(id) {}

    void Enable(bool enabled = true)
    {
        m_enabled = enabled;
        m_enableSet = true;
    }
    // 0 unchecked, 1 checked.
    void SetCheck(int check = 1) { m_checked = check != 0; }

    UINT m_nID;
    bool m_enabled = false;
    bool m_enableSet = false;      // some handler decided the enabled state
    std::optional<bool> m_checked; // unset: the item carries no check mark
};

// One message-map entry: a command id (or a range) bound to a handler and/or
// an update handler. Build entries with OnCommand, OnCommandEx, OnUpdateCommand and
// OnCommandRange below, which take the member functions as template
// arguments, so that the tables are constant data:
//     OnCommand<&CTalliskDoc::OnImportMidi>(ID_FILE_IMPORT_MIDI)
//     OnCommand<&CEditView::OnEditUndo, &CEditView::OnUpdateEditUndo>(ID_EDIT_UNDO)
// Each stored function calls its member on the target object, which is of
// the class that declared the entry.
struct CMsgMapEntry
{
    using Handler = void (*)(CCmdTarget&);
    using HandlerEx = bool (*)(CCmdTarget&, UINT); // false: not handled, route on
    using UpdateHandler = void (*)(CCmdTarget&, CCmdUI&);

    UINT m_firstId;
    UINT m_lastId;
    Handler m_handler = nullptr;
    HandlerEx m_handlerEx = nullptr;
    UpdateHandler m_update = nullptr;
};

// A class's message map: its own entries, then the map of its base class.
struct CMessageMap
{
    const CMessageMap* m_base;
    std::span<const CMsgMapEntry> m_entries;
};

namespace MsgMapDetail
{
template <class M>
struct CMemberOf;
template <class T, class R, class... A>
struct CMemberOf<R (T::*)(A...)>
{
    using Class = T;
};
template <auto F>
void Call(CCmdTarget& target)
{
    using T = typename CMemberOf<decltype(F)>::Class;
    (static_cast<T&>(target).*F)();
}
template <auto F>
bool CallEx(CCmdTarget& target, UINT id)
{
    using T = typename CMemberOf<decltype(F)>::Class;
    return (static_cast<T&>(target).*F)(id);
}
template <auto F>
void CallUpdate(CCmdTarget& target, CCmdUI& ui)
{
    using T = typename CMemberOf<decltype(F)>::Class;
    (static_cast<T&>(target).*F)(ui);
}
} // namespace MsgMapDetail

template <auto Handler>
constexpr CMsgMapEntry OnCommand(UINT id)
{
    return {id, id, &MsgMapDetail::Call<Handler>, nullptr, nullptr};
}
template <auto Handler, auto Update>
constexpr CMsgMapEntry OnCommand(UINT id)
{
    return {id, id, &MsgMapDetail::Call<Handler>, nullptr, &MsgMapDetail::CallUpdate<Update>};
}
// A handler that may decline: it gets the id and returns false to let the
// command travel on to the next target of the route.
template <auto Handler>
constexpr CMsgMapEntry OnCommandEx(UINT id)
{
    return {id, id, nullptr, &MsgMapDetail::CallEx<Handler>, nullptr};
}
template <auto Handler, auto Update>
constexpr CMsgMapEntry OnCommandEx(UINT id)
{
    return {id, id, nullptr, &MsgMapDetail::CallEx<Handler>, &MsgMapDetail::CallUpdate<Update>};
}
template <auto Handler>
constexpr CMsgMapEntry OnCommandRange(UINT first, UINT last)
{
    return {first, last, nullptr, &MsgMapDetail::CallEx<Handler>, nullptr};
}
template <auto Update>
constexpr CMsgMapEntry OnUpdateCommand(UINT id)
{
    return {id, id, nullptr, nullptr, &MsgMapDetail::CallUpdate<Update>};
}

// Anything that receives commands through a message map.
//
// A derived class with entries of its own declares
//     const CMessageMap* GetMessageMap() const override;
// and defines it as a function-local static map whose base is the base
// class's GetThisMessageMap() (or its own GetThisMessageMap, see CWinApp):
//     static constexpr CMsgMapEntry kEntries[] = {OnCommand<&CMine::OnX>(ID_X)};
//     static const CMessageMap map{CBase::GetThisMessageMap(), kEntries};
class CCmdTarget : public CObject
{
public:
    // Offers a command (ui == nullptr) or an update query (ui != nullptr) to
    // this target and then to the targets it routes to. Called by the frame
    // for every menu command, key command and update query; the default
    // searches only this object's map. Overrides add further targets in
    // route order (the frame: view, then itself, then the application; the
    // view: itself, then its document). Returns true when some target handled
    // the command, or, for a query, decided the state: an update handler
    // fills ui; an entry with a command handler but no update handler enables
    // the command.
    virtual bool OnCmdMsg(UINT id, CCmdUI* ui);

    // Carries out a command the way a menu or key does: asks the route for
    // the command's state first and does nothing when it is disabled.
    // Returns true when a handler ran.
    bool ExecuteCommand(UINT id);
    // Asks the route for the command's state. A command that no target
    // handles is disabled.
    CCmdUI QueryCommand(UINT id);

    // This object's own map, searched by the default OnCmdMsg.
    virtual const CMessageMap* GetMessageMap() const;

protected:
    static const CMessageMap* GetThisMessageMap();
    // Searches this object's map (and its bases) only.
    bool DispatchOwnMap(UINT id, CCmdUI* ui);
};
