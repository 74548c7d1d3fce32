#pragma once
// File helpers that every test layer shares: a scratch folder, exact bytes in
// and out, and the output of a program run on one argument.
#include <filesystem>
#include <string>
#include <string_view>

// A fresh folder, removed with everything in it at the end of the test.
class CTempDir
{
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    std::string operator/(std::string_view name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);

// What `program argument` writes to its standard output (both quoted for the
// shell), e.g. tallisk-convert's text for a MIDI file.
std::string ProgramOutput(const std::string& program, const std::string& argument);
// What a shell command line writes to its standard output.
std::string CommandOutput(const std::string& command);
