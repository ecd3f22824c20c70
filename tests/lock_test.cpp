// One folder, one run at a time: the lock gen and gen-at hold on the folder
// they write, and gen-check's shared one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "runs.h"
#include "sandbox.h"
#include "strace.h"

namespace fs = std::filesystem;
using sandbox::Outcome;
using sandbox::read_file;
using sandbox::run_in;
using sandbox::Sandbox;
using namespace runs;

namespace {

// Standard streams closed before a program starts, as a shell's `<&-`,
// `>&-` and `2>&-` leave them: a set of these bits.
enum Closed { kNoneClosed = 0, kStdinClosed = 1, kStdoutClosed = 2, kStderrClosed = 4, kAllClosed = 7 };

std::string closed_name(int closed)
{
    if (closed == kNoneClosed)
        return "none";
    std::string name;
    for (const auto& [bit, stream] :
         {std::pair{kStdinClosed, "stdin"}, {kStdoutClosed, "stdout"}, {kStderrClosed, "stderr"}})
        if (closed & bit)
            name += (name.empty() ? "" : "_") + std::string(stream);
    return name;
}

// A program started in a process of its own, not waited for; `gate`, when
// given, is a pipe's read end it waits on until every writer is gone, so
// that several start at the same moment. The streams in `closed` start
// closed; the others are caught in `logs`.
struct Started {
    pid_t pid = -1;
    fs::path out, err;
};

Started start(const fs::path& dir, std::vector<std::string> argv, const fs::path& logs,
              const int gate[2] = nullptr, int closed = kNoneClosed)
{
    Started s{-1, logs.string() + ".out", logs.string() + ".err"};
    s.pid = fork();
    if (s.pid == 0) {
        const int o = open(s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(dir.c_str()) != 0)
            _exit(126);
        close(o);
        close(e);
        if (gate) {
            close(gate[1]);
            char c;
            while (read(gate[0], &c, 1) > 0) {
            }
            close(gate[0]);
        }
        for (int fd = 0; fd <= 2; ++fd)
            if (closed & (1 << fd))
                close(fd);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return s;
}

// Waits for it to end; its outcome, killed after 20 s.
Outcome finish(const Started& s)
{
    Outcome result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (waitpid(s.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(s.pid, SIGKILL);
            waitpid(s.pid, &status, 0);
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!result.timed_out && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    result.out = read_file(s.out);
    result.err = read_file(s.err);
    return result;
}

// Each file of a folder by name: its inode, size and modification time to
// the nanosecond, so that a file touched in any way shows.
std::map<std::string, std::tuple<ino_t, off_t, long long>> snapshot(const fs::path& dir)
{
    std::map<std::string, std::tuple<ino_t, off_t, long long>> files;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        struct stat st {};
        lstat(e.path().c_str(), &st);
        files[e.path().filename().string()] = {st.st_ino, st.st_size,
                                               st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    }
    return files;
}

// Each file of a folder by name, read whole at once: byte by byte is slow
// in a sanitizer's build for megabytes times forty.
std::map<std::string, std::string> contents(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        std::string& text = files[e.path().filename().string()];
        text.resize(e.file_size());
        std::ifstream(e.path(), std::ios::binary)
            .read(text.data(), static_cast<std::streamsize>(text.size()));
    }
    return files;
}

// gen-at's line; gen's begins with "gen:".
const char kWriting[] = "gen-at: cannot write here: another run is writing this folder\n";

// The run of 1797746812, written today: gen-check names that second.
const char kChecked1797746812[] =
    "96 ok: n = 99958, answer 50005\n"
    "97 ok: n = 99908, answer 43381\n"
    "98 ok: n = 99958, answer 41138\n"
    "99 ok: n = 99972, answer 30130\n"
    "100 ok: n = 99909, answer 40555\n"
    "second 1797746812 (2026-12-20 06:06:52 UTC) writes all ten files; to write them again: ";

// Starts `argv` in `run` with the streams in `closed` closed, and stops it
// once it has begun its first file.
void stop_part_way(Started& run, const fs::path& dir, std::vector<std::string> argv, const fs::path& logs,
                   int closed)
{
    run = start(dir, std::move(argv), logs, nullptr, closed);
    ASSERT_GT(run.pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(dir / ".96.in") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    kill(run.pid, SIGSTOP);
    int status = 0;
    ASSERT_EQ(waitpid(run.pid, &status, WUNTRACED), run.pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the run ended before it could be stopped";
    EXPECT_FALSE(fs::exists(dir / ".100.out")) << "stopped only after its last file";
}

// The run with each combination of its standard streams closed: no stand-in
// for a missing stream may take the descriptor of the lock.
class LockWithStreamsClosed : public testing::TestWithParam<int> {};

// gen starts as gen-at does, each with its own main: held part-way, it keeps
// out a second run, whichever streams it lacks.
TEST_P(LockWithStreamsClosed, GenStoppedPartWayHoldsItsFolderToo)
{
    const int closed = GetParam();
    Sandbox box;
    const fs::path dir = box.work();
    Started run;
    ASSERT_NO_FATAL_FAILURE(stop_part_way(run, dir, {GEN_PATH}, box.root() / "run", closed));
    const auto before = snapshot(dir);
    const Outcome second = run_in(box, dir, {GEN_AT_PATH, "777"});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, kWriting);
    EXPECT_EQ(snapshot(dir), before) << "a refused program touched the folder";
    kill(run.pid, SIGCONT);
    const Outcome ended = finish(run);
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(run_check(box, dir).status, 0);
}

TEST_P(LockWithStreamsClosed, RunStoppedPartWayHoldsItsFolderUntilItEnds)
{
    const int closed = GetParam();
    Sandbox box;
    const fs::path other = box.root() / "other";
    ASSERT_NO_FATAL_FAILURE(make_run(box, other, "12345"));
    const fs::path dir = box.work();
    Started run;
    ASSERT_NO_FATAL_FAILURE(stop_part_way(run, dir, {GEN_AT_PATH, "1797746812"}, box.root() / "run", closed));

    const auto before = snapshot(dir);
    struct Case {
        std::vector<std::string> argv;
        int status;
        std::string out_begins;
        std::string err;
    };
    const std::string d = dir.string();
    const Case cases[] = {
        {{GEN_AT_PATH, "777"}, 1, "", kWriting},
        {{GEN_PATH}, 1, "", "gen: cannot write here: another run is writing this folder\n"},
        {{GEN_CHECK_PATH, d},
         2,
         "",
         "gen-check: cannot check " + d + ": another run is writing this folder\n"},
        // The check of the other folder, then the copy refused.
        {{GEN_CHECK_PATH, "--copy-to", d, other.string()},
         2,
         "96 ok: ",
         "gen-check: cannot copy to " + d + ": another run is writing this folder; nothing copied: " + d +
             " is as it was\n"},
    };
    for (const Case& c : cases) {
        const Outcome r = run_in(box, dir, c.argv);
        const std::string what = testing::PrintToString(c.argv);
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.out.substr(0, c.out_begins.size()), c.out_begins) << what;
        if (c.out_begins.empty()) {
            EXPECT_EQ(r.out, "") << what;
        }
        EXPECT_EQ(r.err, c.err) << what;
    }
    EXPECT_EQ(snapshot(dir), before) << "a refused program touched the folder";

    kill(run.pid, SIGCONT);
    const Outcome ended = finish(run);
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(ended.out + ended.err, "");
    const Outcome checked = run_check(box, dir);
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.out, kChecked1797746812 + again("1797746812") + "\n");
}

// A lock held here, as a run or a check holds it.
TEST(Lock, WritersRefuseAHeldFolderAndChecksOnlyAWritersOne)
{
    Sandbox box;
    ASSERT_NO_FATAL_FAILURE(make_run(box, box.work(), "12345"));
    for (const char* name : kTen)
        set_modified(box.work() / name, 12346);
    struct Case {
        int lock;
        const char* gen_err;
        int check_status;
    };
    const Case cases[] = {
        {LOCK_SH, "gen-at: cannot write here: gen-check is reading this folder\n", 0},
        {LOCK_EX, kWriting, 2},
    };
    for (const Case& c : cases) {
        const int fd = open(box.work().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, c.lock), 0);
        const auto before = snapshot(box.work());
        const Outcome gen = run_in(box, {GEN_AT_PATH, "777"});
        EXPECT_EQ(gen.status, 1) << c.lock;
        EXPECT_EQ(gen.out + gen.err, c.gen_err) << c.lock;
        EXPECT_EQ(snapshot(box.work()), before) << c.lock;
        const Outcome check = run_check(box, box.work());
        EXPECT_EQ(check.status, c.check_status) << c.lock << check.err;
        close(fd);
    }
}

// The copy of gen-check --copy-to, held after its first file is written:
// DEST is as closed to runs and checks as while a run writes it.
TEST(Lock, CopyHoldsItsDestinationExclusivelyWhileItWrites)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    Sandbox box;
    const fs::path from = box.root() / "run";
    ASSERT_NO_FATAL_FAILURE(make_run(box, from, "12345"));
    const fs::path dest = box.work() / "P";
    // Stopped at its second sync, its first file's, until told to go on.
    const fs::path trace = box.root() / "trace";
    const Started copy =
        start(box.work(),
              {"/usr/bin/env", "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0", "strace", "-f", "-qq",
               "-o", trace.string(), "-e", "trace=fsync", "-e", "inject=fsync:signal=STOP:when=2",
               GEN_CHECK_PATH, "--copy-to", "P", from.string()},
              box.root() / "copy");
    ASSERT_GT(copy.pid, 0);
    const pid_t copier = strace::stopped_in(trace);
    if (copier == 0)
        kill(copy.pid, SIGKILL);
    ASSERT_GT(copier, 0) << "the copy was not stopped: " << finish(copy).err;
    bool writing = false;
    for (const fs::directory_entry& e : fs::directory_iterator(dest))
        writing = writing || e.path().filename().string() == ".96.in." + std::to_string(copier) + ".part";
    EXPECT_TRUE(writing) << "the copy stopped where it had written no temporary file";

