// A batch interrupted by SIGINT, SIGTERM or SIGHUP on a file system without
// unnamed temporary files (imitated by a preloaded library) leaves no
// temporary file behind, and every output it leaves is whole.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "tests/cli/CliTestSupport.h"

extern char** environ;

namespace fs = std::filesystem;

namespace
{
const std::string kMelody = std::string(TALLISK_SOURCE_DIR) + "/examples/melody.mid";

std::vector<std::string> HiddenNames(const fs::path& folder)
{
    std::vector<std::string> hidden;
    for (const auto& name : FolderNames(folder))
        if (name[0] == '.')
            hidden.push_back(name);
    return hidden;
}

// Starts tallisk-convert with the preloaded library.
pid_t StartWithoutTmpfile(const std::vector<std::string>& args)
{
    std::vector<std::string> env = {std::string("LD_PRELOAD=") + TALLISK_NO_TMPFILE_SHIM};
    // The sanitizers' runtime must otherwise come first in the list of
    // libraries.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=verify_asan_link_order=0") + (asan ? std::string(":") + asan : ""));
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("LD_PRELOAD=", 0) != 0 && std::string(*e).rfind("ASAN_OPTIONS=", 0) != 0)
            env.emplace_back(*e);
    std::vector<std::string> argv = {TALLISK_CONVERT_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp, envp;
    for (auto& a : argv)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    EXPECT_EQ(posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int Wait(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

TEST(InterruptedBatch, NoTemporaryFileIsLeftWhereUnnamedOnesAreMissing)
{
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
    // ThreadSanitizer holds a signal back until the thread reaches one of
    // its own safe points, so the blocked window between naming and renaming
    // a file is not the program's; the other builds run this test.
    GTEST_SKIP() << "signals are delivered late under ThreadSanitizer";
#endif
#endif
    CTempDir dir;
    const std::string expected = RunConvert({kMelody}).m_out;
    std::string list;
    for (int i = 0; i < 3000; ++i) {
        const std::string song = dir / ("song" + std::to_string(i) + ".mid");
        fs::copy_file(kMelody, song);
        list += song + "\n";
    }
    const std::string listFile = Fixture(dir, "list", list);

    struct CRow
    {
        const char* m_name;
        int m_signal; // 0: runs to its end
    };
    bool sawAny = false; // the preloaded library works
    for (const CRow& row :
         {CRow{"no signal", 0}, CRow{"SIGINT", SIGINT}, CRow{"SIGTERM", SIGTERM}, CRow{"SIGHUP", SIGHUP}}) {
        SCOPED_TRACE(row.m_name);
        const fs::path out = dir.Path() / "out";
        fs::create_directory(out);
        const pid_t pid = StartWithoutTmpfile({"-d", out.string(), "--jobs", "4", "--files-from", listFile});
        ASSERT_GT(pid, 0);
        // Named temporary files appear while the batch converts: the
        // library works, and the signal comes while they are there.
        bool sawTemporary = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!sawTemporary && std::chrono::steady_clock::now() < until) {
            std::error_code error;
            for (fs::directory_iterator it(out, error), end; !error && it != end; it.increment(error))
                if (it->path().filename().string()[0] == '.') {
                    sawTemporary = true;
                    break;
                }
        }
        sawAny = sawAny || sawTemporary;
        if (row.m_signal)
            ::kill(pid, row.m_signal);
        const int status = Wait(pid);
        EXPECT_EQ(HiddenNames(out), std::vector<std::string>{});
        const auto names = FolderNames(out);
        // On a busy machine the batch may finish between the last look and
        // the signal; then it wrote everything.
        if (status == 0) {
            EXPECT_EQ(names.size(), 3000u);
        } else {
            EXPECT_EQ(status, 128 + row.m_signal);
        }
        for (const auto& name : names)
            ASSERT_EQ(ReadFileBytes((out / name).string()), expected) << name;
        fs::remove_all(out);
    }
    EXPECT_TRUE(sawAny) << "no named temporary file was seen";
}
} // namespace
