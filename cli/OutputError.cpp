/*
 * Turns a failed write into a reason for the user; the first overload finds the system's error
 * text and the second adds whether the old contents were lost.
 */
#include "cli/OutputError.h"

#include <cstring>

#include "filewriter/FileWriter.h"

std::string OutputErrorText(const CFileWriter& file)
{
    // The shift by 20 turns the byte limit into MiB.
    if (file.Failure() == CFileWriter::EFailure::kTooLargeToKeep)
        return "it must be rewritten in place, and it is too large to keep its old contents meanwhile (over " +
               std::to_string(CFileWriterOptions{}.m_keepLimit >> 20) + " MiB)";
    return OutputErrorText(file, std::strerror(file.Error()));
}

std::string OutputErrorText(const CFileWriter& file, const std::string& reason)
{
    if (file.OldContentLost())
        return reason + "; its old contents could not be restored either, so it may be damaged";
    return reason;
}
