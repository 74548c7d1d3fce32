#pragma once
#include <exception>
#include <string>

// Failures inside the framework's file handling travel as these exceptions
// between the archive and the document's open and save steps, which turn
// them into the framework's messages. The program's own code never sees them.

// A file operation failed. m_osError is the errno of the cause (0 when the
// failure has no system cause).
class CFileException : public std::exception
{
public:
    enum class ECause { kGeneric, kFileNotFound, kBadPath, kAccessDenied, kSharingViolation, kDiskFull, kEndOfFile };

    CFileException(ECause cause, int osError, std::string path);
    // Maps a system error onto a cause: ENOENT -> fileNotFound,
    // EACCES/EPERM/EROFS -> accessDenied, ENOSPC/EDQUOT -> diskFull,
    // ENOTDIR/ENAMETOOLONG -> badPath, anything else -> generic.
    static CFileException FromErrno(int osError, std::string path);

    // The framework's message for the failure, with the path in place of %1:
    // "%1 was not found.", "Access to %1 was denied.", "Disk full while
    // accessing %1." and so on; a generic failure names its cause.
    std::string GetErrorMessage() const;
    const char* what() const noexcept override { return "file error"; }

    ECause m_cause;
    int m_osError;
    std::string m_path;
};

// The archive's data does not have the expected form (a short read).
class CArchiveException : public std::exception
{
public:
    enum class ECause { kBadFormat, kEndOfFile };
    explicit CArchiveException(ECause cause) : m_cause(cause) {}
    const char* what() const noexcept override { return "archive error"; }
    ECause m_cause;
};

// The user has already been told what went wrong; abandon the operation
// without a further message.
class CUserException : public std::exception
{
public:
    const char* what() const noexcept override { return "abandoned"; }
};
