#pragma once

// The signals the programs meet: those a failing write raises, which would
// end a program with no word of the file it failed on, and those a user
// sends to stop one, which the copy notes so as to take back what it did
// before it ends. One table of them in signals.cpp, for every platform.

#include <cstddef>
#include <string>

namespace os {

// Has a write to a pipe whose reader has gone, or past a file-size limit,
// fail with its reason instead of ending the program by a signal, so that
// it ends with its status and a line. Called early in main.
void let_writes_fail();

// While one lives, a signal that would stop the program (an interrupt, a
// termination, a hang-up, a quit) is only noted, for the caller to read at
// its next step; at its end each gets back the handling it had. One the
// process was started ignoring (nohup) stays ignored.
class NotedSignals {
public:
    NotedSignals();
    ~NotedSignals();
    NotedSignals(const NotedSignals&) = delete;
    NotedSignals& operator=(const NotedSignals&) = delete;

    // The number of the last signal noted, or 0 for none.
    static int noted();

    static constexpr std::size_t kMost = 8;  // room for each signal of the table

private:
    using Handler = void (*)(int);
    Handler previous_[kMost] = {};
};

// "SIGINT", or "signal N" for one not in the table.
std::string signal_name(int signal);

}  // namespace os
