// gen-check's threads: on one core, where a thread cannot start, where no
// thread can be had under a limit on processes, and the stack size each
// thread is given.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "os.h"
#include "runs.h"
#include "sandbox.h"
#include "seeds.h"
#include "streams.h"
#include "workers.h"

namespace fs = std::filesystem;
using sandbox::in_child_process;
using sandbox::Outcome;
using sandbox::run_in;
using sandbox::Sandbox;
using namespace runs;

namespace {

// ---- the workers; first, as their children need a process that has made
// few threads yet

// On one core a thread would only wait its turn: every job runs on the
// caller, in order. First of all, as the cores are counted once a process.
TEST(Workers, OneCoreRunsEveryJobOnTheCaller)
{
    const int status = in_child_process([] {
        if (!pin_to_one_core())
            return 6;
        if (check::cores() != 1)
            return 5;
        const std::thread::id caller = std::this_thread::get_id();
        std::vector<int> order;
        bool elsewhere = false;
        std::vector<std::function<void()>> jobs;
        for (int i = 0; i < 4; ++i)
            jobs.push_back([&, i] {
                order.push_back(i);
                elsewhere |= std::this_thread::get_id() != caller;
            });
        check::run_all(jobs);
        if (order != std::vector<int>{0, 1, 2, 3})
            return 1;
        return elsewhere ? 2 : 0;
    });
    EXPECT_EQ(status, 0) << "1: not each once in order, 2: a job on a thread, 5: more cores counted, "
                            "6: no affinity, negative: a signal";
}

TEST(Workers, ThreadThatCannotStartLeavesItsJobToTheCaller)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limits leave";
#endif
    if (check::cores() == 1)
        GTEST_SKIP() << "on one core every job runs on the caller (Workers.OneCoreRunsEveryJobOnTheCaller)";
    // A limit whose budget affords several threads, with all of it but room
    // for one thread's stack already taken: the first job gets a thread, the
    // second's cannot start and runs here while the first, which waits for
    // the last, still runs.
    const int status = in_child_process([] {
        // Threads get stacks larger than any this process has made and
        // freed, so that each start maps one anew.
        constexpr std::size_t kStack = 64u << 20;
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kStack) != 0 ||
            pthread_setattr_default_np(&attr) != 0)
            return 8;
        constexpr std::uint64_t kLimit = 400u << 20;
        const std::uint64_t room = kStack * 3 / 2;
        const std::uint64_t mapped = mapped_now();
        if (mapped + room >= kLimit)
            return 7;
        // Taken, never touched.
        if (mmap(nullptr, kLimit - mapped - room, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1,
                 0) == MAP_FAILED)
            return 6;
        const rlimit both{kLimit, kLimit};
        if (setrlimit(RLIMIT_AS, &both) != 0)
            return 6;
        if (check::thread_budget() < 2)
            return 5;
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<bool> last_done(false);
        std::thread::id ran_on[3];
        int runs[3] = {0, 0, 0};
        const std::vector<std::function<void()>> jobs = {
            [&] {
                ran_on[0] = std::this_thread::get_id();
                ++runs[0];
                while (ran_on[0] != caller && !last_done)
                    std::this_thread::yield();
            },
            [&] {
                ran_on[1] = std::this_thread::get_id();
                ++runs[1];
            },
            [&] {
                ran_on[2] = std::this_thread::get_id();
                ++runs[2];
                last_done = true;
            },
        };
        check::run_all(jobs);
        if (runs[0] != 1 || runs[1] != 1 || runs[2] != 1)
            return 1;
        if (ran_on[0] == caller)
            return 2;
        if (ran_on[1] != caller || ran_on[2] != caller)
            return 3;
        return 0;
    });
    EXPECT_EQ(status, 0) << "1: a job not run once, 2: no thread at all, 3: a thread started after all, "
                            "5: no budget, 6: no limit, 7: too much mapped, 8: no stack size, 99: an "
                            "exception, negative: a signal";
}

// ---- threads that cannot start while the budget allows them

// A limit of `processes` (0: none set) a child runs under, as a user of its
// own: root is not held to it, and a user shared with other tests would
// count theirs. With `small_stack`, the stack of limit_stack_to_16_kib() too, where
// the work then runs.
sandbox::InChild few_processes(rlim_t processes, bool small_stack = false)
{
    return [processes, small_stack] {
        no_leak_check();  // the leak check starts a thread of its own at the end
        if (small_stack)
            limit_stack_to_16_kib();
        if (geteuid() == 0) {
            const uid_t own = static_cast<uid_t>(0x30000000 + getpid());
            if (setgroups(0, nullptr) != 0 || setgid(own) != 0 || setuid(own) != 0)
                _exit(125);
        }
        // After the change of user: a limit already passed then would refuse the exec.
        const rlimit limit{processes, processes};
        if (processes != 0 && setrlimit(RLIMIT_NPROC, &limit) != 0)
            _exit(125);
    };
}

