/*
 * Gives the tests a scratch folder, whole files as bytes and the output of commands. ReadAll
 * serves files and pipes alike. A file that cannot be opened, or a pipe that cannot be started,
 * reads as an empty string; only making the folder throws.
 */
#include "tests/support/TestFiles.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace
{

std::string ReadAll(std::FILE* file)
{
    std::string bytes;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    return bytes;
}

} // namespace

CTempDir::CTempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tallisk-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so the path is stored only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

CTempDir::~CTempDir()
{
    // A test may have taken the write permission away to provoke a failure.
    std::error_code ec;
    // The error code overloads keep the destructor from throwing, and what cannot be removed is
    // left behind.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

std::string ReadFileBytes(const std::string& path)
{
    std::string bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        bytes = ReadAll(file);
        std::fclose(file);
    }
    return bytes;
}

void WriteFileBytes(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ProgramOutput(const std::string& program, const std::string& argument)
{
    return CommandOutput("'" + program + "' '" + argument + "'");
}

std::string CommandOutput(const std::string& command)
{
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        out = ReadAll(pipe);
        ::pclose(pipe);
    }
    return out;
}
