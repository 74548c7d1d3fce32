#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An INI-style settings file: "[group]" lines and "key=value" lines. Lines
// it does not understand are kept as they are. Save replaces the file
// atomically (new file in the same folder, then rename).
class CSettingsFile
{
public:
    explicit CSettingsFile(std::string path) : m_path(std::move(path)) {}

    // The largest file Load reads; settings take a few hundred bytes.
    static constexpr std::size_t kMaxSize = 1024 * 1024;

    // Reads the file. A missing file, and anything in its place that is not
    // a regular file (a pipe, a device), is an empty one and is not opened.
    // Returns false when the file exists but cannot be read or is larger
    // than kMaxSize; callers then keep their defaults and write nothing.
    bool Load();
    // Creates the folders and writes the file. Returns false on failure,
    // and without touching it when a pipe or a device stands in its place.
    bool Save() const;

    bool HasGroup(std::string_view group) const;
    void AddGroup(std::string_view group);
    std::optional<std::string> GetValue(std::string_view group, std::string_view key) const;
    // Adds the group when it is missing.
    void SetValue(std::string_view group, std::string_view key, std::string_view value);

    const std::string& GetPath() const { return m_path; }

private:
    std::string m_path;
    std::vector<std::string> m_lines;
};
