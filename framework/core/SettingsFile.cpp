#include "framework/core/SettingsFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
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
    // Only a regular file holds settings. A pipe or a device in its place
    // counts as no file: it is never opened (an open of a pipe would wait
    // for a writer, a read of /dev/zero would never end).
    struct stat st
    {};
    if (::stat(m_path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR; // missing: empty; present but unreachable: failure
    if (!S_ISREG(st.st_mode))
        return true;
    // The file may have been replaced since: O_NONBLOCK keeps the open from
    // waiting, and the descriptor is checked again.
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return true;
    }
    std::string text;
    bool ok = true;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > kMaxSize) {
            ok = false; // not a settings file of ours: leave it alone
            break;
        }
    }
    ::close(fd);
    if (!ok)
        return false;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto newline = text.find('\n', start);
        const auto end = newline == std::string::npos ? text.size() : newline;
        m_lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

bool CSettingsFile::Save() const
{
    // A pipe or a device where the file would be is left as it is (a link
    // to /dev/null, say, that keeps the settings from being written).
    struct stat st
    {};
    if (::stat(m_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return false;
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
