/*
 * Turns a typed path into either a filter for the dialog or one file to choose. The part after the
 * last slash decides: a * or ? there makes a filter. Otherwise the path stands, unless an open
 * dialog may add its default extension; then three exact spellings are tried first, and the folder
 * is read only when none of them exists.
 */
#include "framework/core/TypedFileName.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace
{

bool Exists(const std::string& path)
{
    struct stat st
    {};
    // lstat does not follow links, so a symbolic link whose target is gone still counts as
    // existing.
    return ::lstat(path.c_str(), &st) == 0;
}

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    // The size test keeps std::equal from reading past b. The casts matter because tolower is
    // undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Cased(std::string_view text, bool upper)
{
    std::string out(text);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        c = static_cast<char>(upper ? std::toupper(u) : std::tolower(u));
    }
    return out;
}

// The names in folder that equal wanted but for letter case, in name order.
std::vector<std::string> NamesIgnoringCase(const std::string& folder, std::string_view wanted)
{
    std::vector<std::string> names;
    // An empty folder comes from a path such as "/song", whose only slash is its first character,
    // so it means the root.
    DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir))
        if (SameIgnoringCase(entry->d_name, wanted))
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    // readdir promises no order; sorting makes the caller's pick repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

bool IsFileNamePattern(std::string_view name)
{
    return name.find_first_of("*?") != std::string_view::npos;
}

CTypedFileName ResolveTypedFileName(const std::string& typed, std::string_view defaultExt, bool openDialog)
{
    const auto slash = typed.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : typed.substr(0, slash);
    const std::string name = slash == std::string::npos ? typed : typed.substr(slash + 1);
    CTypedFileName result;
    if (IsFileNamePattern(name)) {
        result.m_kind = CTypedFileName::EKind::kFilter;
        result.m_folder = slash == 0 ? std::string("/") : folder;
        result.m_pattern = name;
        return result;
    }
    result.m_path = typed;
    if (!openDialog || defaultExt.empty() || name.empty() || name.find('.') != std::string::npos || Exists(typed))
        return result;
    const std::string prefix = slash == std::string::npos ? std::string() : folder + "/";
    // For "/music/song" and "Mid" the tries are song.Mid, song.mid and song.MID; if only song.mID
    // exists, the search below finds it.
    const std::string given = name + "." + std::string(defaultExt);
    for (const std::string& spelling :
         {given, name + "." + Cased(defaultExt, false), name + "." + Cased(defaultExt, true)}) {
        if (Exists(prefix + spelling)) {
            result.m_path = prefix + spelling;
            return result;
        }
    }
    const std::vector<std::string> others = NamesIgnoringCase(slash == std::string::npos ? "." : folder, given);
    result.m_path = prefix + (others.empty() ? given : others.front());
    return result;
}
