// Reading a folder's files as gen-check meets them: how many it holds open
// at once and under the smallest descriptor limits, how much it asks a read
// for, opens that fail for the surroundings or for what stands at the name,
// a name that changes kind while it is opened, reads that fail part-way,
// folders it may list but not search or the other way round.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runs.h"
#include "sandbox.h"
#include "strace.h"

namespace fs = std::filesystem;
using sandbox::Outcome;
using sandbox::run_in;
using sandbox::Sandbox;
using sandbox::write_file;
using namespace runs;

namespace {
std::string all_ok() { return kOk12345; }

// The run of 12345 in `valid`, and in `faulty` the same but for a wrong answer in .98.out.
void make_valid_and_faulty(const Sandbox& box, const fs::path& valid, const fs::path& faulty)
{
    ASSERT_NO_FATAL_FAILURE(make_run(box, valid));
    link_run(valid, faulty);
    fs::remove(faulty / ".98.out");
    write_file(faulty / ".98.out", "47415");
}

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

// ---- descriptors: the verdicts, the runs and the copy at the smallest limits

TEST(Descriptors, EveryLimitFromFourUpGivesTheVerdictOfNoneOrOneLine)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own (a pipe to probe memory with)";
#endif
    // Before, a file the search could not open was taken silently as one no
    // run writes, and one the test case could not open as a bad file.
    Sandbox box;
    const fs::path valid = box.root() / "valid", faulty = box.root() / "faulty";
    ASSERT_NO_FATAL_FAILURE(make_valid_and_faulty(box, valid, faulty));
    ASSERT_TRUE(set_mtime(valid / ".96.in", 12346));
    const fs::path dirs[] = {valid, faulty};
    Outcome free[2];
    for (int i = 0; i < 2; ++i) {
        free[i] = run_check(box, dirs[i]);
        ASSERT_EQ(free[i].status, i) << free[i].err;
        ASSERT_NE(free[i].out.find("writes "), std::string::npos) << free[i].out;
    }
    // At 4 with one held nothing is left for the loader to open a library with.
    for (const bool hold : {false, true})
        for (const rlim_t limit : {4, 5, 6, 8, 16})
            for (int i = 0; i < 2; ++i)
                // Where the descriptors are fewest, the threads meet most often.
                for (int round = 0; round < (limit <= 6 ? 2 : 1); ++round) {
                    if (hold && limit == 4)
                        continue;
                    const Outcome r = run_check(box, dirs[i], descriptors(limit, hold));
                    const std::string what = "ulimit -n " + std::to_string(limit) +
                                             (hold ? ", one held, " : ", ") + dirs[i].filename().string() +
                                             ", round " + std::to_string(round);
                    // The folder's lock takes one beside the standard three:
                    // with none left for a file, no verdict but one line.
                    if (limit - 3 - (hold ? 1 : 0) < 2) {
                        EXPECT_EQ(r.status, 2) << what;
                        EXPECT_EQ(r.out, "") << what;
                        EXPECT_EQ(r.err, "gen-check: cannot read " + (dirs[i] / ".96.in").string() +
                                             ": Too many open files\n")
                            << what;
                        continue;
                    }
                    EXPECT_EQ(r.status, free[i].status) << what << ": " << r.err;
                    EXPECT_EQ(r.out, free[i].out) << what;
                    EXPECT_EQ(r.err, "") << what;
                }
}

