/*
 * Routes command ids to handler functions by walking a chain of static message maps, from an
 * object's own class up through its bases. The ui pointer selects the question: null runs the
 * command, non-null asks for its state. ExecuteCommand asks first and runs second, both times
 * through the virtual OnCmdMsg, so an override that adds targets affects both steps.
 */
#include "framework/core/CmdTarget.h"

const CMessageMap* CCmdTarget::GetThisMessageMap()
{
    // The root of the chain: its null base ends the loops in DispatchOwnMap.
    static constexpr CMessageMap map{nullptr, {}};
    return &map;
}

const CMessageMap* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

bool CCmdTarget::DispatchOwnMap(UINT id, CCmdUI* ui)
{
    auto matches = [id](const CMsgMapEntry& entry) { return id >= entry.m_firstId && id <= entry.m_lastId; };
    // The whole chain is searched for an update handler first, so one in a base class wins over a
    // derived entry that has only a command handler.
    if (ui != nullptr) {
        // An update handler decides; one that leaves the enabled state
        // alone leaves the command enabled.
        for (const CMessageMap* map = GetMessageMap(); map != nullptr; map = map->m_base)
            for (const CMsgMapEntry& entry : map->m_entries)
                if (matches(entry) && entry.m_update != nullptr) {
                    entry.m_update(*this, *ui);
                    if (!ui->m_enableSet)
                        ui->Enable(true);
                    return true;
                }
        // A command handler without an update handler: enabled.
        for (const CMessageMap* map = GetMessageMap(); map != nullptr; map = map->m_base)
            for (const CMsgMapEntry& entry : map->m_entries)
                if (matches(entry) && (entry.m_handler != nullptr || entry.m_handlerEx != nullptr)) {
                    ui->Enable(true);
                    return true;
                }
        return false;
    }
    for (const CMessageMap* map = GetMessageMap(); map != nullptr; map = map->m_base)
        for (const CMsgMapEntry& entry : map->m_entries) {
            if (!matches(entry))
                continue;
            if (entry.m_handler != nullptr) {
                entry.m_handler(*this);
                return true;
            }
            // A false result keeps the search going, through later entries and then the base maps.
            if (entry.m_handlerEx != nullptr && entry.m_handlerEx(*this, id))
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
    return OnCmdMsg(id, nullptr);
}
