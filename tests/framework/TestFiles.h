#pragma once
// File helpers that every test layer shares: exact bytes in and out, and
// the output of a program run on one argument.
#include <string>
#include <string_view>

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);

// What `program argument` writes to its standard output (both quoted for the
// shell), e.g. tallisk-convert's text for a MIDI file.
std::string ProgramOutput(const std::string& program, const std::string& argument);
