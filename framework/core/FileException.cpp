#include "framework/core/FileException.h"

#include <cerrno>
#include <cstring>

#include "framework/core/FrameworkStrings.h"
#include "framework/core/Ids.h"
#include "framework/core/WinApp.h"

CFileException::CFileException(Cause cause, int osError, std::string path)
    : m_cause(cause), m_osError(osError), m_path(std::move(path))
{}

CFileException CFileException::FromErrno(int osError, std::string path)
{
    Cause cause = generic;
    switch (osError) {
    case ENOENT:
        cause = fileNotFound;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        cause = accessDenied;
        break;
    case ENOSPC:
    case EDQUOT:
        cause = diskFull;
        break;
    case ENOTDIR:
    case ENAMETOOLONG:
        cause = badPath;
        break;
    case ETXTBSY:
        cause = sharingViolation;
        break;
    default:
        break;
    }
    return CFileException(cause, osError, std::move(path));
}

namespace
{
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
    case fileNotFound:
        id = AFX_IDP_FILE_NOT_FOUND;
        break;
    case badPath:
        id = AFX_IDP_FILE_BAD_PATH;
        break;
    case accessDenied:
        id = AFX_IDP_FILE_ACCESS_DENIED;
        break;
    case sharingViolation:
        id = AFX_IDP_FILE_SHARING;
        break;
    case diskFull:
        id = AFX_IDP_FILE_DISKFULL;
        break;
    case endOfFile:
        id = AFX_IDP_FILE_EOF;
        break;
    case generic:
        break;
    }
    std::string text = FormatString1(LoadFrameworkText(id), m_path);
    if (id == AFX_IDP_FILE_NONE) {
        const std::string cause = m_osError != 0 ? std::strerror(m_osError) : "unknown cause";
        if (auto pos = text.find("%2"); pos != std::string::npos)
            text.replace(pos, 2, cause);
    }
    return text;
}
