// Times two commands in alternation, so that both meet the same load on a
// shared machine: tallisk-bench-pair RUNS FILE PROGRAM1 PROGRAM2 runs
// "PROGRAM FILE > /dev/null" for each program in turn, RUNS times, and prints
// each one's median wall time and the median (and range) of the per-round
// throughput of PROGRAM2 as a share of PROGRAM1's.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Wall seconds of one run, or a negative number if it failed.
double RunOnce(const char* program, const char* file)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(file), nullptr};
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    clock_gettime(CLOCK_MONOTONIC, &end);
    return static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 5 || std::atoi(argv[1]) < 1) {
        std::fprintf(stderr, "usage: %s RUNS FILE PROGRAM1 PROGRAM2\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    std::vector<double> first, second, shares;
    for (int i = 0; i < runs; ++i) {
        const double a = RunOnce(argv[3], argv[2]);
        const double b = RunOnce(argv[4], argv[2]);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "%s: a run failed\n", argv[0]);
            return 1;
        }
        first.push_back(a);
        second.push_back(b);
        shares.push_back(a / b);
    }
    std::printf("%s: median %.1f ms\n%s: median %.1f ms\n", argv[3], Median(first) * 1e3, argv[4],
                Median(second) * 1e3);
    std::printf("throughput of the second as a share of the first's, per round: median %.3f, range %.3f to %.3f\n",
                Median(shares), *std::min_element(shares.begin(), shares.end()),
                *std::max_element(shares.begin(), shares.end()));
    return 0;
}
