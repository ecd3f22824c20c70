#pragma once

// strace's output read as calls: each line of a trace written with -o, with
// -f (each line begins with the thread's id) or without.

#include <sys/types.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sandbox.h"

namespace strace {

struct Call {
    std::string thread;  // the id a line begins with under -f; empty without
    std::string name;    // the system call, "" for a line that is none (a signal's, an exit's)
    bool resumed = false;  // "<... NAME resumed>": the end of a call begun on an earlier line
    std::string text;      // the line from the call on, e.g. `openat(AT_FDCWD, "a", O_RDONLY) = 3`
};

// A system call's name from where `text` begins, or "".
inline std::string name_at(const std::string& text, std::size_t at)
{
    std::size_t end = at;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
        ++end;
    return end > at && end < text.size() ? text.substr(at, end - at) : std::string();
}

// One line of a trace.
inline Call call_of(const std::string& line)
{
    Call call;
    std::size_t at = 0;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])))
        ++at;
    if (at > 0 && at < line.size() && line[at] == ' ') {
        call.thread = line.substr(0, at);
        at = line.find_first_not_of(' ', at);
    } else {
        at = 0;
    }
    call.text = at == std::string::npos ? std::string() : line.substr(at);
    static const std::string resumed_head = "<... ";
    if (call.text.rfind(resumed_head, 0) == 0) {
        call.name = name_at(call.text, resumed_head.size());
        call.resumed = !call.name.empty() &&
                       call.text.compare(resumed_head.size() + call.name.size(), 9, " resumed>") == 0;
        if (!call.resumed)
            call.name.clear();
    } else if (!(call.name = name_at(call.text, 0)).empty() && call.text[call.name.size()] != '(') {
        call.name.clear();
    }
    return call;
}

// Each line of `trace` as a call, in order.
inline std::vector<Call> calls(const std::string& trace)
{
    std::vector<Call> found;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);)
        found.push_back(call_of(line));
    return found;
}

inline std::vector<Call> calls_in(const std::filesystem::path& log) { return calls(sandbox::read_file(log)); }

// Whether `call` begins a call of `name` (strace counts each such begun call,
// a thread's apart from another's, for its `when=`).
inline bool begins(const Call& call, const std::string& name) { return !call.resumed && call.name == name; }

// A write's descriptor and its bytes, from a trace written with `-xx`
// (each byte as \xHH) and an `-s` longer than any write; false for a call
// that is no write.
inline bool written(const Call& call, int& fd, std::string& bytes)
{
    const std::size_t quote = call.text.find(", \"");
    if (!begins(call, "write") || quote == std::string::npos)
        return false;
    fd = std::stoi(call.text.substr(call.name.size() + 1));
    bytes.clear();
    for (std::size_t at = quote + 3; call.text.compare(at, 2, "\\x") == 0; at += 4)
        bytes += static_cast<char>(std::stoi(call.text.substr(at + 2, 2), nullptr, 16));
    return true;
}

// The process that a `signal=STOP` injected into one of its calls holds,
// from the trace of `strace -f`, which says so as it happens: its id once
// the trace has "--- stopped by SIGSTOP ---"; 0 if that is not there within
// 20 s, or once `ended` says the run is over. It goes on at kill(id, SIGCONT).
inline pid_t stopped_in(const std::filesystem::path& trace, const std::function<bool()>& ended = {})
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(ended && ended()) && std::chrono::steady_clock::now() < deadline) {
        for (const Call& call : calls_in(trace))
            if (call.text == "--- stopped by SIGSTOP ---" && !call.thread.empty())
                return static_cast<pid_t>(std::stol(call.thread));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

}  // namespace strace
