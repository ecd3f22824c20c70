/*
 * Turns signals that ask for a stop into a number the program can poll, for as long as a
 * NotedSignals lives, and has signals raised by failing writes ignored, so that the write itself
 * returns an error.
 */
#include "signals.h"

#include <csignal>

namespace os {

namespace {

enum class Meant { stop, failed_write };

// Each signal the programs handle, where the platform has it (Windows has
// only an interrupt and a termination).
struct Signal {
    int number;
    const char* name;
    Meant meant;
};
const Signal kSignals[] = {
    {SIGINT, "SIGINT", Meant::stop},
    {SIGTERM, "SIGTERM", Meant::stop},
#ifdef SIGHUP
    {SIGHUP, "SIGHUP", Meant::stop},
#endif
#ifdef SIGQUIT
    {SIGQUIT, "SIGQUIT", Meant::stop},
#endif
#ifdef SIGPIPE
    {SIGPIPE, "SIGPIPE", Meant::failed_write},
#endif
#ifdef SIGXFSZ
    {SIGXFSZ, "SIGXFSZ", Meant::failed_write},
#endif
};
constexpr std::size_t kCount = sizeof kSignals / sizeof kSignals[0];
static_assert(kCount <= NotedSignals::kMost, "room for the previous handling of each");

// A handler may safely write little else than this type; a later signal overwrites an earlier one.
volatile std::sig_atomic_t g_noted = 0;

void note(int signal) { g_noted = signal; }

}  // namespace

void let_writes_fail()
{
    for (const Signal& s : kSignals)
        if (s.meant == Meant::failed_write)
            std::signal(s.number, SIG_IGN);
}

NotedSignals::NotedSignals()
{
    // Cleared before the first handler is set, so that a signal arriving during the loop is kept.
    g_noted = 0;
    for (std::size_t i = 0; i < kCount; ++i) {
        if (kSignals[i].meant != Meant::stop)
            continue;
        previous_[i] = std::signal(kSignals[i].number, note);
        // The old handling is known only once replaced; a signal ignored before, as under nohup,
        // goes back to being ignored.
        if (previous_[i] == SIG_IGN)
            std::signal(kSignals[i].number, SIG_IGN);
    }
}

NotedSignals::~NotedSignals()
{
    // Where setting the handler failed, there is nothing to put back.
    for (std::size_t i = 0; i < kCount; ++i)
        if (kSignals[i].meant == Meant::stop && previous_[i] != SIG_ERR)
            std::signal(kSignals[i].number, previous_[i]);
}

int NotedSignals::noted() { return g_noted; }

std::string signal_name(int signal)
{
    for (const Signal& s : kSignals)
        if (s.number == signal)
            return s.name;
    return "signal " + std::to_string(signal);
}

}  // namespace os