    const Outcome gen = run_in(box, dest, {GEN_AT_PATH, "777"});
    EXPECT_EQ(gen.status, 1);
    EXPECT_EQ(gen.out + gen.err, kWriting);
    const Outcome check = run_check(box, dest);
    EXPECT_EQ(check.status, 2);
    EXPECT_EQ(check.out, "");
    EXPECT_EQ(check.err,
              "gen-check: cannot check " + dest.string() + ": another run is writing this folder\n");
    EXPECT_FALSE(fs::exists(dest / "96.in"))
        << "the copy ended before the programs met it: nothing was tested";

    kill(copier, SIGCONT);
    const Outcome copied = finish(copy);
    EXPECT_EQ(copied.status, 0) << copied.err;
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dest))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"96.in", "96.ans", "97.in", "97.ans", "98.in", "98.ans", "99.in",
                                            "99.ans", "100.in", "100.ans"}));
}

// Two copies into a DEST that does not exist yet, the one that takes its
// lock second (the loser) having made some or all of its folders: the
// loser leaves them to the one that holds the lock, which copies, and each
// line is true. Each interleaving is held by stopping the copies where it
// needs them: the loser after its folders are made and synced, or after
// its first folder is made; the winner once it holds DEST's lock (its
// second flock: the first is the checked folder's).
TEST(Lock, CopyRefusedLeavesTheFoldersItMadeToTheCopyThatHoldsThem)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    struct Case {
        const char* what;
        const char* loser_stops;  // strace's -e trace and inject for the loser
        const char* loser_inject;
    };
    const Case cases[] = {
        {"the loser made every folder", "trace=fsync", "inject=fsync:signal=STOP:when=3"},
        {"each made some", "trace=mkdir,mkdirat", "inject=mkdir,mkdirat:signal=STOP:when=1"},
    };
    const std::string dest = "R/x/y/z";
    const std::string copied =
        "copied the ten files to R/x/y/z as 96.in, 96.ans, 97.in, 97.ans, 98.in, 98.ans, 99.in, 99.ans, 100.in, "
        "100.ans\n";
    for (const Case& c : cases) {
        Sandbox box;
        const fs::path from = box.root() / "run";
        ASSERT_NO_FATAL_FAILURE(make_run(box, from, "12345"));
        fs::create_directory(box.work() / "R");
        const auto stopped = [&](const char* name, const char* trace, const char* inject, Started& run) {
            const fs::path log = box.root() / name;
            run = start(box.work(),
                        {"/usr/bin/env", "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0", "strace", "-f",
                         "-qq", "-o", log.string() + ".trace", "-e", trace, "-e", inject, GEN_CHECK_PATH,
                         "--copy-to", dest, from.string()},
                        log);
            const pid_t pid = run.pid > 0 ? strace::stopped_in(log.string() + ".trace") : 0;
            if (pid == 0 && run.pid > 0)
                kill(run.pid, SIGKILL);
            return pid;
        };
        Started loser, winner;
        const pid_t lost = stopped("loser", c.loser_stops, c.loser_inject, loser);
        ASSERT_GT(lost, 0) << c.what << ": the loser was not stopped: " << finish(loser).err;
        const pid_t won = stopped("winner", "trace=flock", "inject=flock:signal=STOP:when=2", winner);
        if (won == 0)
            kill(lost, SIGKILL);
        ASSERT_GT(won, 0) << c.what << ": the winner was not stopped: " << finish(winner).err;

        kill(lost, SIGCONT);
        const Outcome l = finish(loser);
        EXPECT_EQ(l.status, 2) << c.what;
        EXPECT_EQ(l.err, "gen-check: cannot copy to R/x/y/z: another run is writing this folder; nothing copied\n")
            << c.what;
        EXPECT_TRUE(fs::is_directory(box.work() / dest)) << c.what << ": the loser removed the winner's folder";
        kill(won, SIGCONT);
        const Outcome w = finish(winner);
        EXPECT_EQ(w.status, 0) << c.what << ": " << w.err;
        EXPECT_EQ(w.out.substr(w.out.size() - std::min(w.out.size(), copied.size())), copied) << c.what;
        std::set<std::string> names;
        std::error_code gone;
        for (fs::directory_iterator it(box.work() / dest, gone), end; !gone && it != end; it.increment(gone))
            names.insert(it->path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"96.in", "96.ans", "97.in", "97.ans", "98.in", "98.ans", "99.in",
                                                "99.ans", "100.in", "100.ans"}))
            << c.what;
    }
}

