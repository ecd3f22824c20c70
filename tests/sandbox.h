#pragma once

// Running a program in a process of its own, in a fresh temporary directory
// that is removed afterwards, with what it prints caught beside it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if defined(GEN_COVERAGE)
// gcov's counters are written at exit, which _exit skips.
extern "C" void __gcov_dump();
#endif

namespace sandbox {

namespace fs = std::filesystem;

// A fresh directory with `work` inside, where the program runs.
class Sandbox {
public:
    Sandbox()
    {
        std::string pattern = (fs::temp_directory_path() / "gen-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        fs::create_directory(work());
    }
    ~Sandbox()
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    fs::path work() const { return root_ / "work"; }
    fs::path root() const { return root_; }

private:
    fs::path root_;
};

struct Outcome {
    int status = -1;  // exit status, or -1 if the process did not exit normally
    bool timed_out = false;
    std::string out;
    std::string err;
};

// Whole, through the stream's buffer: a character at a time it takes seconds
// for a few megabytes under the sanitizers.
inline std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void write_file(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// What runs in the child before the program, to set what it inherits: a
// value that holds its own settings (a limit, a user), called after the fork.
using InChild = std::function<void()>;

// Runs `argv` in `dir`; `in_child` runs first in the child. A program still
// running after 20 s is killed, so that one that hangs fails its test
// instead of stalling the suite.
inline Outcome run_in(const Sandbox& box, const fs::path& dir, std::vector<std::string> argv,
                      const InChild& in_child = {})
{
    const fs::path out = box.root() / "stdout";
    const fs::path err = box.root() / "stderr";
#if defined(GEN_COVERAGE)
    // Where a child that cannot write the build's line counters writes its own.
    const fs::path counters = box.root() / "counters";
    std::error_code made;
    fs::create_directories(counters, made);
    fs::permissions(counters, fs::perms::all, made);
    const uid_t user = geteuid();
#endif
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(dir.c_str()) != 0)
            _exit(126);
        // faketime preloads a library of its own, ahead of a sanitizer's runtime.
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        if (in_child)
            in_child();
#if defined(GEN_COVERAGE)
        // Under a file size limit a program would write its line counters in
        // part only, over another's, and spoil them for every later run; a
        // child that dropped to another user may not even reach the build (a
        // clone in a folder only its owner may enter), and would say so on
        // the stderr its test reads.
        rlimit fsize{};
        if ((getrlimit(RLIMIT_FSIZE, &fsize) == 0 && fsize.rlim_cur != RLIM_INFINITY) || geteuid() != user) {
            setenv("GCOV_PREFIX", counters.c_str(), 1);
            setenv("GCOV_ERROR_FILE", (counters / "errors").c_str(), 1);
        }
#endif
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    Outcome result;
    if (pid < 0)
        return result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0)
            return result;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!result.timed_out && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    result.out = read_file(out);
    result.err = read_file(err);
    return result;
}

inline Outcome run_in(const Sandbox& box, std::vector<std::string> argv, const InChild& in_child = {})
{
    return run_in(box, box.work(), std::move(argv), in_child);
}

// For a child that drops to the user nobody: copies of `programs` in a
// folder `bin` of the box, open to every user, since the build's own may lie
// in a folder only its owner may enter. Empty, or why nobody still cannot
// run them there (the temporary folder itself closed to others): the test
// then skips, saying so, rather than fail for where the clone lies.
inline std::string programs_for_others(const Sandbox& box, std::initializer_list<const char*> programs)
{
    const fs::path bin = box.root() / "bin";
    fs::create_directories(bin);
    fs::permissions(box.root(), fs::perms(0711));
    fs::permissions(bin, fs::perms(0755));
    for (const char* program : programs) {
        const fs::path to = bin / fs::path(program).filename();
        fs::copy_file(program, to, fs::copy_options::overwrite_existing);
        fs::permissions(to, fs::perms(0755));
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(0);  // not root: the test's child cannot drop either, and says so
        for (const char* program : programs)
            if (access((bin / fs::path(program).filename()).c_str(), X_OK) != 0)
                _exit(1);
        _exit(0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return "cannot tell whether nobody may run programs in " + box.root().string();
    if (WEXITSTATUS(status) != 0)
        return "nobody may not enter " + box.root().string() + " (a folder above it is closed to others)";
    return {};
}

// Compares texts that may be megabytes long: a failure gives the sizes and
// the first line that differs, never the whole text.
inline testing::AssertionResult same_text(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    std::size_t start = at;
    while (start > 0 && actual[start - 1] != '\n')
        --start;
    const auto line = [start](const std::string& s) {
        return testing::PrintToString(s.substr(start, std::min(s.find('\n', start), start + 60) - start));
    };
    return testing::AssertionFailure()
           << "sizes " << actual.size() << " and " << expected.size() << ", first difference at byte " << at
           << ", in line " << std::count(actual.begin(), actual.begin() + start, '\n') + 1 << ": "
           << line(actual) << " against " << line(expected);
}

// The bytes of the first `lines` lines of `text`, line feeds included; all
// of it where it has fewer.
inline std::size_t first_lines_size(const std::string& text, long lines)
{
    std::size_t end = 0;
    for (long line = 0; line < lines; ++line) {
        const std::size_t feed = text.find('\n', end);
        if (feed == std::string::npos)
            return text.size();
        end = feed + 1;
    }
    return end;
}

// Runs `body` in a forked child; its return value is the child's exit
// status, an exception 99, a signal the signal's number negated.
inline int in_child_process(const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
#if defined(GEN_COVERAGE)
        __gcov_dump();
#endif
        _exit(code);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

}  // namespace sandbox
