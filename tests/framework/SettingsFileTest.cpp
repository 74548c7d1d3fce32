// The INI-style settings file.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/core/SettingsFile.h"
#include "tests/framework/AppHarness.h"

namespace
{

// Writes a file, edits it by hand and saves again through a second object, to show that foreign
// lines survive and changed values stay in their place.
TEST(SettingsFile, KeepsWhatItDoesNotOwnAndReplacesValuesInTheirGroup)
{
    CTempDir dir;
    const std::string path = dir / "sub/app.conf";
    WriteFileBytes(dir / "placeholder", "");
    {
        CSettingsFile file(path);
        ASSERT_TRUE(file.Load()); // missing: empty
        file.SetValue("Other", "Keep", "yes");
        file.SetValue("Settings", "PreviewPages", "3");
        ASSERT_TRUE(file.Save()); // creates the folder
    }
    // Adds lines the class did not write: a comment and a second, empty [Settings] group.
    WriteFileBytes(path, ReadFileBytes(path) + "; a comment\n[Settings]\n");
    CSettingsFile file(path);
    ASSERT_TRUE(file.Load());
    file.SetValue("Settings", "PreviewPages", "4");
    file.SetValue("Other", "New", "1");
    ASSERT_TRUE(file.Save());
    // PreviewPages changes from 3 to 4 in the first [Settings] group, not in the repeated one at
    // the end. The new key joins [Other] after Keep, ahead of the next group.
    EXPECT_EQ(ReadFileBytes(path), "[Other]\nKeep=yes\nNew=1\n[Settings]\nPreviewPages=4\n; a comment\n[Settings]\n");
    EXPECT_EQ(file.GetValue("Settings", "PreviewPages"), "4");
    // The key exists, but in another group, so the lookup must not find it.
    EXPECT_EQ(file.GetValue("Other", "PreviewPages"), std::nullopt);
}

// Something other than a settings file at its path is neither waited on,
// read without end, nor replaced.
TEST(SettingsFile, APipeADeviceOrAHugeFileIsNotReadAsSettings)
{
    namespace fs = std::filesystem;
    CTempDir dir;
    const std::string fifo = dir / "fifo.conf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = dir / "zero.conf";
    fs::create_symlink("/dev/zero", zero);
    const std::string null = dir / "null.conf";
    fs::create_symlink("/dev/null", null);
    const std::string huge = dir / "huge.conf";
    // 26 bytes of settings plus kMaxSize semicolons: 26 bytes over the limit.
    const std::string hugeBytes = "[Settings]\nPreviewPages=2\n" + std::string(CSettingsFile::kMaxSize, ';');
    WriteFileBytes(huge, hugeBytes);
    const std::string largest = dir / "largest.conf";
    // The settings lines take 26 bytes, so the padding brings the file to exactly kMaxSize.
    WriteFileBytes(largest, "[Settings]\nPreviewPages=2\n" + std::string(CSettingsFile::kMaxSize - 26, ';'));
    ASSERT_EQ(fs::file_size(largest), CSettingsFile::kMaxSize);

    const struct
    {
        const char* name;
        std::string path;
        bool loads;
        std::optional<std::string> value; // PreviewPages
        bool saveRefused;                 // Save leaves it as it is
    } cases[] = {
        {"a named pipe is no file", fifo, true, std::nullopt, true},
        {"a link to /dev/zero is no file", zero, true, std::nullopt, true},
        {"a link to /dev/null is no file", null, true, std::nullopt, true},
        {"a file over the limit is not read", huge, false, std::nullopt, false},
        {"a file at the limit is read", largest, true, "2", false},
    };
    ::alarm(30); // a blocked open or an endless read ends the test binary
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // symlink_status does not follow links, so for the device rows this is the type of the
        // link itself. A Save that put a regular file in its place would change it.
        const fs::file_status before = fs::symlink_status(c.path);
        CSettingsFile file(c.path);
        // A path that is no regular file loads like a missing one, successfully and empty, while
        // the oversized file makes Load fail.
        EXPECT_EQ(file.Load(), c.loads);
        EXPECT_EQ(file.GetValue("Settings", "PreviewPages"), c.value);
        if (c.saveRefused) {
            file.SetValue("Settings", "PreviewPages", "3");
            EXPECT_FALSE(file.Save());
            EXPECT_EQ(fs::symlink_status(c.path).type(), before.type());
        }
    }
    ::alarm(0);
    EXPECT_EQ(ReadFileBytes(huge), hugeBytes);
}

} // namespace
