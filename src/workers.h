#pragma once

// Threads for gen-check's independent pieces of work: as many as the
// address space affords, so that a memory limit leaves the check the memory
// it needs; work that gets no thread runs on the caller.

#include <functional>
#include <vector>

namespace check {

// Runs every job, each on a thread of its own while the budget lasts and the
// system gives one, the rest on the calling thread, and returns once all
// have ended. Rethrows the first exception a job threw, after all have ended.
void run_all(const std::vector<std::function<void()>>& jobs);

// Runs `job` on a thread of its own, whose stack has the size the process
// gives new threads, while the caller waits; on the caller where no thread
// can be had. Rethrows what the job threw.
void run_on_thread(const std::function<void()>& job);

// How many threads may run beside the caller's at once, all calls together.
unsigned thread_budget();

// The number of cores the process may run on, asked once.
unsigned cores();

}  // namespace check
