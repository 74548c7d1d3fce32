#pragma once
#include <string>

class CFileWriter;

// The reason tallisk-convert gives when an output file could not be written,
// for "tallisk-convert: FILE: reason".
std::string OutputErrorText(const CFileWriter& file);
// The same for a failure that the writer did not see itself (a library that
// wrote to its descriptor), after the writer has given the write up.
std::string OutputErrorText(const CFileWriter& file, const std::string& reason);
