#pragma once

// What the tests of whole runs share: the ten file names, a run written by
// gen-at, a folder checked by gen-check and the command it prints, and the
// tools some tests need.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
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
                                  const sandbox::InChild& in_child = {})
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

// The run of 12345 in `dir`, every file dated 12346, so that .96.in's run is
// found near its time.
inline void make_dated_run(const sandbox::Sandbox& box, const std::filesystem::path& dir)
{
    ASSERT_NO_FATAL_FAILURE(make_run(box, dir));
    for (const char* name : kTen)
        ASSERT_TRUE(set_mtime(dir / name, 12346)) << name;
}

// .96, .98, .99 and .100 of one run, .97 of another, its input file changed
// at a point so that no run writes it: the other run is named from .97.in's
// time alone.
inline void make_mixed(const sandbox::Sandbox& box, const std::filesystem::path& dir)
{
    const std::filesystem::path a = box.root() / "a", b = box.root() / "b";
    ASSERT_NO_FATAL_FAILURE(make_run(box, a, "12345"));
    ASSERT_NO_FATAL_FAILURE(make_run(box, b, "1797746812"));
    std::filesystem::create_directories(dir);
    for (const char* name : kTen)
        std::filesystem::copy_file((std::string(name).rfind(".97.", 0) == 0 ? a : b) / name, dir / name);
    std::string text = sandbox::read_file(dir / ".97.in");
    const std::size_t at = sandbox::first_lines_size(text, 49999);
    // Still on the axis line through the centre: valid, with the same answer.
    ASSERT_EQ(text.substr(at, 9), "287 -483\n") << "line 50000 of .97.in";
    text[at + 2] = '8';
    sandbox::write_file(dir / ".97.in", text);
}

// A folder of hard links to `from`'s files; the caller replaces a file by
// removing its link first, so that `from` keeps its own.
inline void link_run(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::filesystem::create_directories(to);
    for (const char* name : kTen)
        std::filesystem::create_hard_link(from / name, to / name);
}

// gen-check and gen-at copied where any user may run them, wherever the build lies.
inline std::filesystem::path programs_for_anyone(const sandbox::Sandbox& box)
{
    std::filesystem::permissions(box.root(), std::filesystem::perms(0711));
    const std::filesystem::path bin = box.root() / "bin";
    std::filesystem::create_directory(bin);
    std::filesystem::copy_file(GEN_CHECK_PATH, bin / "gen-check");
    std::filesystem::copy_file(GEN_AT_PATH, bin / "gen-at");
    return bin;
}

// The run of 12345 at `run` in the box, its files modified near its second,
// so that the search of all streams is made only where a folder asks for it.
inline void make_run_near_its_second(const sandbox::Sandbox& box, const std::filesystem::path& run)
{
    ASSERT_NO_FATAL_FAILURE(make_run(box, run));
    for (const char* name : kTen)
        ASSERT_TRUE(set_mtime(run / name, 12346)) << run / name;
}

// What gen-check prints for the whole run of 12345, its command naming `gen_at`.
inline std::string whole_of(const std::string& gen_at)
{
    return kOk12345 + kSecond12345 + "all ten files; to write them again: " + gen_at + " 12345\n";
}

// The run of 12345 without .96.in: the run is found from .97.in, which the
// search follows back to more than one seed, so that many jobs compare the
// files at once.
inline void make_run_without_first(const sandbox::Sandbox& box, const std::filesystem::path& dir)
{
    ASSERT_NO_FATAL_FAILURE(make_run(box, dir));
    std::filesystem::remove(dir / ".96.in");
}

// What `out` holds past its first `from_line` lines.
inline std::string last_lines(const std::string& out, std::size_t from_line)
{
    return out.substr(sandbox::first_lines_size(out, static_cast<long>(from_line)));
}

// A file's modification time in whole seconds; -1 where it cannot be read.
inline long long mtime_of(const std::filesystem::path& file)
{
    struct stat st {};
    return stat(file.c_str(), &st) == 0 ? static_cast<long long>(st.st_mtim.tv_sec) : -1;
}

// Of the seconds t with t mod 2^31 == stream that a long long holds, the
// nearest to `near`, or on a tie the later; worked out in 128 bits.
__extension__ typedef __int128 Wide;

