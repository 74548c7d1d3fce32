#include "cli/RunFiles.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "convert/report/ShownName.h"

namespace
{
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows the symbolic links of a name that does not exist (yet) to the
// name that writing it would create, as the file writer does. False on a
// loop or an error.
bool FollowDanglingLinks(std::string& path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st
        {};
        if (::lstat(path.c_str(), &st) != 0)
            return errno == ENOENT;
        if (!S_ISLNK(st.st_mode))
            return true;
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return false;
        std::string link(buffer.data(), static_cast<std::size_t>(n));
        if (!link.empty() && link[0] != '/')
            link = FolderOf(path) + "/" + link;
        path = link;
    }
    return false;
}
} // namespace

std::size_t CRunFiles::CHash::operator()(const CKey& key) const
{
    return std::hash<std::string>()(key.m_name) ^ (std::hash<dev_t>()(key.m_device) * 31) ^
           (std::hash<ino_t>()(key.m_inode) * 1000003);
}

int CRunFiles::DescriptorOf(const std::string& output)
{
    if (output.empty() || output == "-" || output == "/dev/stdout")
        return STDOUT_FILENO;
    if (output == "/dev/stderr")
        return STDERR_FILENO;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::string digits = output.rfind(prefix, 0) == 0 ? output.substr(std::strlen(prefix)) : "";
        if (!digits.empty() && digits.size() < 9 && digits.find_first_not_of("0123456789") == std::string::npos)
            return std::stoi(digits);
    }
    return -1;
}

void CRunFiles::AddInput(const std::string& path)
{
    struct stat st
    {};
    // Standard input counts as the file it was opened from, so that
    // "-o song.mid - < song.mid" cannot write over it.
    const int status = path == "-" ? ::fstat(STDIN_FILENO, &st) : ::stat(path.c_str(), &st);
    if (status != 0 || !S_ISREG(st.st_mode))
        return;
    Add(CKey{st.st_dev, st.st_ino, {}}, CEntry{path, "input", -1});
}

void CRunFiles::AddOutput(const std::string& path, const std::string& option)
{
    struct stat st
    {};
    if (const int fd = DescriptorOf(path); fd >= 0) {
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
            Add(CKey{st.st_dev, st.st_ino, {}}, CEntry{path.empty() ? "-" : path, option, fd});
        return;
    }
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode))
            Add(CKey{st.st_dev, st.st_ino, {}}, CEntry{path, option, -1});
        return; // a device or a pipe is written as it is; a folder fails later
    }
    std::string target = path;
    if (errno != ENOENT || !FollowDanglingLinks(target) || ::stat(FolderOf(target).c_str(), &st) != 0)
        return; // the write fails later and says why
    Add(CKey{st.st_dev, st.st_ino, NameOf(target)}, CEntry{path, option, -1});
}

void CRunFiles::Add(CKey key, CEntry entry)
{
    const auto [it, added] = m_files.try_emplace(std::move(key), entry);
    if (added || !m_conflict.empty())
        return;
    const CEntry& other = it->second;
    const bool input = entry.m_role == "input";
    if (input && other.m_role == "input")
        return; // one file read twice
    // Outputs written to one descriptor follow each other there.
    if (entry.m_descriptor >= 0 && entry.m_descriptor == other.m_descriptor)
        return;
    // The first of the two to be named is the input whenever one is.
    const CEntry& first = input ? entry : other;
    const CEntry& second = input ? other : entry;
    // Built in a string of its own, piece by piece: gcc 12 at -O3 takes the
    // replacement of a short string for an overlapping copy (-Wrestrict)
    // and stops the Release build.
    std::string conflict(1, '\'');
    conflict.append(ShownName(second.m_path)).append("' (").append(second.m_role).append(") and '");
    conflict.append(ShownName(first.m_path)).append("' (").append(first.m_role).append(") are the same file");
    m_conflict = std::move(conflict);
}