// The smallest limits that do the work (the copy's as gen-check(1) names
// it), and one below: gen and gen-at need the standard three, the lock and
// one file (the stream's reopening opens
// the new file before it closes the old), the copy the lock on DEST too.
// Below, one line and the status, never a verdict or a file half copied.
TEST(Descriptors, RunsAndTheCopyAtTheSmallestLimitsAndBelow)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own (a pipe to probe memory with)";
#endif
    Sandbox box;
    const fs::path run = box.root() / "run";
    ASSERT_NO_FATAL_FAILURE(make_run(box, run));
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        rlim_t smallest;
        int status_below;  // at one less
    };
    const Case cases[] = {
        {"gen-at", {GEN_AT_PATH, "12345"}, 5, 1},
        {"gen", {GEN_PATH}, 5, 1},
        {"the copy", {GEN_CHECK_PATH, "--copy-to", "P", run.string()}, 6, 2},
    };
    for (const Case& c : cases)
        for (const rlim_t limit : {c.smallest - 1, c.smallest, c.smallest + 1}) {
            const std::string what = std::string(c.what) + " at ulimit -n " + std::to_string(limit);
            const fs::path dir = box.root() / ("at" + std::to_string(limit) + c.what);
            fs::create_directories(dir);
            const Outcome r = run_in(box, dir, c.argv, descriptors(limit));
            std::size_t files = 0;
            for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir))
                files += e.is_regular_file() ? 1 : 0;
            if (limit < c.smallest) {
                EXPECT_EQ(r.status, c.status_below) << what << ": " << r.err;
                EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
                EXPECT_NE(r.err.find("Too many open files"), std::string::npos) << what << ": " << r.err;
                if (c.status_below == 2) {
                    EXPECT_EQ(files, 0u) << what << ": something copied";
                }
                continue;
            }
            EXPECT_EQ(r.status, 0) << what << ": " << r.err;
            EXPECT_EQ(r.err, "") << what;
            EXPECT_EQ(files, 10u) << what;
        }
}

// ---- a name that changes kind

// A socket at `path`, or false.
bool make_socket(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path)
        return false;
    path.copy(address.sun_path, path.size());
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound;
}

// An answer file swapped with a FIFO, and with a socket, which no open
// takes: the kind is told from the open, or from a second look where the
// open fails. An instance for each kind, each some thirty checks.
struct Swapped {
    const char* what;
    bool (*make)(const std::string&);
    std::vector<std::string> lines;  // what its verdict may be where the file was not read
    int runs;                        // by each of the checkers
};
const Swapped kSwappedKinds[] = {
    {"a FIFO",
     [](const std::string& p) { return mkfifo(p.c_str(), 0644) == 0; },
     {"96 bad: .96.out is a FIFO, not a regular file\n"},
     4},
    {"a socket",
     make_socket,
     {"96 bad: .96.out is a socket, not a regular file\n",
      "96 bad: .96.out cannot be read: No such device or address\n"},
     3},
};

class AnswerFileSwapped : public testing::TestWithParam<int> {};

TEST_P(AnswerFileSwapped, WithAFileWhileChecked)
{
    const Swapped& kind = kSwappedKinds[GetParam()];
    Sandbox box;
    ASSERT_NO_FATAL_FAILURE(make_run(box, box.work()));
    ASSERT_TRUE(set_mtime(box.work() / ".96.in", 12346));
    const std::string other = (box.root() / "other").string(), file = (box.root() / "file").string(),
                      next = (box.root() / "next").string(), out = (box.work() / ".96.out").string();
    ASSERT_TRUE(kind.make(other)) << kind.what;
    fs::rename(out, file);
    // Each rename puts a whole file at the name: at any moment .96.out is
    // the other kind or the regular file.
    std::atomic<bool> stop(false);
    std::atomic<long> swaps(0), failed(0);
    std::thread swapper([&] {
        for (bool to_other = true; !stop; to_other = !to_other) {
            if (link(to_other ? other.c_str() : file.c_str(), next.c_str()) == 0 &&
                rename(next.c_str(), out.c_str()) == 0)
                swaps.fetch_add(1);
            else
                failed.fetch_add(1);
        }
    });

    // Four checks at a time, each with a sandbox of its own for what it
    // prints; one that hangs ends its round of runs. With an open that
    // waits for a FIFO's writer, the first run of three or four of the
    // four hung.
    constexpr int kCheckers = 4;
    std::vector<std::vector<Outcome>> runs(kCheckers);
    std::vector<std::thread> checkers;
    for (int c = 0; c < kCheckers; ++c)
        checkers.emplace_back([&, c] {
            Sandbox own;
            for (int i = 0; i < kind.runs; ++i) {
                runs[c].push_back(run_in(own, box.work(), {GEN_CHECK_PATH, "."}));
                if (runs[c].back().timed_out)
                    break;
            }
        });
    for (std::thread& checker : checkers)
        checker.join();
    stop = true;
    swapper.join();
    EXPECT_GT(swaps.load(), 0) << kind.what;
    EXPECT_EQ(failed.load(), 0) << kind.what
                                << ": a link or rename failed, so the name may have stopped changing";

    const std::string whole = std::string(kSecond12345) + "all ten files";
    const std::string not_answer = std::string(kSecond12345) + "9 of the ten files, not .96.out;";
    for (int c = 0; c < kCheckers; ++c)
        for (std::size_t i = 0; i < runs[c].size(); ++i) {
            const Outcome& r = runs[c][i];
            const std::string what =
                std::string(kind.what) + ", checker " + std::to_string(c) + ", run " + std::to_string(i);
            EXPECT_FALSE(r.timed_out) << what << " hangs";
            EXPECT_TRUE(r.status == 0 || r.status == 1) << what << ": status " << r.status << ", " << r.err;
            EXPECT_EQ(r.err, "") << what;
            std::string cases = all_ok();
            for (const std::string& line : kind.lines)
                if (r.status != 0 && r.out.rfind(ok_lines_but(96, line), 0) == 0)
                    cases = ok_lines_but(96, line);
            EXPECT_EQ(r.out.substr(0, cases.size()), cases) << what << ":\n" << r.out;
            const std::string summary = r.out.substr(std::min(r.out.size(), cases.size()));
            EXPECT_TRUE(summary.rfind(whole, 0) == 0 || summary.rfind(not_answer, 0) == 0)
                << what << ": " << summary;
        }
}