inline long long nearest_of_stream(long long stream, long long near)
{
    const Wide lap = Wide(1) << 31;
    const Wide d = Wide(near) - stream;
    const Wide laps = d / lap - (d % lap < 0 ? 1 : 0);
    const Wide below = stream + laps * lap, above = below + lap;
    if (above > std::numeric_limits<long long>::max())
        return static_cast<long long>(below);
    if (below < std::numeric_limits<long long>::min())
        return static_cast<long long>(above);
    return static_cast<long long>(near - below < above - near ? below : above);
}

// The address space the process has mapped, in bytes.
inline std::uint64_t mapped_now()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// `text` with each line feed made a carriage return and a line feed.
inline std::string to_crlf(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// The command gen-check gives to write a second's files again.
inline std::string again(const std::string& second) { return std::string(GEN_AT_PATH) + " " + second; }

inline bool have(const char* command)
{
    return std::system(("command -v " + std::string(command) + " >/dev/null 2>&1").c_str()) == 0;
}

// What a child is started under. A limit the child cannot set ends it with
// status 125, which no program gives.

// An address space of `bytes`; with `soft_only` the hard limit is left
// unlimited and the soft one is the limit.
inline sandbox::InChild address_space(rlim_t bytes, bool soft_only = false)
{
    return [bytes, soft_only] {
        const rlimit limit{bytes, soft_only ? RLIM_INFINITY : bytes};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(125);
    };
}

// Only the standard three descriptors open, and one more if `hold_one` (as
// a lock on the folder would be, held by the caller), under a limit of
// `limit`; 0 leaves the limit as it is.
inline sandbox::InChild descriptors(rlim_t limit, bool hold_one = false)
{
    return [limit, hold_one] {
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        if (hold_one && open("/dev/null", O_RDONLY) != 3)
            _exit(125);
        if (limit == 0)
            return;
        rlimit now{};
        getrlimit(RLIMIT_NOFILE, &now);
        now.rlim_cur = limit;
        if (setrlimit(RLIMIT_NOFILE, &now) != 0)
            _exit(125);
    };
}

// Files of at most `bytes`, soft and hard.
inline sandbox::InChild file_size(rlim_t bytes)
{
    return [bytes] {
        const rlimit limit{bytes, bytes};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(125);
    };
}

// A stack limit of 32 KiB as a user meets it: the stack at a random place,
// the environment on it, the dynamic loader running first.
inline void limit_stack_to_32_kib()
{
    const rlimit limit{32 << 10, RLIM_INFINITY};
    if (setrlimit(RLIMIT_STACK, &limit) != 0)
        _exit(125);
}

// A stack limit of 16 KiB, the same in every run.
inline void limit_stack_to_16_kib()
{
    // The stack where the kernel puts it, not moved by a random offset of up
    // to 8 KiB, and no environment on it: what is left of 16 KiB is the
    // program's, the same in every run.
    clearenv();
    const rlimit limit{16 << 10, RLIM_INFINITY};
    if (personality(ADDR_NO_RANDOMIZE) == -1 || setrlimit(RLIMIT_STACK, &limit) != 0)
        _exit(125);
}

// The environment variable `name` set to `value`.
inline sandbox::InChild with_env(const std::string& name, const std::string& value)
{
    return [name, value] { setenv(name.c_str(), value.c_str(), 1); };
}

// tests/write_shim.cpp preloaded, to treat the program's writes as `mode`
// says (its GEN_WRITE_SHIM); it counts what it did into ../tally.
inline sandbox::InChild write_shim(const std::string& mode)
{
    return [mode] {
        setenv("LD_PRELOAD", WRITE_SHIM_PATH, 1);
        setenv("GEN_WRITE_SHIM", mode.c_str(), 1);
        setenv("GEN_WRITE_TALLY", "../tally", 1);
    };
}

// A sanitizer's leak check cannot run under a tracer.
inline void no_leak_check() { setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", 1); }

// This process on the first of the cores it may run on, alone; false where
// it cannot be.
inline bool pin_to_one_core()
{
    cpu_set_t all, one;
    if (sched_getaffinity(0, sizeof all, &all) != 0)
        return false;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    return sched_setaffinity(0, sizeof one, &one) == 0;
}

// The user nobody, dropped to from root (CI runs as root); the leak check's
// tracer is refused to an ordinary user on some systems.
inline void as_nobody()
{
    no_leak_check();
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
        _exit(125);
}

}  // namespace runs
