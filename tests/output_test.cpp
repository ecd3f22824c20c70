// The standard streams: each line of every program reaches its stream in
// one write, so that lines of runs sharing a terminal or a log never cut
// into one another.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runs.h"
#include "sandbox.h"
#include "strace.h"

namespace {

namespace fs = std::filesystem;
using sandbox::Outcome;
using sandbox::Sandbox;

// Each message a test provokes elsewhere, one of a kind: usage errors,
// refusals of a held folder, failures, and the lines of help and verdicts.
TEST(Output, EachLineOfEveryProgramIsOneWrite)
{
    if (!runs::have("strace"))
        GTEST_SKIP() << "strace is not installed";
    Sandbox box;
    const fs::path work = box.work();
    ASSERT_NO_FATAL_FAILURE(runs::make_run(box, work / "run"));
    ASSERT_NO_FATAL_FAILURE(runs::make_run(box, work / "short"));
    fs::remove(work / "short" / ".98.out");
    for (const char* dir : {"held", "folder-at-96/.96.in", "limited", "P-held"})
        fs::create_directories(work / dir);
    sandbox::write_file(work / "P-file", "");

    struct Case {
        const char* what;
        std::vector<std::string> argv;
        int status;
        bool on_stdout;       // what it says goes to standard output, not standard error
        const char* dir = ".";  // where it runs, in the box's work
        const char* held = nullptr;  // a folder whose lock is held meanwhile
        int lock = LOCK_EX;
        rlim_t file_size = 0;  // a limit on the size of its files, where not 0
    };
    const Case cases[] = {
        {"gen-at 12x", {GEN_AT_PATH, "12x"}, 2, false},
        {"gen-at without a second", {GEN_AT_PATH}, 2, false},
        {"gen-at with two", {GEN_AT_PATH, "1", "2"}, 2, false},
        {"gen-at --bogus", {GEN_AT_PATH, "--bogus"}, 2, false},
        {"gen-at --help", {GEN_AT_PATH, "--help"}, 0, true},
        {"gen-at --version", {GEN_AT_PATH, "--version"}, 0, true},
        {"gen-at of a date", {GEN_AT_PATH, "2026-12-20"}, 2, false},
        {"gen-at SECOND T, its answer in no folder", {GEN_AT_PATH, "777", "96", "--answer", "no/a.ans"}, 1, false},
        {"gen-at SECOND T", {GEN_AT_PATH, "777", "100"}, 0, true},
        {"gen --help", {GEN_PATH, "--help"}, 0, true},
        {"gen-at in a folder being written", {GEN_AT_PATH, "777"}, 1, false, "held", "held"},
        {"gen-at in a folder being checked", {GEN_AT_PATH, "777"}, 1, false, "held", "held", LOCK_SH},
        {"gen-at where .96.in is a folder", {GEN_AT_PATH, "777"}, 1, false, "folder-at-96"},
        {"gen in a folder being written", {GEN_PATH}, 1, false, "held", "held"},
        {"gen-at under a file-size limit", {GEN_AT_PATH, "777"}, 1, false, "limited", nullptr, 0, 4096},
        {"gen where .96.in is a folder", {GEN_PATH}, 1, false, "folder-at-96"},
        {"gen-check of a folder of no run", {GEN_CHECK_PATH}, 1, false},
        {"gen-check of two folders", {GEN_CHECK_PATH, "run", "short"}, 2, false},
        {"gen-check --bogus", {GEN_CHECK_PATH, "--bogus"}, 2, false},
        {"gen-check --copy-to alone", {GEN_CHECK_PATH, "--copy-to"}, 2, false},
        {"gen-check --help", {GEN_CHECK_PATH, "--help"}, 0, true},
        {"gen-check --version", {GEN_CHECK_PATH, "--version"}, 0, true},
        {"gen-check of no folder", {GEN_CHECK_PATH, "nowhere"}, 2, false},
        {"gen-check of a run", {GEN_CHECK_PATH, "run"}, 0, true},
        {"gen-check of a run short of a file", {GEN_CHECK_PATH, "short"}, 1, true},
        {"gen-check of a folder being written", {GEN_CHECK_PATH, "held"}, 2, false, ".", "held"},
        {"a copy into a folder being written", {GEN_CHECK_PATH, "--copy-to", "P-held", "run"}, 2, false, ".",
         "P-held"},
        {"a copy into a file", {GEN_CHECK_PATH, "--copy-to", "P-file", "run"}, 2, false},
    };
    const fs::path trace = box.root() / "trace";
    const std::string out = (box.root() / "stdout").string(), err = (box.root() / "stderr").string();
    for (const Case& c : cases) {
        int held = -1;
        if (c.held) {
            held = open((work / c.held).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_EQ(flock(held, c.lock), 0) << c.what;
        }
        // -P: the writes to the two streams alone, not to the files a run
        // writes through its standard output.
        std::vector<std::string> argv = {"strace", "-f", "-qq", "-xx", "-s", "1000000", "-o",
                                         trace.string(), "-e", "trace=write", "-P", out, "-P", err};
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        const Outcome r = sandbox::run_in(box, work / c.dir, argv, [&c] {
            runs::no_leak_check();
            if (c.file_size != 0)
                runs::file_size(c.file_size)();
        });
        if (held >= 0)
            close(held);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        EXPECT_NE(c.on_stdout ? r.out : r.err, "") << c.what;
        std::string to_out, to_err;
        int writes = 0;
        for (const strace::Call& call : strace::calls_in(trace)) {
            int fd = -1;
            std::string bytes;
            if (!strace::written(call, fd, bytes))
                continue;
            ++writes;
            (fd == 1 ? to_out : to_err) += bytes;
            EXPECT_TRUE(!bytes.empty() && bytes.back() == '\n')
                << c.what << ": a write that ends inside a line: " << testing::PrintToString(bytes);
        }
        // All it said was traced.
        EXPECT_EQ(to_out, r.out) << c.what;
        EXPECT_EQ(to_err, r.err) << c.what;
        EXPECT_GT(writes, 0) << c.what;
    }
}

// Where a program says something on each stream, the lines reach a terminal
// or a log that both go to in the order they are said: standard error's
// line is written when it ends, not held until the program exits.
TEST(Output, BothStreamsInTheOrderTheirLinesAreSaid)
{
    Sandbox box;
    ASSERT_NO_FATAL_FAILURE(runs::make_run(box, box.work()));
    // A folder of both forms, which gen-check refuses on standard error, and
    // a killed copy's leftover, which it then names on standard output.
    fs::copy_file(box.work() / ".96.in", box.work() / "96.in");
    sandbox::write_file(box.work() / ".97.in.123.part", "");
    const Outcome r = sandbox::run_in(box, {GEN_CHECK_PATH}, [] {
        if (dup2(1, 2) != 2)
            _exit(125);
    });
    EXPECT_EQ(r.status, 1) << r.out;
    const std::size_t refusal = r.out.find("gen-check: . holds both"), left = r.out.find("left by an interrupted copy");
    ASSERT_NE(refusal, std::string::npos) << r.out;
    ASSERT_NE(left, std::string::npos) << r.out;
    EXPECT_LT(refusal, left) << r.out;
}

}  // namespace