INSTANTIATE_TEST_SUITE_P(Folder, AnswerFileSwapped, testing::Range(0, 2),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 0 ? "Fifo" : "Socket");
                         });

// The first block device under /dev that this process may open, or empty.
std::string openable_block_device()
{
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator("/dev", ec)) {
        if (!entry.is_block_file(ec))
            continue;
        const int fd = open(entry.path().c_str(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0) {
            close(fd);
            return entry.path().string();
        }
    }
    return {};
}

TEST(Folder, AnswerFileALinkToABlockDevice)
{
    const std::string device = openable_block_device();
    if (device.empty())
        GTEST_SKIP() << "no block device that can be opened here";
    Sandbox box;
    ASSERT_NO_FATAL_FAILURE(make_run(box, box.work()));
    ASSERT_TRUE(set_mtime(box.work() / ".96.in", 12346));
    fs::remove(box.work() / ".97.out");
    fs::create_symlink(device, box.work() / ".97.out");
    const Outcome r = run_check(box, box.work());
    EXPECT_EQ(r.status, 1) << device;
    EXPECT_EQ(r.err, "") << device;
    EXPECT_EQ(r.out, ok_lines_but(97, "97 bad: .97.out is a link to a block device, not a regular file\n") +
                         kSecond12345 +
                         "9 of the ten files, not .97.out; to write its run again: " + again("12345") + "\n")
        << device;
}

// ---- opens and reads that fail for a reason of the surroundings: no
// verdict and no summary, but status 2 and one line

// The most reads one thread makes of the traced file, from a trace of
// `strace -f -P FILE -e trace=read`, whose lines begin with the thread's id.
int most_reads_of_one_thread(const fs::path& trace)
{
    std::map<std::string, int> reads;
    for (const strace::Call& call : strace::calls_in(trace))
        if (strace::begins(call, "read"))
            ++reads[call.thread];
    int most = 0;
    for (const auto& [thread, count] : reads)
        most = std::max(most, count);
    return most;
}

// gen-check on `dir` under strace, with `inject` on the system calls that
// touch `file` (named as gen-check names it, as -P matches the name given).
std::vector<std::string> traced_check(const fs::path& dir, const fs::path& file, const std::string& inject,
                                      const std::string& log = "/dev/null")
{
    return {"strace",      "-f", "-qq",  "-o",           log,         "-P",
            file.string(), "-e", inject, GEN_CHECK_PATH, dir.string()};
}

