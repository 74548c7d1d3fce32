/*
 * Looks up a command id in a chain of constant message maps, from the object's own class to its
 * bases. The same route serves two purposes: a null CCmdUI pointer means "run the command", a
 * non-null one means "fill in its state". ExecuteCommand uses both in turn, so a disabled command
 * never reaches its handler.
 */
#include "framework/core/CmdTarget.h"

const CMessageMap* CCmdTarget::GetThisMessageMap()
{
    static constexpr CMessageMap map{nullptr, {}};
    return &map;
}

const CMessageMap* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

bool CCmdTarget::DispatchOwnMap(UINT id, CCmdUI* ui)
{
    auto matches = [id](const CMsgMapEntry& entry) { return id >= entry.firstId && id <= entry.lastId; };
    // Two passes, so that an update handler found anywhere in the chain, even in a base class,
    // outranks a command handler in a derived one.
    if (ui != nullptr) {
        // An update handler decides; one that leaves the enabled state
        // alone leaves the command enabled.
        for (const CMessageMap* map = GetMessageMap(); map != nullptr; map = map->base)
            for (const CMsgMapEntry& entry : map->entries)
                if (matches(entry) && entry.update != nullptr) {
                    entry.update(*this, *ui);
                    if (!ui->m_enableSet)
                        ui->Enable(true);
                    return true;
                }
        // A command handler without an update handler: enabled.
        for (const CMessageMap* map = GetMessageMap(); map != nullptr; map = map->base)
            for (const CMsgMapEntry& entry : map->entries)
                if (matches(entry) && (entry.handler != nullptr || entry.handlerEx != nullptr)) {
                    ui->Enable(true);
                    return true;
                }
        return false;
    }
    for (const CMessageMap* map = GetMessageMap(); map != nullptr; map = map->base)
        for (const CMsgMapEntry& entry : map->entries) {
            if (!matches(entry))
                continue;
            if (entry.handler != nullptr) {
                entry.handler(*this);
                return true;
            }
            // A false result continues the search with later entries and base maps, whereas a
            // plain handler ends it.
            if (entry.handlerEx != nullptr && entry.handlerEx(*this, id))
                return true;
        }
    return false;
}

bool CCmdTarget::OnCmdMsg(UINT id, CCmdUI* ui)
{
    return DispatchOwnMap(id, ui);
}

CCmdUI CCmdTarget::QueryCommand(UINT id)
{
    CCmdUI ui(id);
    if (!OnCmdMsg(id, &ui))
        ui.m_enabled = false;
    return ui;
}

bool CCmdTarget::ExecuteCommand(UINT id)
{
    if (!QueryCommand(id).m_enabled)
        return false;
    // May still return false for an enabled command, when its handlerEx declines.
    return OnCmdMsg(id, nullptr);
}