TEST(Workers, NoThreadToBeHadGivesTheSameVerdicts)
{
    // Every place the check starts a thread, under a limit on processes
    // that lets none, one or a few start while the address space would
    // afford many: the work left to the caller, never a verdict on a file
    // no thread read.
    Sandbox box;
    const fs::path bin = programs_for_anyone(box);
    const fs::path run = box.root() / "run";
    ASSERT_NO_FATAL_FAILURE(make_run_near_its_second(box, run));
    struct Folder {
        const char* name;
        std::vector<const char*> missing;
        long long first_modified;  // of the first file left, far from the run's second; or 0
        int status;
    };
    const Folder folders[] = {
        {"whole", {}, 0, 0},
        {"no-98-out", {".98.out"}, 0, 1},
        // The run stepped back to from .97.in's, found by the search of all streams.
        {"no-96", {".96.in", ".96.out", ".97.out"}, 1ll << 30, 1},
    };
    // The limit refuses threads indeed: first seen in a child of its own.
    const Outcome probe = run_in(box, {"/bin/sh", "-c", "sleep 0 & wait"}, few_processes(1));
    if (probe.status == 125)
        GTEST_SKIP() << "no user of its own to be had here";
    ASSERT_NE(probe.status, 0) << "a process started under a limit of one";

    for (const Folder& f : folders) {
        const fs::path dir = box.root() / f.name;
        link_run(run, dir);
        for (const char* name : f.missing)
            fs::remove(dir / name);
        if (f.first_modified != 0)
            for (const char* name : kTen)
                if (fs::exists(dir / name)) {
                    // A copy of its own: the run's link keeps its time.
                    fs::remove(dir / name);
                    fs::copy_file(run / name, dir / name);
                    ASSERT_TRUE(set_mtime(dir / name, f.first_modified));
                    break;
                }
        // None set: the same user, threads as the budget allows.
        const Outcome free = run_in(box, {(bin / "gen-check").string(), dir.string()}, few_processes(0));
        ASSERT_EQ(free.status, f.status) << f.name << ": " << free.err;
        ASSERT_NE(free.out.find("to write "), std::string::npos) << f.name << ": " << free.out;
        struct Limit {
            rlim_t processes;
            bool small_stack;
        };
        // Under the address sanitizer, at a fifth of the speed, the limits
        // of no thread and of the first alone.
        const Limit limits[] = {{1, false}, {2, false},
#if !defined(__SANITIZE_ADDRESS__)
                                {3, false},
                                {1, true},  // the sanitizer's frames need more stack than this
#endif
        };
        for (const Limit limit : limits) {
            const Outcome r = run_in(box, {(bin / "gen-check").string(), dir.string()},
                                     few_processes(limit.processes, limit.small_stack));
            const std::string what = std::string(f.name) + ", " + std::to_string(limit.processes) +
                                     " processes" + (limit.small_stack ? ", a stack of 16 KiB" : "");
            EXPECT_EQ(r.status, f.status) << what << " (-1: a signal): " << r.err;
            EXPECT_EQ(r.out, free.out) << what;
            EXPECT_EQ(r.err, "") << what;
        }
    }
}

// ---- the stack of each thread

// The check's threads get their stack so, whatever the process's stack
// limit, which glibc gives them otherwise (16 KiB under `ulimit -s 16`). In a
// child, so that the size set stays there.
TEST(Workers, ThreadsStartedAfterTheirStackSizeIsSetHaveIt)
{
    constexpr std::uint64_t kSize = 512u << 10;  // neither glibc's default nor the check's own
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        std::uint64_t seen[3] = {os::set_thread_stack_size(kSize) ? 1u : 0u, os::thread_stack_size(), 0};
        std::thread([&seen] {
            pthread_attr_t attr;
            std::size_t size = 0;
            if (pthread_getattr_np(pthread_self(), &attr) == 0) {
                pthread_attr_getstacksize(&attr, &size);
                pthread_attr_destroy(&attr);
            }
            seen[2] = size;
        }).join();
        _exit(write(report[1], seen, sizeof seen) == static_cast<ssize_t>(sizeof seen) ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    close(report[1]);
    std::uint64_t seen[3] = {};
    const ssize_t got = read(report[0], seen, sizeof seen);
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof seen)) << "the child told nothing";
    EXPECT_EQ(seen[0], 1u) << "the size could not be set";
    EXPECT_EQ(seen[1], kSize) << "the size told for new threads";
    // glibc counts the guard page in.
    EXPECT_GE(seen[2], kSize) << "a new thread's stack";
    EXPECT_LE(seen[2], kSize + (64u << 10)) << "a new thread's stack";
}

}  // namespace