// Runs each of `argvs` in a sandbox of its own, six at a time.
std::vector<Outcome> run_each(const fs::path& dir, const std::vector<std::vector<std::string>>& argvs)
{
    std::vector<Outcome> outcomes(argvs.size());
    std::atomic<std::size_t> next(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            Sandbox own;
            for (std::size_t i = next++; i < argvs.size(); i = next++)
                outcomes[i] = run_in(own, dir, argvs[i], no_leak_check);
        });
    for (std::thread& thread : threads)
        thread.join();
    return outcomes;
}

// One file a test, so that each stays well inside its time limit on a small
// machine: .96.in is read by the search as well as by its test case.
class ReadErrorAtEveryRead : public ::testing::TestWithParam<const char*> {};

TEST_P(ReadErrorAtEveryRead, OfTheFile)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    Sandbox box;
    const fs::path dir = fs::canonical(box.root()) / "run";
    ASSERT_NO_FATAL_FAILURE(make_run(box, dir));
    for (const char* name : kTen)
        ASSERT_TRUE(set_mtime(dir / name, 12346));
    const std::string whole =
        all_ok() + kSecond12345 + "all ten files; to write them again: " + again("12345") + "\n";
    const char* const name = GetParam();
    const fs::path file = dir / name;
    // strace counts the reads of each thread apart, and with -P only those
    // of the file.
    const fs::path trace = box.root() / "trace";
    const Outcome traced =
        run_in(box, dir, traced_check(dir, file, "trace=read", trace.string()), no_leak_check);
    ASSERT_EQ(traced.status, 0) << traced.err;
    ASSERT_EQ(traced.out, whole);
    const int most = most_reads_of_one_thread(trace);
    ASSERT_GE(most, 1) << name;

    // Every read from the first to the one after the last.
    std::vector<std::vector<std::string>> argvs;
    for (int k = 1; k <= most + 1; ++k)
        argvs.push_back(traced_check(dir, file, "inject=read:error=EIO:when=" + std::to_string(k)));
    const std::vector<Outcome> outcomes = run_each(dir, argvs);
    for (int k = 1; k <= most + 1; ++k) {
        const Outcome& r = outcomes[static_cast<std::size_t>(k - 1)];
        const std::string what =
            std::string(name) + ", read " + std::to_string(k) + " of " + std::to_string(most) + " failing";
        if (k <= most) {
            EXPECT_EQ(r.status, 2) << what;
            EXPECT_EQ(r.out, "") << what;
            EXPECT_EQ(r.err, "gen-check: cannot read " + file.string() + ": Input/output error\n") << what;
        } else {
            EXPECT_EQ(r.status, 0) << what << ": " << r.err;
            EXPECT_EQ(r.out, whole) << what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Folder, ReadErrorAtEveryRead,
                         ::testing::Values(".96.in", ".97.in", ".96.out", ".100.out"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string label;
                             for (const char* c = info.param; *c != 0; ++c)
                                 if (*c != '.')
                                     label += *c;
                             return label;
                         });

TEST(Folder, OpenThatFailsForTheSurroundingsOrTheFile)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    Sandbox box;
    const fs::path dir = fs::canonical(box.root()) / "run";
    ASSERT_NO_FATAL_FAILURE(make_run(box, dir));
    // A folder whose name holds a line feed, shown as \n to stay one line.
    const fs::path split = fs::canonical(box.root()) / "new\nline";
    link_run(dir, split);
    for (const char* name : kTen)
        ASSERT_TRUE(set_mtime(dir / name, 12346));
    const std::string summary_head = std::string(kSecond12345);
    const std::string whole =
        all_ok() + summary_head + "all ten files; to write them again: " + again("12345") + "\n";
    struct Case {
        fs::path dir;
        const char* name;
        std::string inject;
        int status;
        std::string out;
        std::string err;
    };
    const std::string shown_split = fs::canonical(box.root()).string() + "/new\\nline";
    const Case cases[] = {
        {dir, ".96.in", "openat:error=EMFILE", 2, "",
         "gen-check: cannot read " + (dir / ".96.in").string() + ": Too many open files\n"},
        {dir, ".97.out", "openat:error=ENFILE", 2, "",
         "gen-check: cannot read " + (dir / ".97.out").string() + ": Too many open files in system\n"},
        {dir, ".98.in", "openat:error=ENOMEM", 2, "",
         "gen-check: cannot read " + (dir / ".98.in").string() + ": Cannot allocate memory\n"},
        {dir, ".99.in", "openat:error=ENOBUFS", 2, "",
         "gen-check: cannot read " + (dir / ".99.in").string() + ": No buffer space available\n"},
        {dir, ".100.out", "fstat,newfstatat:error=EIO", 2, "",
         "gen-check: cannot read " + (dir / ".100.out").string() + ": Input/output error\n"},
        {split, ".96.out", "openat:error=EMFILE", 2, "",
         "gen-check: cannot read " + shown_split + "/.96.out: Too many open files\n"},
        // Faults of the file: its verdict, as ever.
        {dir, ".100.in", "openat:error=EACCES", 1,
         ok_lines_but(100, "100 bad: .100.in cannot be read: Permission denied\n") + summary_head +
             "9 of the ten files, not .100.in; to write its run again: " + again("12345") + "\n",
         ""},
        {dir, ".97.in", "openat:error=ENOENT", 1,
         ok_lines_but(97, "97 bad: .97.in is missing\n") + summary_head +
             "9 of the ten files, not .97.in; to write its run again: " + again("12345") + "\n",
         ""},
        // An interrupted open or read is tried again.
        {dir, ".97.in", "openat:error=EINTR:when=1", 0, whole, ""},
        {dir, ".97.in", "read:error=EINTR:when=3", 0, whole, ""},
    };
    std::vector<std::vector<std::string>> argvs;
    for (const Case& c : cases)
        argvs.push_back(traced_check(c.dir, c.dir / c.name, "inject=" + c.inject));
    const std::vector<Outcome> outcomes = run_each(dir, argvs);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Outcome& r = outcomes[i];
        EXPECT_EQ(r.status, c.status) << c.name << ", " << c.inject << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.name << ", " << c.inject;
        EXPECT_EQ(r.err, c.err) << c.name << ", " << c.inject;
    }
}

