// A mapped input that shrinks while it is converted ends tallisk-convert with
// its error line and status 1, rather than killing it with SIGBUS.
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

#include "cli/MappedReadFailure.h"
#include "convert/MidiReader.h"
#include "tests/cli/CliTestSupport.h"

TEST(MappedReadFailure, ShrunkInputEndsWithTheErrorLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CTempDir dir;
    const std::string path = Fixture(dir, "shrinks.mid", std::string(3 << 20, '\0'));
    EXPECT_EXIT(
        {
            CMidiReader reader;
            if (!reader.OpenMapped(path))
                std::_Exit(2);
            reader.Get(); // maps the first window
            if (::truncate(path.c_str(), 100) != 0)
                std::_Exit(3);
            const CMappedReadFailure failure(path);
            for (int i = 0; i < (2 << 20); ++i)
                reader.Get(); // touches the pages that were cut off
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1),
        // The child makes a folder of its own, so its path differs.
        "^tallisk-convert: /.*/shrinks\\.mid: the file shrank or could not be read during the conversion\n$");
}

TEST(MappedReadFailure, PreviousHandlingComesBack)
{
    struct sigaction before {};
    sigaction(SIGBUS, nullptr, &before);
    {
        const CMappedReadFailure failure("input.mid");
        struct sigaction during {};
        sigaction(SIGBUS, nullptr, &during);
        EXPECT_NE(during.sa_handler, before.sa_handler);
    }
    struct sigaction after {};
    sigaction(SIGBUS, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}
