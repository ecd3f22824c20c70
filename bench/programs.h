#pragma once

// What the benchmarks that time whole programs share: a program's run in a
// folder, timed, the median of such times and a file read whole. Free of
// Google Benchmark, which these programs do not link.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct Times {
    double wall_ms = 0, user_ms = 0, system_ms = 0;
};

inline double ms(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

// Runs `args` in `dir`, `stream` (stdout or stderr, if given) sent to `to`;
// nothing unless it ends with a status of at most `most`.
inline std::optional<Times> time_run(const std::filesystem::path& dir, std::vector<std::string> args,
                                     int most = 0, std::FILE* stream = nullptr,
                                     const std::filesystem::path& to = {})
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0 || (stream && !std::freopen(to.c_str(), "w", stream)))
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) > most)
        return std::nullopt;
    Times t;
    t.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    t.user_ms = ms(usage.ru_utime);
    t.system_ms = ms(usage.ru_stime);
    return t;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The median of one of the times of some runs.
inline double median(const std::vector<Times>& runs, double Times::*field)
{
    std::vector<double> v;
    for (const Times& one : runs)
        v.push_back(one.*field);
    return median(v);
}

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace bench