// Where the file system has no such locks, a run goes on as before. An
// instance for each way the lock is refused.
class FileSystemWithoutLocks : public testing::TestWithParam<const char*> {};

TEST_P(FileSystemWithoutLocks, WritesAsBefore)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    const std::string error = GetParam();
    const std::map<std::string, std::string> files = drawn(12345);
    Sandbox box;
    const Outcome r = run_in(box,
                             {"strace", "-f", "--seccomp-bpf", "-qq", "-o", "/dev/null", "-e", "trace=flock",
                              "-e", "inject=flock:error=" + error, GEN_AT_PATH, "12345"},
                             no_leak_check);
    EXPECT_EQ(r.status, 0) << error;
    EXPECT_EQ(r.out + r.err, "") << error;
    EXPECT_TRUE(contents(box.work()) == files) << error << ": not the run's ten files";
    const Outcome check = run_in(box,
                                 {"strace", "-f", "--seccomp-bpf", "-qq", "-o", "/dev/null", "-e",
                                  "trace=flock", "-e", "inject=flock:error=" + error, GEN_CHECK_PATH, "."},
                                 no_leak_check);
    EXPECT_EQ(check.status, 0) << error << ": " << check.err;
}

INSTANTIATE_TEST_SUITE_P(Lock, FileSystemWithoutLocks,
                         testing::Values("ENOLCK", "EOPNOTSUPP", "EINVAL", "EBADF"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// A writer that lets the lock go between a run's first try and its second:
// the run's exclusive lock refused once, then the shared and the exclusive
// one had, and the run goes on; refused the second time too, readers hold
// the folder.
TEST(Lock, WriterThatHasJustLetGoLeavesTheFolderToTheRun)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    const std::map<std::string, std::string> files = drawn(12345);
    struct Case {
        const char* when;  // the flock calls refused
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"1", 0, ""},
        {"1..3+2", 1, "gen-at: cannot write here: gen-check is reading this folder\n"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        const Outcome r =
            run_in(box,
                   {"strace", "-f", "--seccomp-bpf", "-qq", "-o", "/dev/null", "-e", "trace=flock", "-e",
                    std::string("inject=flock:error=EAGAIN:when=") + c.when, GEN_AT_PATH, "12345"},
                   no_leak_check);
        EXPECT_EQ(r.status, c.status) << c.when;
        EXPECT_EQ(r.out + r.err, c.message) << c.when;
        if (c.status == 0)
            EXPECT_TRUE(contents(box.work()) == files) << c.when << ": not the run's ten files";
        else
            EXPECT_TRUE(contents(box.work()).empty()) << c.when << ": files written";
    }
}

// Pairs of runs of two seconds started at the same moment in one folder:
// one refuses and the other writes its whole run, or, where one ended before
// the other began, the folder is the later run's. Never a folder of neither
// run with both reporting success. With each combination of the streams
// closed; with none closed, into empty folders and over a whole run, each
// an instance of its own, for a pair writes for seconds under the sanitizers.
struct Pairs {
    int closed;
    bool over_a_run;  // each folder holds a whole run of one of the two seconds
};

class PairsWithStreamsClosed : public testing::TestWithParam<Pairs> {};

TEST_P(PairsWithStreamsClosed, StartedTogetherLeaveOneWholeRun)
{
    const int closed = GetParam().closed;
    // A message to a closed stderr is lost; the status still tells.
    const std::string refusal = closed & kStderrClosed ? "" : kWriting;
    // 16 pairs, 8 at a time: without the lock every pair of the first eight
    // broke its folder. With a stream closed 4, where without the stand-ins
    // kept off the lock's descriptor nearly every pair breaks.
    const int kFolders = closed == kNoneClosed ? 8 : 4;
    const std::uint32_t seeds[2] = {1000, 1001};
    const std::map<std::string, std::string> runs[2] = {drawn(seeds[0]), drawn(seeds[1])};
    Sandbox box;
    int refused = 0, in_turn = 0;
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<std::pair<Started, Started>> pairs;
    for (int f = 0; f < kFolders; ++f) {
        const fs::path dir = box.root() / ("pair" + std::to_string(f));
        fs::create_directories(dir);
        if (GetParam().over_a_run)
            for (const auto& [name, text] : runs[f % 2])
                sandbox::write_file(dir / name, text);
        const std::string logs = (box.root() / ("log" + std::to_string(f))).string();
        pairs.emplace_back(start(dir, {GEN_AT_PATH, std::to_string(seeds[0])}, logs + "a", gate, closed),
                           start(dir, {GEN_AT_PATH, std::to_string(seeds[1])}, logs + "b", gate, closed));
    }
    close(gate[0]);
    close(gate[1]);  // all go
    for (int f = 0; f < kFolders; ++f) {
        const Outcome a = finish(pairs[f].first), b = finish(pairs[f].second);
        const std::string what = "folder " + std::to_string(f) + ": statuses " + std::to_string(a.status) +
                                 " and " + std::to_string(b.status) + ", " + a.err + b.err;
        const auto folder = contents(box.root() / ("pair" + std::to_string(f)));
        if (a.status + b.status == 1) {
            ++refused;
            const Outcome& loser = a.status == 1 ? a : b;
            EXPECT_EQ(loser.out + loser.err, refusal) << what;
            EXPECT_TRUE(folder == runs[a.status == 0 ? 0 : 1]) << what << ": not the whole run";
        } else {
            ++in_turn;
            EXPECT_TRUE(a.status == 0 && b.status == 0) << what;
            EXPECT_TRUE(folder == runs[0] || folder == runs[1]) << what << ": a broken folder";
        }
    }
    std::cout << kFolders << " pairs: " << refused << " with one refused, " << in_turn
              << " one after the other\n";
    // Started together, nearly every pair meets: no refusal at all means no
    // pair met the lock.
    EXPECT_GT(refused, 0);
}

const int kEachClosed[] = {kNoneClosed,
                           kStdinClosed,
                           kStdoutClosed,
                           kStderrClosed,
                           kStdinClosed | kStdoutClosed,
                           kStdinClosed | kStderrClosed,
                           kStdoutClosed | kStderrClosed,
                           kAllClosed};

INSTANTIATE_TEST_SUITE_P(Lock, LockWithStreamsClosed, testing::ValuesIn(kEachClosed),
                         [](const testing::TestParamInfo<int>& info) { return closed_name(info.param); });

std::vector<Pairs> each_pairs()
{
    std::vector<Pairs> all;
    for (const int closed : kEachClosed) {
        all.push_back({closed, false});
        if (closed == kNoneClosed)
            all.push_back({closed, true});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Lock, PairsWithStreamsClosed, testing::ValuesIn(each_pairs()),
                         [](const testing::TestParamInfo<Pairs>& info) {
                             return closed_name(info.param.closed) +
                                    (info.param.over_a_run ? "_OverARun" : "");
                         });

}  // namespace
