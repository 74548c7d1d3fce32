// System errors and the framework's file-error texts.
#include <gtest/gtest.h>

#include <cerrno>

#include "framework/core/FileException.h"

namespace
{

// Each row sends one errno value through CFileException::FromErrno with the same path and compares
// the whole message, so the wording and the place of the path are both fixed. Several errors may
// share one text: EACCES, EPERM and EROFS all read as denied access.
TEST(FileError, EachCauseHasItsText)
{
    const struct
    {
        const char* name;
        int error;
        const char* text;
    } rows[] = {
        {"missing", ENOENT, "/m/song.c was not found."},
        {"permission", EACCES, "Access to /m/song.c was denied."},
        {"not permitted", EPERM, "Access to /m/song.c was denied."},
        {"read-only file system", EROFS, "Access to /m/song.c was denied."},
        {"disk full", ENOSPC, "Disk full while accessing /m/song.c."},
        {"quota", EDQUOT, "Disk full while accessing /m/song.c."},
        {"not a folder on the way", ENOTDIR, "/m/song.c contains an incorrect path."},
        {"file too large", EFBIG, "An unexpected error occurred while accessing /m/song.c: File too large."},
        {"folder", EISDIR, "An unexpected error occurred while accessing /m/song.c: Is a directory."},
        {"input/output", EIO, "An unexpected error occurred while accessing /m/song.c: Input/output error."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows for EFBIG, EISDIR and EIO end in the system's own description of the error, so
        // they depend on the C library's wording.
        EXPECT_EQ(CFileException::FromErrno(row.error, "/m/song.c").GetErrorMessage(), row.text);
    }
}

} // namespace
