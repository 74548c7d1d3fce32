// What a name typed into a file dialog asks for: a pattern to filter by, or
// a file, with the default extension found in any letter case.
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/core/TypedFileName.h"
#include "tests/support/TestFiles.h"

namespace
{

// Runs a table of typed names through ResolveTypedFileName and compares the kind, path, folder and
// pattern it returns. The names are resolved against real files in a temporary folder, because the
// result depends on what the disk holds: "lower" with the extension "Mid" becomes lower.mid when
// that file exists, while "none" becomes none.Mid. The open flag matters as well, since the same
// "lower" stays without an extension in a save dialog. The rows are independent, as the folder is
// filled once and not changed afterwards.
TEST(TypedFileName, APatternFiltersAndANameChoosesAFile)
{
    CTempDir dir;
    const std::string d = dir.Path().string();
    // both.mid and both.MID must exist side by side, so this needs a file system that tells letter
    // case apart. No both.Mid is made, which leaves lower case as the next choice.
    for (const char* name : {"lower.mid", "UPPER.MID", "Mixed.mId", "both.mid", "both.MID", "plain", "song.txt"})
        WriteFileBytes(dir / name, "");
    std::filesystem::create_directory(dir / "sub");
    WriteFileBytes(dir / "sub/deep.Mid", "");
    using EKind = CTypedFileName::EKind;

    const struct
    {
        const char* name;
        std::string typed; // "@" stands for the folder
        std::string ext;
        bool open;
        EKind kind;
        std::string path;    // kFile
        std::string folder;  // kFilter
        std::string pattern; // kFilter
    } cases[] = {
        {"the import's proposed pattern", "@/*.mid", "Mid", true, EKind::kFilter, "", "@", "*.mid"},
        {"a question mark is a pattern too", "@/song?.mid", "Mid", true, EKind::kFilter, "", "@", "song?.mid"},
        {"a pattern in another folder", "@/sub/*", "Mid", true, EKind::kFilter, "", "@/sub", "*"},
        {"a pattern at the root", "/*.mid", "Mid", true, EKind::kFilter, "", "/", "*.mid"},
        {"a pattern in a save dialog", "@/*.c", "c", false, EKind::kFilter, "", "@", "*.c"},
        {"lower case on disk", "@/lower", "Mid", true, EKind::kFile, "@/lower.mid", "", ""},
        {"upper case on disk", "@/UPPER", "Mid", true, EKind::kFile, "@/UPPER.MID", "", ""},
        {"mixed case on disk", "@/Mixed", "Mid", true, EKind::kFile, "@/Mixed.mId", "", ""},
        {"the extension as given wins, then lower case", "@/both", "Mid", true, EKind::kFile, "@/both.mid", "", ""},
        {"in a subfolder", "@/sub/deep", "Mid", true, EKind::kFile, "@/sub/deep.Mid", "", ""},
        {"a file without extension is taken as it is", "@/plain", "Mid", true, EKind::kFile, "@/plain", "", ""},
        {"no such file: the extension as given", "@/none", "Mid", true, EKind::kFile, "@/none.Mid", "", ""},
        {"a name with an extension stays", "@/song.txt", "Mid", true, EKind::kFile, "@/song.txt", "", ""},
        {"a missing name with an extension stays", "@/lower.midi", "Mid", true, EKind::kFile, "@/lower.midi", "", ""},
        {"no default extension", "@/lower", "", true, EKind::kFile, "@/lower", "", ""},
        {"a save dialog leaves the extension to its toolkit", "@/lower", "Mid", false, EKind::kFile, "@/lower", "", ""},
        {"a name in a missing folder", "@/missing/lower", "Mid", true, EKind::kFile, "@/missing/lower.Mid", "", ""},
    };
    auto expand = [&](std::string s) {
        // Replaces the first "@" alone. A string without one comes back unchanged, so an expected
        // value of "" stays empty.
        if (const auto at = s.find('@'); at != std::string::npos)
            s.replace(at, 1, d);
        return s;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CTypedFileName got = ResolveTypedFileName(expand(c.typed), c.ext, c.open);
        EXPECT_EQ(got.m_kind, c.kind);
        // All three strings are compared for both kinds: a file must leave folder and pattern
        // empty, and a pattern must leave the path empty.
        EXPECT_EQ(got.m_path, expand(c.path));
        EXPECT_EQ(got.m_folder, expand(c.folder));
        EXPECT_EQ(got.m_pattern, c.pattern);
    }
}

} // namespace
