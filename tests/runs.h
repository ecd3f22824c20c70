#pragma once

// What the tests of whole runs share: the ten file names, a run written by
// gen-at, a folder checked by gen-check and the command it prints, and the
// tools some tests need.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "direction_counter.h"
#include "generator.h"
#include "rng.h"
#include "sandbox.h"

namespace runs {

// The test case lines gen-check prints for a valid run of seed 12345; the
// answers are those of gen's own golden runs.
inline const char* const kOkLines[] = {
    "96 ok: n = 99971, answer 48239\n",  "97 ok: n = 99930, answer 38238\n",
    "98 ok: n = 99984, answer 47416\n",  "99 ok: n = 99962, answer 40106\n",
    "100 ok: n = 99932, answer 40608\n",
};

// Those lines with test `test`'s replaced by `line`; all of them for test 0.
inline std::string ok_lines_but(int test, const std::string& line)
{
    std::string out;
    for (int t = 96; t <= 100; ++t)
        out += t == test ? line : kOkLines[t - 96];
    return out;
}

inline const std::string kOk12345 = ok_lines_but(0, "");
// How its summary begins where it names the second the run was written at.
inline const char kSecond12345[] = "second 12345 (1970-01-01 03:25:45 UTC) writes ";

inline const char* const kTen[] = {".96.in",  ".96.out", ".97.in",  ".97.out", ".98.in",
                                   ".98.out", ".99.in",  ".99.out", ".100.in", ".100.out"};

// The ten files of `seed`'s run as gen's library draws them, by name: the
// bytes gen-at writes, made without a program's start or a write a line,
// which under the sanitizers take most of a second.
inline std::map<std::string, std::string> drawn(std::uint32_t seed)
{
    gen::Rng rng(seed);
    gen::DirectionCounter counter;
    std::map<std::string, std::string> files;
    for (int t = 0; t < 5; ++t) {
        gen::StringSink input;
        const int best = gen::write_input(input, rng, counter);
        files[kTen[2 * t]] = std::move(input.text);
        files[kTen[2 * t + 1]] = std::to_string(best);
    }
    return files;
}

// The run of `seed`, written into `dir` by gen-at.
inline void make_run(const sandbox::Sandbox& box, const std::filesystem::path& dir,
                     const std::string& seed = "12345")
{
    std::filesystem::create_directories(dir);
    const sandbox::Outcome made = sandbox::run_in(box, dir, {GEN_AT_PATH, seed});
    ASSERT_EQ(made.status, 0) << made.err;
}

inline sandbox::Outcome run_check(const sandbox::Sandbox& box, const std::filesystem::path& dir,
                                  void (*in_child)() = nullptr)
{
    return sandbox::run_in(box, {GEN_CHECK_PATH, dir.string()}, in_child);
}

// Sets a file's modification time to `second` exactly, any second the file
// system can hold.
inline bool set_mtime(const std::filesystem::path& file, long long second)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(second), 0}};
    return utimensat(AT_FDCWD, file.c_str(), times, 0) == 0;
}

inline void set_modified(const std::filesystem::path& file, long long second)
{
    ASSERT_TRUE(set_mtime(file, second)) << file << " @" << second;
}

// The command gen-check gives to write a second's files again.
inline std::string again(const std::string& second) { return std::string(GEN_AT_PATH) + " " + second; }

inline bool have(const char* command)
{
    return std::system(("command -v " + std::string(command) + " >/dev/null 2>&1").c_str()) == 0;
}

// The address-space limit a child is started under: run_in takes a plain
// function, so what it sets comes from here.
inline rlim_t g_address_space = 0;
inline bool g_soft_only = false;  // the hard limit left unlimited: the soft one is the limit
inline void limit_address_space()
{
    const rlimit limit{g_address_space, g_soft_only ? RLIM_INFINITY : g_address_space};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        _exit(125);
}

// A stack limit of 32 KiB as a user meets it: the stack at a random place,
// the environment on it, the dynamic loader running first.
inline void limit_stack_to_32_kib()
{
    const rlimit limit{32 << 10, RLIM_INFINITY};
    if (setrlimit(RLIMIT_STACK, &limit) != 0)
        _exit(125);
}

// A sanitizer's leak check cannot run under a tracer.
inline void no_leak_check() { setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", 1); }

}  // namespace runs
