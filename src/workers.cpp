#include "workers.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <thread>

#include "os.h"

namespace check {

namespace {

// What a check needs on one thread, with room to spare: the program, a
// test case's points and a run's test case drawn in memory.
constexpr std::uint64_t kOneThread = 32u << 20;
// What glibc reserves for the heap of a thread that allocates, kept after
// the thread ends; making one maps twice as much for a moment.
constexpr std::uint64_t kThreadHeap = 64u << 20;
constexpr unsigned kMostThreads = 64;

unsigned affordable()
{
    const std::uint64_t limit = os::address_space_limit();
    const unsigned wanted = std::min(cores() * 2, kMostThreads);
    if (limit == 0)
        return wanted;
    const std::uint64_t reserved = kOneThread + kThreadHeap;
    if (limit <= reserved)
        return 0;
    const std::uint64_t each = os::thread_stack_size() + kThreadHeap;
    return static_cast<unsigned>(std::min<std::uint64_t>(wanted, (limit - reserved) / each));
}

std::atomic<int>& tokens()
{
    static std::atomic<int> left(static_cast<int>(affordable()));
    return left;
}

bool take_token()
{
    int left = tokens().load();
    while (left > 0)
        if (tokens().compare_exchange_weak(left, left - 1))
            return true;
    return false;
}

void give_back_token() { tokens().fetch_add(1); }

}  // namespace

unsigned thread_budget() { return affordable(); }

unsigned cores()
{
    static const unsigned count = os::usable_cores();
    return count;
}

void run_all(const std::vector<std::function<void()>>& jobs)
{
    std::vector<std::exception_ptr> failures(jobs.size());
    const auto run = [&jobs, &failures](std::size_t i) {
        try {
            jobs[i]();
        } catch (...) {
            failures[i] = std::current_exception();  // for the caller, not the end of the process
        }
    };

    std::vector<std::thread> threads;
    threads.reserve(jobs.size());  // so that starting a thread cannot fail on the vector's account
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        // The last job runs here in any case: this thread would only wait,
        // and starting a thread costs a good part of a millisecond on some
        // machines.
        if (i + 1 < jobs.size() && cores() > 1 && take_token()) {
            try {
                threads.emplace_back([&run, i] {
                    run(i);
                    give_back_token();
                });
                continue;
            } catch (...) {
                // No thread to be had (a process or memory limit): this one does the job.
                give_back_token();
            }
        }
        run(i);
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

void run_on_thread(const std::function<void()>& job)
{
    std::exception_ptr failure;
    const auto run = [&job, &failure] {
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
    };
    bool ran = false;
    if (take_token()) {
        try {
            std::thread thread([&run] { run(); });
            thread.join();
            ran = true;
        } catch (...) {
            // No thread to be had: this one does the job.
        }
        give_back_token();
    }
    if (!ran)
        run();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace check
