/*
 * Sorts errno values into a few causes and later turns a cause into message text with the path
 * filled in. FromErrno keeps the raw errno beside the cause because GetErrorMessage needs it for
 * the generic message. Texts come from the application's string lookup first, then from the
 * framework's own table.
 */
#include "framework/core/FileException.h"

#include <cerrno>
#include <cstring>

#include "framework/core/FrameworkStrings.h"
#include "framework/core/Ids.h"
#include "framework/core/WinApp.h"

CFileException::CFileException(ECause cause, int osError, std::string path)
    : m_cause(cause), m_osError(osError), m_path(std::move(path))
{}

CFileException CFileException::FromErrno(int osError, std::string path)
{
    ECause cause = ECause::kGeneric;
    switch (osError) {
    case ENOENT:
        cause = ECause::kFileNotFound;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        cause = ECause::kAccessDenied;
        break;
    case ENOSPC:
    case EDQUOT:
        cause = ECause::kDiskFull;
        break;
    case ENOTDIR:
    case ENAMETOOLONG:
        cause = ECause::kBadPath;
        break;
    case ETXTBSY:
        cause = ECause::kSharingViolation;
        break;
    // Unlisted codes such as EIO stay kGeneric; their errno is still kept for the message.
    default:
        break;
    }
    return CFileException(cause, osError, std::move(path));
}

namespace
{
// Also works while there is no application object; an id found nowhere gives an empty text.
std::string LoadFrameworkText(UINT id)
{
    if (CWinApp* app = CWinApp::GetApp())
        if (auto text = app->LoadString(id))
            return *text;
    return std::string(FindFrameworkString(id).value_or(""));
}
} // namespace

std::string CFileException::GetErrorMessage() const
{
    UINT id = AFX_IDP_FILE_NONE;
    switch (m_cause) {
    case ECause::kFileNotFound:
        id = AFX_IDP_FILE_NOT_FOUND;
        break;
    case ECause::kBadPath:
        id = AFX_IDP_FILE_BAD_PATH;
        break;
    case ECause::kAccessDenied:
        id = AFX_IDP_FILE_ACCESS_DENIED;
        break;
    case ECause::kSharingViolation:
        id = AFX_IDP_FILE_SHARING;
        break;
    case ECause::kDiskFull:
        id = AFX_IDP_FILE_DISKFULL;
        break;
    case ECause::kEndOfFile:
        id = AFX_IDP_FILE_EOF;
        break;
    case ECause::kGeneric:
        break;
    }
    std::string text = FormatString1(LoadFrameworkText(id), m_path);
    // In the framework's table only the generic text has a %2. For the folder /tmp opened as a
    // file, m_osError is EISDIR and the message ends with the strerror text for it, such as "Is a
    // directory".
    if (id == AFX_IDP_FILE_NONE) {
        const std::string cause = m_osError != 0 ? std::strerror(m_osError) : "unknown cause";
        if (auto pos = text.find("%2"); pos != std::string::npos)
            text.replace(pos, 2, cause);
    }
    return text;
}