// ---- opens that fail for what stands at the name

TEST(Folder, OpenThatFailsForEachKindOfFile)
{
    // Each kind at an input name and at an answer name, itself or behind a
    // link, read by its owner and by another user: the name's verdict says
    // what stands there, and the run writes the other nine files.
    Sandbox box;
    const fs::path bin = programs_for_anyone(box);
    const fs::path run = box.root() / "run";
    ASSERT_NO_FATAL_FAILURE(make_run_near_its_second(box, run));
    fs::permissions(run, fs::perms(0755));
    struct Kind {
        const char* what;
        std::string said;  // after the name
        bool (*make)(const fs::path&, const fs::path&);  // at the name, the run's own file beside
        bool as_other;     // read by another user than the owner as well
    };
    const Kind kinds[] = {
        {"a socket", " is a socket, not a regular file",
         [](const fs::path& at, const fs::path&) { return make_socket(at.string()); }, true},
        // Devices of a number no driver has taken: the open fails.
        {"a character device without a driver", " is a character device, not a regular file",
         [](const fs::path& at, const fs::path&) { return mknod(at.c_str(), S_IFCHR | 0644, makedev(240, 7)) == 0; },
         true},
        {"a block device without a driver", " is a block device, not a regular file",
         [](const fs::path& at, const fs::path&) { return mknod(at.c_str(), S_IFBLK | 0644, makedev(240, 7)) == 0; },
         true},
        {"a character device no other may open", " is a character device, not a regular file",
         [](const fs::path& at, const fs::path&) { return mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
         true},
        {"a FIFO", " is a FIFO, not a regular file",
         [](const fs::path& at, const fs::path&) { return mkfifo(at.c_str(), 0644) == 0; }, true},
        {"a FIFO no other may open", " is a FIFO, not a regular file",
         [](const fs::path& at, const fs::path&) { return mkfifo(at.c_str(), 0600) == 0; }, true},
        {"a link to a socket", " is a link to a socket, not a regular file",
         [](const fs::path& at, const fs::path&) {
             return make_socket(at.string() + ".socket") &&
                    symlink((at.filename().string() + ".socket").c_str(), at.c_str()) == 0;
         },
         true},
        {"a link to a device without a driver", " is a link to a character device, not a regular file",
         [](const fs::path& at, const fs::path&) {
             const std::string device = at.string() + ".device";
             return mknod(device.c_str(), S_IFCHR | 0644, makedev(240, 7)) == 0 &&
                    symlink((at.filename().string() + ".device").c_str(), at.c_str()) == 0;
         },
         true},
    };
    const Outcome free = run_in(box, {(bin / "gen-check").string(), run.string()});
    ASSERT_EQ(free.status, 0) << free.err;
    const std::string head = kSecond12345;
    const std::string again_command = (bin / "gen-at").string() + " 12345";
    // Two kinds a folder, one at an input name and one at an answer name:
    // each kind at both, in turn.
    const std::size_t count = std::size(kinds);
    for (std::size_t i = 0; i < count; ++i) {
        const Kind* const at[2] = {&kinds[i], &kinds[(i + 1) % count]};
        const char* const names[2] = {".97.in", ".99.out"};
        const fs::path dir = box.root() / ("case" + std::to_string(i));
        link_run(run, dir);
        fs::permissions(dir, fs::perms(0755));
        std::string what;
        bool made = true;
        for (int j = 0; j < 2; ++j) {
            fs::remove(dir / names[j]);
            what += std::string(j == 0 ? "" : ", ") + at[j]->what + " at " + names[j];
            if (!at[j]->make(dir / names[j], run / names[j])) {
                // Devices are made by root alone.
                if (errno != EPERM || geteuid() == 0)
                    ADD_FAILURE() << at[j]->what << " cannot be made here: " << std::strerror(errno);
                made = false;
            }
        }
        if (!made)
            continue;
        std::string expected;
        for (int t = 96; t <= 100; ++t)
            expected += t == 97   ? "97 bad: .97.in" + at[0]->said + "\n"
                        : t == 99 ? "99 bad: .99.out" + at[1]->said + "\n"
                                  : std::string(kOkLines[t - 96]);
        expected += head + "8 of the ten files, not .97.in, .99.out; to write its run again: " + again_command + "\n";
        for (const bool other : {false, true}) {
            // Another user is had by root alone.
            if (other && (!(at[0]->as_other || at[1]->as_other) || geteuid() != 0))
                continue;
            const Outcome r =
                run_in(box, {(bin / "gen-check").string(), dir.string()}, other ? as_nobody : nullptr);
            if (other && (r.status == 125 || r.status == 127)) {
                ADD_FAILURE() << "gen-check cannot be run as nobody here: " << r.err;
                continue;
            }
            const std::string who = what + (other ? ", read by another user" : "");
            EXPECT_EQ(r.status, 1) << who << ": " << r.err;
            EXPECT_EQ(r.out, expected) << who;
            EXPECT_EQ(r.err, "") << who;
        }
    }

    // A file no other may read: the owner's verdict as ever, another's the reason.
    const fs::path dir = box.root() / "closed-file";
    link_run(run, dir);
    fs::permissions(dir, fs::perms(0755));
    fs::remove(dir / ".98.in");
    fs::copy_file(run / ".98.in", dir / ".98.in");
    fs::permissions(dir / ".98.in", fs::perms(0600));
    ASSERT_TRUE(set_mtime(dir / ".98.in", 12346));
    const Outcome own = run_in(box, {(bin / "gen-check").string(), dir.string()});
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(own.out, free.out);
    if (geteuid() != 0)
        return;
    const Outcome other = run_in(box, {(bin / "gen-check").string(), dir.string()}, as_nobody);
    EXPECT_EQ(other.status, 1) << other.err;
    EXPECT_EQ(other.out, ok_lines_but(98, "98 bad: .98.in cannot be read: Permission denied\n") + head +
                             "9 of the ten files, not .98.in; to write its run again: " + again_command + "\n");
}

// ---- permissions, as a user other than the owner

// gen-check and gen-at run from copies in the box, which nobody may reach.
TEST(Folder, FolderPermissionsForAnOrdinaryUser)
{
    Sandbox box;
    const std::string why = sandbox::programs_for_others(box, {GEN_CHECK_PATH, GEN_AT_PATH});
    if (!why.empty())
        GTEST_SKIP() << "gen-check cannot be run as nobody here: " << why;
    const std::string gen_check = (box.root() / "bin" / "gen-check").string();
    const std::string again_12345 = (box.root() / "bin" / "gen-at").string() + " 12345";
    const auto run_check = [&box, &gen_check](const fs::path& dir, void (*in_child)()) {
        return run_in(box, {gen_check, dir.string()}, in_child);
    };
    const fs::path run = box.root() / "run";
    ASSERT_NO_FATAL_FAILURE(make_run(box, run));
    ASSERT_TRUE(set_mtime(run / ".96.in", 12346));
    struct Case {
        const char* name;
        unsigned mode;
        bool checked;  // else refused: status 2 and one line
    };
    const Case cases[] = {
        {"search-only", 0711, true}, {"list-only-0744", 0744, false}, {"list-only-0644", 0644, false},
        {"closed", 0700, false},     {"nothing", 0000, false},
    };
    for (const Case& c : cases) {
        const fs::path dir = box.root() / c.name;
        link_run(run, dir);
        fs::permissions(dir, fs::perms(c.mode));
        const Outcome r = run_check(dir, as_nobody);
        if (r.status == 125)
            GTEST_SKIP() << "gen-check cannot be run as nobody here (" << r.status << "): " << r.err;
        if (c.checked) {
            EXPECT_EQ(r.status, 0) << c.name;
            EXPECT_EQ(r.out,
                      all_ok() + kSecond12345 + "all ten files; to write them again: " + again_12345 + "\n")
                << c.name;
            EXPECT_EQ(r.err, "") << c.name;
        } else {
            EXPECT_EQ(r.status, 2) << c.name;
            EXPECT_EQ(r.out, "") << c.name;
            EXPECT_EQ(r.err, "gen-check: cannot read " + dir.string() + ": Permission denied\n") << c.name;
        }
        fs::permissions(dir, fs::perms(0755));
    }

    // A directory at .96.in that may not be opened: still named a directory.
    const fs::path dir = box.root() / "unreadable-96";
    link_run(run, dir);
    fs::remove(dir / ".96.in");
    fs::create_directory(dir / ".96.in");
    fs::permissions(dir / ".96.in", fs::perms::none);
    fs::remove(dir / ".97.in");
    fs::copy_file(run / ".97.in", dir / ".97.in");
    ASSERT_TRUE(set_mtime(dir / ".97.in", 12346));
    const Outcome r = run_check(dir, as_nobody);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, ok_lines_but(96, "96 bad: .96.in is a directory, not a regular file\n") + kSecond12345 +
                         "9 of the ten files, not .96.in; to write its run again: " + again_12345 + "\n");
    EXPECT_EQ(r.err, "");
}

