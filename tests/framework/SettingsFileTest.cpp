// The INI-style settings file.
#include <gtest/gtest.h>

#include "framework/core/SettingsFile.h"
#include "tests/framework/AppHarness.h"

namespace
{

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
    WriteFileBytes(path, ReadFileBytes(path) + "; a comment\n[Settings]\n");
    CSettingsFile file(path);
    ASSERT_TRUE(file.Load());
    file.SetValue("Settings", "PreviewPages", "4");
    file.SetValue("Other", "New", "1");
    ASSERT_TRUE(file.Save());
    EXPECT_EQ(ReadFileBytes(path), "[Other]\nKeep=yes\nNew=1\n[Settings]\nPreviewPages=4\n; a comment\n[Settings]\n");
    EXPECT_EQ(file.GetValue("Settings", "PreviewPages"), "4");
    EXPECT_EQ(file.GetValue("Other", "PreviewPages"), std::nullopt);
}

} // namespace
