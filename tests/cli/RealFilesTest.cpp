/*
 * Converts real MIDI files from an installed package both in-process and through tallisk-convert,
 * requires the two texts to agree, and lets the C compiler check the syntax of the result.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/cli/CliTestSupport.h"

namespace fs = std::filesystem;

// Music that nobody here wrote: Debian's openttd-openmsx package.
TEST(RealMidiFiles, ConvertAndCompileAsC)
{
    const fs::path folder = "/usr/share/games/openttd/baseset/openmsx";
    if (!fs::is_directory(folder))
        GTEST_SKIP() << folder << " is missing; install the openttd-openmsx package";

    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".mid")
            files.push_back(entry.path());
    // An empty folder would let the loop below pass without converting anything.
    ASSERT_FALSE(files.empty());

    CTempDir dir;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string text = ConvertInProcess(file.string());
        EXPECT_NE(text.find("const char Track0[]={"), std::string::npos);

        const CRunResult result = RunConvert({file.string()});
        EXPECT_EQ(result.m_status, 0);
        // Only a text that reached the limit may warn, of the tracks it left out.
        const std::string limitWarning = std::string("tallisk-convert: ") + file.string() +
                                         ": warning: the text limit of 60000 characters stopped the conversion: ";
        // A text below the limit must come with an empty standard error. One that reached it may
        // still be silent, since the limit can fall in the last track chunk with nothing left out.
        if (text.size() < 60000 || result.m_err.empty())
            EXPECT_EQ(result.m_err, "");
        else
            EXPECT_EQ(result.m_err.rfind(limitWarning, 0), 0u) << result.m_err;
        EXPECT_TRUE(result.m_out == text) << "tallisk-convert and the in-process conversion differ";

        const std::string source = dir / "converted.c";
        WriteFileBytes(source, text);
        // Each round overwrites converted.c; -fsyntax-only parses it without producing an object
        // file.
        EXPECT_EQ(RunShell("cc -fsyntax-only -x c '" + source + "'"), 0);
    }
}