// ---- every kind of file at every name, with few descriptors

// What may stand at a name instead of a regular file. Those that open (a
// folder, a FIFO, a device with a driver) give a descriptor that must be
// closed again before the verdict; the rest fail the open.
struct OddKind {
    const char* name;
    const char* said;  // after the name
    bool (*make)(const fs::path&);
};

const OddKind kOddKinds[] = {
    {"Directory", " is a directory, not a regular file",
     [](const fs::path& at) { return mkdir(at.c_str(), 0755) == 0; }},
    {"DirectoryClosedToOthers", " is a directory, not a regular file",
     [](const fs::path& at) { return mkdir(at.c_str(), 0700) == 0; }},
    {"Fifo", " is a FIFO, not a regular file",
     [](const fs::path& at) { return mkfifo(at.c_str(), 0644) == 0; }},
    {"DeviceWithADriver", " is a character device, not a regular file",
     [](const fs::path& at) { return mknod(at.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0; }},
    {"LinkToADirectory", " is a link to a directory, not a regular file",
     [](const fs::path& at) { return symlink("/", at.c_str()) == 0; }},
    {"Socket", " is a socket, not a regular file",
     [](const fs::path& at) { return make_socket(at.string()); }},
};

void PrintTo(const OddKind& kind, std::ostream* out) { *out << kind.name; }

class OddKindAtEachName : public testing::TestWithParam<OddKind> {};

TEST_P(OddKindAtEachName, UnderTheSmallestDescriptorLimits)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own (a pipe to probe memory with)";
#endif
    // The kind at each of the ten names in turn, the run's files at the
    // others; then at all ten of a run's names, and of a package's. At the
    // smallest limit the check works at, one file open at a time, and one
    // above: the verdicts of no limit, by the owner and by another user.
    const OddKind& kind = GetParam();
    Sandbox box;
    const fs::path bin = programs_for_anyone(box);
    const fs::path run = box.root() / "run";
    ASSERT_NO_FATAL_FAILURE(make_run_near_its_second(box, run));
    const char* const package_names[] = {"96.in",  "96.ans", "97.in",  "97.ans", "98.in",
                                         "98.ans", "99.in",  "99.ans", "100.in", "100.ans"};
    struct Folder {
        fs::path dir;
        std::vector<std::string> odd;  // the names the kind stands at
    };
    std::vector<Folder> folders;
    for (int i = 0; i < 10; ++i)
        folders.push_back({box.root() / ("at" + std::to_string(i)), {kTen[i]}});
    folders.push_back({box.root() / "all-of-a-run", {std::begin(kTen), std::end(kTen)}});
    folders.push_back(
        {box.root() / "all-of-a-package", {std::begin(package_names), std::end(package_names)}});
    for (const Folder& f : folders) {
        if (f.odd.size() == 1)
            link_run(run, f.dir);
        else
            fs::create_directories(f.dir);
        fs::permissions(f.dir, fs::perms(0755));
        for (const std::string& name : f.odd) {
            fs::remove(f.dir / name);
            if (!kind.make(f.dir / name)) {
                // Devices are made by root alone.
                if (errno == EPERM && geteuid() != 0)
                    GTEST_SKIP() << kind.name << " is made by root alone";
                FAIL() << kind.name << " cannot be made at " << f.dir / name << ": " << std::strerror(errno);
            }
        }
    }
    for (const bool other : {false, true}) {
        // Another user is had by root alone.
        if (other && geteuid() != 0)
            continue;
        for (const Folder& f : folders) {
            const std::string where =
                f.dir.filename().string() + (other ? ", read by another user" : ", read by its owner");
            // Descriptors as many as a user's usual limit, or `limit`.
            const auto limited = [other](rlim_t limit) -> sandbox::InChild {
                return [other, limit] {
                    descriptors(limit)();
                    if (other)
                        as_nobody();
                };
            };
            const Outcome free = run_in(box, {(bin / "gen-check").string(), f.dir.string()}, limited(1024));
            if (other && free.status == 125) {
                ADD_FAILURE() << "gen-check cannot be run as nobody here";
                return;
            }
            ASSERT_EQ(free.status, 1) << where << ": " << free.err;
            ASSERT_EQ(free.err, "") << where;
            // Each name the kind stands at has its verdict, an input's
            // hiding its answer's.
            for (const std::string& name : f.odd) {
                const std::size_t from = name[0] == '.' ? 1 : 0;
                const std::string test = name.substr(from, name.find('.', 1) - from);
                const std::string input = name.substr(0, name.rfind('.')) + ".in";
                if (name != input && std::find(f.odd.begin(), f.odd.end(), input) != f.odd.end())
                    continue;
                EXPECT_NE(free.out.find(test + " bad: " + name + kind.said + "\n"), std::string::npos)
                    << where << ": " << free.out;
            }
            for (const rlim_t limit : {5, 6}) {
                const Outcome r =
                    run_in(box, {(bin / "gen-check").string(), f.dir.string()}, limited(limit));
                const std::string what = where + ", ulimit -n " + std::to_string(limit);
                EXPECT_EQ(r.status, 1) << what << ": " << r.err;
                EXPECT_EQ(r.out, free.out) << what;
                EXPECT_EQ(r.err, "") << what;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Descriptors, OddKindAtEachName, testing::ValuesIn(kOddKinds),
                         [](const testing::TestParamInfo<OddKind>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
