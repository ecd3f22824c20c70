// gen-check against its surroundings as a system call sees them: how many of
// the folder's files it holds open at once, how much it asks a read for, how
// it takes an open that fails.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "runs.h"
#include "sandbox.h"
#include "strace.h"

namespace fs = std::filesystem;
using sandbox::Outcome;
using sandbox::read_file;
using sandbox::run_in;
using sandbox::Sandbox;
using sandbox::write_file;
using namespace runs;

namespace {

// ---- descriptors

// Traced, under a limit of `limit` descriptors (0: the limit left as it is).
sandbox::InChild trace_with_limit(rlim_t limit)
{
    return [limit] {
        no_leak_check();
        descriptors(limit)();
    };
}

// The most of the files under `dir` open at once, from a trace of
// `strace -f -y -e trace=openat,close`, which shows each descriptor's path.
int most_open_at_once(const fs::path& trace, const fs::path& dir)
{
    const std::string mark = "<" + dir.string() + "/.";
    int open = 0, most = 0;
    // A close names its descriptor as it begins, an open as it returns.
    for (const strace::Call& call : strace::calls_in(trace)) {
        if (call.text.find(mark) == std::string::npos)
            continue;
        if (call.name == "close")
            --open;
        else if (call.name == "openat")
            most = std::max(most, ++open);
    }
    return most;
}

TEST(Descriptors, AtMostFiveOpenAndOneLeftToTheProcess)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own (a pipe to probe memory with)";
#endif
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    Sandbox box;
    const fs::path dir = fs::canonical(box.root()) / "run";
    ASSERT_NO_FATAL_FAILURE(make_run_without_first(box, dir));
    const Outcome free = run_check(box, dir);
    ASSERT_EQ(free.status, 1) << free.err;
    const fs::path log = box.root() / "trace";
    // At ulimit -n N, the standard three, the lock and one left to the
    // process: N - 5 for the files. The trace's own descriptor is strace's.
    for (const rlim_t limit : {6, 7, 8, 0}) {
        const std::string what = limit == 0 ? "no lower limit" : "ulimit -n " + std::to_string(limit);
        const Outcome r = run_in(box, dir,
                                 {"strace", "-f", "-qq", "-y", "-o", log.string(), "-e", "trace=openat,close",
                                  GEN_CHECK_PATH, dir.string()},
                                 trace_with_limit(limit));
        ASSERT_EQ(r.status, 1) << what << ": " << r.err;
        ASSERT_EQ(r.out, free.out) << what;
        const int most = most_open_at_once(log, dir);
        EXPECT_GE(most, 1) << what << ": no open of the folder's files traced";
        EXPECT_LE(most, 5) << what;
        if (limit != 0) {
            EXPECT_LE(most, static_cast<int>(limit) - 5) << what;
        }
    }
}

// ---- reads

TEST(Reads, InPiecesOf64KiB)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    Sandbox box;
    const fs::path dir = fs::canonical(box.root()) / "run";
    ASSERT_NO_FATAL_FAILURE(make_dated_run(box, dir));
    for (const char* name : {".97.in", ".97.out"}) {
        const fs::path log = box.root() / "trace";
        const Outcome r = run_in(box, dir,
                                 {"strace", "-f", "-qq", "-o", log.string(), "-P", (dir / name).string(),
                                  "-e", "trace=read", GEN_CHECK_PATH, dir.string()},
                                 no_leak_check);
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        // The size asked for is the last argument: "read(4, "..."..., 65536) = 65536".
        const std::regex read_call(R"(read\(\d+, .*, (\d+)\) +=)");
        std::vector<unsigned long> asked;
        std::smatch m;
        for (const strace::Call& call : strace::calls_in(log))
            if (std::regex_search(call.text, m, read_call))
                asked.push_back(std::stoul(m[1]));
        ASSERT_FALSE(asked.empty()) << name << ": no read traced";
        // After a short read the rest of the piece is asked for.
        EXPECT_EQ(asked.front(), 65536u) << name;
        EXPECT_EQ(*std::max_element(asked.begin(), asked.end()), 65536u) << name;
    }
}

// ---- opens: the file's fault, and a moment without a descriptor

TEST(Opens, LinkInALoopIsTheFilesFault)
{
    Sandbox box;
    const fs::path dir = box.work();
    ASSERT_NO_FATAL_FAILURE(make_dated_run(box, dir));
    fs::remove(dir / ".98.in");
    fs::create_symlink(".98.in", dir / ".98.in");
    const Outcome r = run_check(box, dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "");
    std::string lines = kOk12345;
    const std::string ok98 = "98 ok: n = 99984, answer 47416\n";
    lines.replace(lines.find(ok98), ok98.size(),
                  "98 bad: .98.in cannot be read: Too many levels of symbolic links\n");
    EXPECT_EQ(r.out, lines + kSecond12345 +
                         "9 of the ten files, not .98.in; to write its run again: " + again("12345") + "\n");
}

TEST(Opens, MomentWithoutADescriptorIsWaitedOut)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    Sandbox box;
    const fs::path dir = fs::canonical(box.root()) / "run";
    ASSERT_NO_FATAL_FAILURE(make_dated_run(box, dir));
    for (const char* when : {"1", "1..10"})
        for (const char* name : {".97.in", ".100.out"}) {
            const std::string what = std::string(name) + ", when=" + when;
            const Outcome r =
                run_in(box, dir,
                       {"strace", "-f", "-qq", "-o", "/dev/null", "-P", (dir / name).string(), "-e",
                        std::string("inject=openat:error=EMFILE:when=") + when, GEN_CHECK_PATH, dir.string()},
                       no_leak_check);
            EXPECT_EQ(r.status, 0) << what << ": " << r.err;
            EXPECT_EQ(r.out, whole_of(GEN_AT_PATH)) << what;
            EXPECT_EQ(r.err, "") << what;
        }
}

}  // namespace
