#include "framework/core/SettingsFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{

std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The group a "[name]" line opens, if it is one.
std::optional<std::string_view> GroupOf(std::string_view line)
{
    line = Trim(line);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
        return Trim(line.substr(1, line.size() - 2));
    return std::nullopt;
}

} // namespace

bool CSettingsFile::Load()
{
    m_lines.clear();
    std::ifstream in(m_path, std::ios::binary);
    if (!in) {
        struct stat st
        {};
        return ::stat(m_path.c_str(), &st) != 0; // missing: empty; present but unreadable: failure
    }
    std::string line;
    while (std::getline(in, line))
        m_lines.push_back(line);
    return !in.bad();
}

bool CSettingsFile::Save() const
{
    std::error_code ec;
    const std::filesystem::path path(m_path);
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec)
        return false;
    std::string text;
    for (const std::string& line : m_lines)
        text += line + "\n";
    std::string temp = m_path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, 0600) == 0;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), m_path.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

bool CSettingsFile::HasGroup(std::string_view group) const
{
    for (const std::string& line : m_lines)
        if (GroupOf(line) == group)
            return true;
    return false;
}

void CSettingsFile::AddGroup(std::string_view group)
{
    if (HasGroup(group))
        return;
    std::string line;
    line.reserve(group.size() + 2);
    line += '[';
    line += group;
    line += ']';
    m_lines.push_back(std::move(line));
}

std::optional<std::string> CSettingsFile::GetValue(std::string_view group, std::string_view key) const
{
    bool inGroup = false;
    for (const std::string& line : m_lines) {
        if (auto name = GroupOf(line)) {
            inGroup = *name == group;
            continue;
        }
        if (!inGroup)
            continue;
        const auto equals = line.find('=');
        if (equals != std::string::npos && Trim(std::string_view(line).substr(0, equals)) == key)
            return std::string(Trim(std::string_view(line).substr(equals + 1)));
    }
    return std::nullopt;
}

void CSettingsFile::SetValue(std::string_view group, std::string_view key, std::string_view value)
{
    AddGroup(group);
    const std::string entry = std::string(key) + "=" + std::string(value);
    bool inGroup = false;
    std::size_t insertAt = m_lines.size();
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (auto name = GroupOf(m_lines[i])) {
            if (inGroup) {
                insertAt = i;
                break;
            }
            inGroup = *name == group;
            if (inGroup)
                insertAt = i + 1;
            continue;
        }
        if (!inGroup)
            continue;
        insertAt = i + 1;
        const auto equals = m_lines[i].find('=');
        if (equals != std::string::npos && Trim(std::string_view(m_lines[i]).substr(0, equals)) == key) {
            m_lines[i] = entry;
            return;
        }
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
}
