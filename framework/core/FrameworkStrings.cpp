/*
 * Holds the default texts and the linear id search that serves any string table. The texts are
 * handed out with %1 and %2 still in place, so filling them in is left to the caller.
 */
#include "framework/core/FrameworkStrings.h"

#include "framework/core/Ids.h"

namespace
{
constexpr CStringRes kFrameworkStrings[] = {
    {AFX_IDS_UNTITLED, "Untitled"},
    {AFX_IDS_OPENFILE, "Open"},
    {AFX_IDS_SAVEFILE, "Save As"},
    {AFX_IDS_ALLFILTER, "All Files (*.*)"},
    {AFX_IDS_IDLEMESSAGE, "Ready"},
    {AFX_IDP_FAILED_TO_CREATE_DOC, "Failed to create empty document."},
    {AFX_IDP_FILE_TOO_LARGE, "The file is too large to open."},
    {AFX_IDP_FAILED_TO_OPEN_DOC, "Failed to open document."},
    {AFX_IDP_FAILED_TO_SAVE_DOC, "Failed to save document."},
    {AFX_IDP_ASK_TO_SAVE, "Save changes to %1?"},
    {AFX_IDP_FAILED_INVALID_FORMAT, "Unexpected file format."},
    {AFX_IDP_FILE_NONE, "An unexpected error occurred while accessing %1: %2."},
    {AFX_IDP_FILE_NOT_FOUND, "%1 was not found."},
    {AFX_IDP_FILE_BAD_PATH, "%1 contains an incorrect path."},
    {AFX_IDP_FILE_ACCESS_DENIED, "Access to %1 was denied."},
    {AFX_IDP_FILE_SHARING, "A sharing violation occurred while accessing %1."},
    {AFX_IDP_FILE_DISKFULL, "Disk full while accessing %1."},
    {AFX_IDP_FILE_EOF, "An attempt was made to access %1 past its end."},
};
} // namespace

// The first entry with the id wins, and an unknown id gives nullopt rather than an empty text. The
// result is a view of the entry's characters, not a copy, so it is valid only as long as they are.
std::optional<std::string_view> FindString(std::span<const CStringRes> table, UINT id)
{
    for (const CStringRes& entry : table)
        if (entry.m_id == id)
            return entry.m_text;
    return std::nullopt;
}

std::optional<std::string_view> FindFrameworkString(UINT id)
{
    return FindString(kFrameworkStrings, id);
}
