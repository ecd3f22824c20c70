// Whole runs of the programs, each in a process of its own and a fresh
// temporary directory, read back and checked with gen-check's validator,
// which shares no code with the program's drawing and counting.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "direction_counter.h"
#include "generator.h"
#include "rng.h"
#include "runs.h"
#include "sandbox.h"
#include "strace.h"
#include "validate.h"

namespace fs = std::filesystem;
using runs::have;
using runs::no_leak_check;
using sandbox::Outcome;
using sandbox::read_file;
using sandbox::run_in;
using sandbox::same_text;
using sandbox::Sandbox;

namespace {

const std::set<std::string> kTenFiles = {".96.in",  ".96.out", ".97.in",  ".97.out", ".98.in",
                                         ".98.out", ".99.in",  ".99.out", ".100.in", ".100.out"};

std::set<std::string> names_in(const fs::path& dir)
{
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// Every file of a successful run is well formed and every answer is right.
void expect_valid_run(const fs::path& dir)
{
    EXPECT_EQ(names_in(dir), kTenFiles);
    for (std::size_t t = 0; t < 5; ++t)
        EXPECT_EQ(check::check_case(dir, t).problem, "") << t;
}

std::string sha256_prefix(const fs::path& file)
{
    const std::string command = "sha256sum '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    char hex[17] = {};
    const std::size_t got = std::fread(hex, 1, 16, pipe);
    pclose(pipe);
    return std::string(hex, got);
}

std::string line_at(const std::string& text, std::size_t index)
{
    std::istringstream in(text);
    std::string line;
    for (std::size_t i = 0; i <= index; ++i)
        std::getline(in, line);
    return line;
}

std::string last_line(const std::string& text)
{
    const std::size_t start = text.rfind('\n', text.size() - 2) + 1;  // past the final line feed
    return text.substr(start, text.size() - 1 - start);
}

// A run's files as gen's library draws them in memory, past its output code,
// to hold what a run left on disk against; index 0 is test 96.
struct DrawnCase {
    std::string input;
    std::string answer;
};

std::vector<DrawnCase> drawn_run(std::uint32_t seed)
{
    gen::Rng rng(seed);
    gen::DirectionCounter counter;
    std::vector<DrawnCase> drawn;
    for (int t = 96; t <= 100; ++t) {
        gen::StringSink input;
        const int best = gen::write_input(input, rng, counter);
        drawn.push_back({std::move(input.text), std::to_string(best)});
    }
    return drawn;
}

// The check the tests hold runs to: a file it cannot open is the test
// case's fault, named, and never a verdict on what was not read.
TEST(CaseCheck, FileThatCannotBeOpenedIsItsProblem)
{
    Sandbox box;
    const Outcome run = run_in(box, {GEN_AT_PATH, "12345"});
    ASSERT_EQ(run.status, 0) << run.err;
    fs::remove(box.work() / ".96.in");
    EXPECT_EQ(check::check_case(box.work(), 0).problem, ".96.in is missing");
    fs::remove(box.work() / ".97.out");
    EXPECT_EQ(check::check_case(box.work(), 1).problem, ".97.out is missing");
    fs::create_directory(box.work() / ".97.out");
    EXPECT_EQ(check::check_case(box.work(), 1).problem, ".97.out is a directory, not a regular file");
    EXPECT_EQ(check::check_case(box.work(), 2).problem, "");
}

TEST(Run, KnownSeedsGiveTheKnownFiles)
{
    struct Golden {
        const char* seed;
        int test;
        const char* header;
        const char* second;
        const char* last;
        const char* answer;
        const char* sha256;
    };
    const Golden golden[] = {
        {"12345", 96, "43 -936 99971", "-394 -936", "43 305", "48239", "c9fc7511ca70e8e9"},
        {"12345", 97, "-519 -483 99930", "-519 -743", "674 -483", "38238", "892d3acd010077ed"},
        {"12345", 98, "-895 -41 99984", "-895 280", "-895 140", "47416", "fe1e86ef9b030c21"},
        {"12345", 99, "1 621 99962", "1 -855", "972 621", "40106", "d0388d9c1fa24e3d"},
        {"12345", 100, "-580 635 99932", "-580 195", "-580 732", "40608", "479e39b9c99be738"},
        // Test 96's centre (-754, -756) is one where a point on it must be drawn anew.
        {"1766000688", 96, "-754 -756 99943", "-754 311", "911 -756", "44022", "f143cdf123acfd8d"},
        {"1766000688", 97, "-566 -279 99955", "329 -279", "-566 -989", "39173", "8762ab363d39ed90"},
        {"1766000688", 98, "557 573 99945", "806 573", "-427 573", "38726", "617720d102257068"},
        {"1766000688", 99, "-316 14 99918", "-316 579", "-316 708", "33009", "ffe2768faa931116"},
        {"1766000688", 100, "-874 373 99981", "-156 373", "-874 485", "46874", "77590ca84e4d11f2"},
    };
    for (const char* seed : {"12345", "1766000688"}) {
        Sandbox box;
        // Files left from an earlier run are replaced whole.
        std::ofstream(box.work() / ".96.out") << "a stale answer longer than any new one\n";
        std::ofstream(box.work() / ".100.in") << "stale\n";

        const Outcome run = run_in(box, {GEN_AT_PATH, seed});
        ASSERT_EQ(run.status, 0) << "seed " << seed << ": " << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        expect_valid_run(box.work());

        for (const Golden& g : golden) {
            if (std::string(g.seed) != seed)
                continue;
            const std::string name = "." + std::to_string(g.test);
            const std::string input = read_file(box.work() / (name + ".in"));
            ASSERT_FALSE(input.empty()) << seed << " " << name;
            EXPECT_EQ(line_at(input, 0), g.header) << seed << " " << name;
            EXPECT_EQ(line_at(input, 1), g.second) << seed << " " << name;
            EXPECT_EQ(last_line(input), g.last) << seed << " " << name;
            EXPECT_EQ(read_file(box.work() / (name + ".out")), g.answer) << seed << " " << name;
            EXPECT_EQ(sha256_prefix(box.work() / (name + ".in")), g.sha256) << seed << " " << name;
        }
    }
}

TEST(Run, ClockSeededRunWritesTenValidFilesSilently)
{
    Sandbox box;
    const Outcome run = run_in(box, {GEN_PATH, "arguments", "are", "ignored"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    expect_valid_run(box.work());
}

// The umask `mask` a child runs under.
sandbox::InChild with_umask(mode_t mask)
{
    return [mask] { umask(mask); };
}

// A file's permission bits in octal, as ls -l's reader thinks of them.
std::string mode_of(const fs::path& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return "none";
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return text;
}

// Files readable and writable as the umask lets them be, as the shell's own
// files are; folders the copy makes searchable as well. A umask an instance.
class Modes : public ::testing::TestWithParam<mode_t> {};

TEST_P(Modes, OfWhatEachProgramMakesAreAsTheUmaskGives)
{
    const mode_t mask = GetParam();
    Sandbox box;
    char file[8], folder[8];
    std::snprintf(file, sizeof file, "%04o", 0666u & ~static_cast<unsigned>(mask));
    std::snprintf(folder, sizeof folder, "%04o", 0777u & ~static_cast<unsigned>(mask));
    const std::string what = "umask 0" + std::to_string(mask / 64) + std::to_string(mask / 8 % 8) +
                             std::to_string(mask % 8);
    const fs::path by_gen = box.root() / "gen";
    const fs::path by_gen_at = box.root() / "gen-at";
    fs::create_directory(by_gen);
    fs::create_directory(by_gen_at);
    // gen under one of them, other than the usual: it makes its files as gen-at does.
    const bool gen_too = mask == 077;
    if (gen_too) {
        ASSERT_EQ(run_in(box, by_gen, {GEN_PATH}, with_umask(mask)).status, 0) << what;
    }
    ASSERT_EQ(run_in(box, by_gen_at, {GEN_AT_PATH, "12345"}, with_umask(mask)).status, 0) << what;
    for (const std::string& name : kTenFiles) {
        if (gen_too) {
            EXPECT_EQ(mode_of(by_gen / name), file) << what << ", gen's " << name;
        }
        EXPECT_EQ(mode_of(by_gen_at / name), file) << what << ", gen-at's " << name;
    }
    // The copy, into folders it makes and into one that stands already.
    const fs::path made = box.root() / "made" / "deeper";
    const fs::path standing = box.root() / "standing";
    fs::create_directory(standing);
    fs::permissions(standing, fs::perms(0750));
    for (const fs::path& dest : {made, standing}) {
        if (dest == standing && mask != 077)
            continue;
        const Outcome copied = run_in(box, {GEN_CHECK_PATH, "--copy-to", dest.string(), by_gen_at.string()},
                                      with_umask(mask));
        ASSERT_EQ(copied.status, 0) << what << ", " << dest << ": " << copied.err;
        for (int t = 96; t <= 100; ++t)
            for (const char* kind : {".in", ".ans"}) {
                const std::string name = std::to_string(t) + kind;
                EXPECT_EQ(mode_of(dest / name), file) << what << ", the copy's " << name << " in " << dest;
            }
    }
    EXPECT_EQ(mode_of(made), folder) << what;
    EXPECT_EQ(mode_of(made.parent_path()), folder) << what;
    if (mask == 077) {
        EXPECT_EQ(mode_of(standing), "0750") << what << ": a folder the copy did not make keeps its mode";
    }
}

INSTANTIATE_TEST_SUITE_P(Umask, Modes, ::testing::Values(022, 077, 002, 0),
                         [](const ::testing::TestParamInfo<mode_t>& info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "Umask0%03o", static_cast<unsigned>(info.param));
                             return std::string(name);
                         });

TEST(Run, ClockSeededRunReportsAFailure)
{
    Sandbox box;
    fs::create_directory(box.work() / ".96.in");
    const Outcome run = run_in(box, {GEN_PATH});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "gen: cannot create .96.in: Is a directory\n");
}

struct ClockCase {
    const char* clock;
    const char* seed;
};

// A clock a test, so that each stays well inside its time limit on a small
// machine under the sanitizers.
class SeedOfTheClock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(SeedOfTheClock, IsTheClockSecondCutToThirtyTwoBits)
{
    if (!have("faketime"))
        GTEST_SKIP() << "faketime is not installed";
    const ClockCase& c = GetParam();
    Sandbox clocked, seeded;
    // faketime preloads its clock, which gen takes: the C library is shared.
    const Outcome a = run_in(clocked, {"env", "TZ=UTC0", "faketime", "-f", c.clock, GEN_PATH});
    const Outcome b = run_in(seeded, {GEN_AT_PATH, c.seed});
    ASSERT_EQ(a.status, 0) << c.clock << ": " << a.err;
    ASSERT_EQ(b.status, 0) << c.seed << ": " << b.err;
    EXPECT_EQ(a.out + a.err, "") << c.clock;
    for (const std::string& name : kTenFiles)
        EXPECT_TRUE(same_text(read_file(clocked.work() / name), read_file(seeded.work() / name)))
            << c.clock << " " << name;
}

// A clock that stands still, in UTC: faketime's "@" clock runs on from its
// start, and a loaded machine has seen it pass into the next second before
// gen read it.
INSTANTIATE_TEST_SUITE_P(Run, SeedOfTheClock,
                         ::testing::Values(ClockCase{"1970-01-01 03:25:45", "12345"},
                                           ClockCase{"2106-02-07 09:54:01", "12345"},        // 2^32 + 12345
                                           ClockCase{"1969-12-31 23:59:59", "4294967295"}),  // -1
                         [](const ::testing::TestParamInfo<ClockCase>& info) {
                             return std::string("Seed") + info.param.seed + "At" + std::to_string(info.index);
                         });

TEST(Run, FailureStopsWithOneLineNamingTheFile)
{
    struct Case {
        const char* what;
        void (*prepare)(const fs::path& work);
        void (*in_child)();
        const char* message;
        std::set<std::string> left;  // what the working directory holds afterwards
    };
    const auto none = [](const fs::path&) {};
    const Case cases[] = {
        {"input file is a directory",
         [](const fs::path& w) { fs::create_directory(w / ".96.in"); },
         nullptr,
         "gen-at: cannot create .96.in: Is a directory\n",
         {".96.in"}},
        {"answer file is a directory",
         [](const fs::path& w) { fs::create_directory(w / ".96.out"); },
         nullptr,
         "gen-at: cannot create .96.out: Is a directory\n",
         {".96.in", ".96.out"}},
        {"disk full on an input file",
         [](const fs::path& w) { fs::create_symlink("/dev/full", w / ".97.in"); },
         nullptr,
         "gen-at: cannot write .97.in: No space left on device\n",
         {".96.in", ".96.out", ".97.in"}},
        {"disk full on an answer file",
         [](const fs::path& w) { fs::create_symlink("/dev/full", w / ".98.out"); },
         nullptr,
         "gen-at: cannot write .98.out: No space left on device\n",
         {".96.in", ".96.out", ".97.in", ".97.out", ".98.in", ".98.out"}},
        {"file size limit",
         none,
         [] {
             const rlimit limit{300 * 1024, 300 * 1024};
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         "gen-at: cannot write .96.in: File too large\n",
         {".96.in"}},
    };
    for (const Case& c : cases) {
        Sandbox box;
        c.prepare(box.work());
        const Outcome run = run_in(box, {GEN_AT_PATH, "12345"}, c.in_child);
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_EQ(run.err, c.message) << c.what;
        EXPECT_EQ(names_in(box.work()), c.left) << c.what;
    }
}

// SIGPIPE as a shell leaves it: the program must set it aside itself. gen-at
// does so for its help as well, so only gen, seeded by the clock, shows
// that the run does.
void default_sigpipe()
{
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &pipe_signal, nullptr);
}

TEST(Run, ReaderLeavingAPipeStopsTheRunWithOneLine)
{
    struct Case {
        std::vector<std::string> argv;
        const char* fifo;
        std::set<std::string> left;
    };
    const Case cases[] = {
        {{GEN_AT_PATH, "12345"}, ".98.in", {".96.in", ".96.out", ".97.in", ".97.out", ".98.in"}},
        {{GEN_PATH}, ".96.in", {".96.in"}},
    };
    for (const Case& c : cases) {
        Sandbox box;
        const fs::path fifo = box.work() / c.fifo;
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        // Takes some 100 bytes, then goes.
        std::thread reader([&fifo] {
            const int fd = open(fifo.c_str(), O_RDONLY);
            if (fd < 0)
                return;
            char some[100];
            for (std::size_t taken = 0; taken < sizeof some;) {
                const ssize_t got = read(fd, some + taken, sizeof some - taken);
                if (got <= 0)
                    break;
                taken += static_cast<std::size_t>(got);
            }
            close(fd);
        });
        const Outcome run = run_in(box, c.argv, default_sigpipe);
        // Should the run never have opened the pipe, the reader still waits.
        const int unblock = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (unblock >= 0)
            close(unblock);
        reader.join();
        EXPECT_EQ(run.status, 1) << c.argv[0] << " (-1: ended by a signal)";
        EXPECT_EQ(run.out, "") << c.argv[0];
        // Each program's lines begin with its own name.
        const std::string program = fs::path(c.argv[0]).filename().string();
        EXPECT_EQ(run.err, program + ": cannot write " + c.fifo + ": Broken pipe\n") << c.argv[0];
        EXPECT_EQ(names_in(box.work()), c.left) << c.argv[0];
    }
}

// How many close calls a run makes up to the one that closes `name`, read
// off a trace of a run like it.
int close_calls_through(const fs::path& trace, const std::string& name)
{
    int closes = 0;
    bool opened = false;
    for (const strace::Call& call : strace::calls_in(trace)) {
        if (strace::begins(call, "openat") && call.text.find('"' + name + '"') != std::string::npos)
            opened = true;
        if (!strace::begins(call, "close"))
            continue;
        ++closes;
        if (opened && call.text.rfind("close(1)", 0) == 0)
            return closes;
    }
    return -1;
}

TEST(Run, CloseFailureIsReported)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    Sandbox traced;
    const Outcome trace = run_in(traced,
                                 {"strace", "-f", "--seccomp-bpf", "-qq", "-o", "../trace", "-e",
                                  "trace=openat,close", GEN_AT_PATH, "12345"},
                                 no_leak_check);
    ASSERT_EQ(trace.status, 0) << trace.err;

    struct Case {
        const char* file;
        const char* message;
        std::set<std::string> left;
    };
    const Case cases[] = {
        {".96.out", "gen-at: cannot close .96.out: Input/output error\n", {".96.in", ".96.out"}},
        {".97.in", "gen-at: cannot close .97.in: Input/output error\n", {".96.in", ".96.out", ".97.in"}},
    };
    for (const Case& c : cases) {
        const int n = close_calls_through(traced.root() / "trace", c.file);
        ASSERT_GT(n, 0) << "no close of " << c.file << " in the trace";

        Sandbox box;
        const Outcome run =
            run_in(box,
                   {"strace", "-f", "--seccomp-bpf", "-qq", "-o", "/dev/null", "-e", "trace=close", "-e",
                    "inject=close:error=EIO:when=" + std::to_string(n), GEN_AT_PATH, "12345"},
                   no_leak_check);
        EXPECT_EQ(run.status, 1) << c.file;
        EXPECT_EQ(run.out, "") << c.file;
        EXPECT_EQ(run.err, c.message) << c.file;
        EXPECT_EQ(names_in(box.work()), c.left) << c.file;
        EXPECT_EQ(check::check_input(box.work() / ".96.in", ".96.in").problem, "") << c.file;
    }
}

// A file-size limit of `bytes` a run starts with, its standard error the
// pipe `err` writes to, as the limit would cut the sandbox's file too.
sandbox::InChild limit_file_size(rlim_t bytes, const int (&err)[2])
{
    return [limit = runs::file_size(bytes), from = err[0], to = err[1]] {
        dup2(to, 2);
        close(from);
        close(to);
        limit();
    };
}

// All that a pipe holds once every writer is gone.
std::string drain(int fd)
{
    std::string text;
    char piece[4096];
    for (ssize_t got; (got = read(fd, piece, sizeof piece)) > 0;)
        text.append(piece, static_cast<std::size_t>(got));
    return text;
}

TEST(Run, FileSizeLimitCutsTheFileExactlyThere)
{
    const std::vector<DrawnCase> drawn = drawn_run(12345);
    const std::string& input = drawn[0].input;
    const std::string& answer = drawn[0].answer;
    std::size_t boundary = 0;  // just past the line feed of point line 1000
    for (int line = 0; line <= 1000; ++line)
        boundary = input.find('\n', boundary) + 1;
    ASSERT_GT(input.find('\n', boundary), boundary + 3) << "the line after it has room for a cut";
    for (const DrawnCase& d : drawn)
        ASSERT_EQ(d.answer.size(), 5u) << "every answer has five digits";

    struct Case {
        const char* what;
        // Every input file a link to /dev/null, which no limit touches, so
        // that the limit falls on an answer file.
        bool inputs_to_null;
        std::size_t limit;
        const char* message;  // empty when the run succeeds
        const char* cut;      // the file that must hold the bytes up to the limit
        const std::string* whole;
    };
    const Case cases[] = {
        {"three bytes into a line", false, boundary + 3, "gen-at: cannot write .96.in: File too large\n",
         ".96.in", &input},
        {"at a line boundary", false, boundary, "gen-at: cannot write .96.in: File too large\n", ".96.in",
         &input},
        {"inside an answer", true, 3, "gen-at: cannot write .96.out: File too large\n", ".96.out", &answer},
        {"at the end of every answer", true, 5, "", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        Sandbox box;
        std::set<std::string> expected_names;
        if (c.inputs_to_null)
            for (int t = 96; t <= 100; ++t) {
                const std::string name = "." + std::to_string(t) + ".in";
                fs::create_symlink("/dev/null", box.work() / name);
                expected_names.insert(name);
            }
        int stderr_pipe[2];
        ASSERT_EQ(pipe2(stderr_pipe, O_CLOEXEC), 0);
        const Outcome run = run_in(box, {GEN_AT_PATH, "12345"}, limit_file_size(c.limit, stderr_pipe));
        close(stderr_pipe[1]);
        const std::string err = drain(stderr_pipe[0]);
        close(stderr_pipe[0]);
        EXPECT_EQ(run.status, c.cut ? 1 : 0) << c.what;
        EXPECT_EQ(run.out + run.err, "") << c.what;
        EXPECT_EQ(err, c.message) << c.what;
        if (!c.cut) {
            EXPECT_EQ(names_in(box.work()), kTenFiles) << c.what;
            for (int t = 96; t <= 100; ++t)
                EXPECT_EQ(read_file(box.work() / ("." + std::to_string(t) + ".out")), drawn[t - 96].answer)
                    << c.what << ", test " << t;
            continue;
        }
        expected_names.insert(c.cut);
        EXPECT_EQ(names_in(box.work()), expected_names) << c.what;
        EXPECT_TRUE(same_text(read_file(box.work() / c.cut), c.whole->substr(0, c.limit))) << c.what;
    }
}

// What tests/write_shim.cpp counted into ../tally.
struct Tally {
    long interrupted = 0;
    long cut = 0;
    long refused = 0;
    long calls = 0;    // writes to standard output
    long unended = 0;  // of them, not ending in a line feed
    long several = 0;  // holding more than one line feed
};

Tally tally_of(const Sandbox& box)
{
    Tally t;
    std::istringstream(read_file(box.root() / "tally")) >> t.interrupted >> t.cut >> t.refused >> t.calls >>
        t.unended >> t.several;
    return t;
}

TEST(Run, EveryLineIsOneWriteOfItsOwn)
{
    // Each line reaches the system as soon as it is complete, whole: no
    // lines gathered into one write, none split over two.
    Sandbox box;
    const Outcome run = run_in(box, {GEN_AT_PATH, "12345"}, runs::write_shim("count"));
    ASSERT_EQ(run.status, 0) << run.err;
    long lines = 0;
    for (const DrawnCase& c : drawn_run(12345))
        lines += static_cast<long>(std::count(c.input.begin(), c.input.end(), '\n'));
    const Tally tally = tally_of(box);
    EXPECT_EQ(tally.calls, lines + 5) << "a write a line and one an answer";
    EXPECT_EQ(tally.unended, 5) << "only the answers end without a line feed";
    EXPECT_EQ(tally.several, 0);
    EXPECT_EQ(tally.interrupted + tally.cut + tally.refused, 0);
}

TEST(Run, InterruptedAndShortWritesAreFinished)
{
    Sandbox box;
    const Outcome run = run_in(box, {GEN_AT_PATH, "12345"}, runs::write_shim("bumpy"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const Tally tally = tally_of(box);
    EXPECT_GT(tally.interrupted, 0) << "no write was interrupted: is the shim in place?";
    EXPECT_GT(tally.cut, 0) << "no write was cut: is the shim in place?";

    const std::vector<DrawnCase> drawn = drawn_run(12345);
    EXPECT_EQ(names_in(box.work()), kTenFiles);
    for (int t = 96; t <= 100; ++t) {
        const std::string stem = "." + std::to_string(t);
        EXPECT_TRUE(same_text(read_file(box.work() / (stem + ".in")), drawn[t - 96].input)) << stem << ".in";
        EXPECT_EQ(read_file(box.work() / (stem + ".out")), drawn[t - 96].answer) << stem << ".out";
    }
}

TEST(Run, LoadsOfTheSharedLibrariesTheCLibraryAlone)
{
    // The C library shared, so that a library preloaded into a run (the
    // shim, faketime) takes its calls; the C++ runtime linked in, as loading
    // and binding it was half of a run's start-up.
#ifndef GEN_CXX_RUNTIME_LINKED_IN
    GTEST_SKIP() << "built with the C++ runtime shared: under a sanitizer, or the linker cannot link it in";
#else
    for (const char* program : {GEN_PATH, GEN_AT_PATH, GEN_CHECK_PATH}) {
        Sandbox box;
        // The loader lists what it loads and ends before the program runs.
        const Outcome run =
            run_in(box, {program, "12345"}, [] { setenv("LD_TRACE_LOADED_OBJECTS", "1", 1); });
        EXPECT_EQ(run.status, 0) << program;
        EXPECT_NE(run.out.find("libc.so"), std::string::npos) << program << " loads:\n" << run.out;
        EXPECT_EQ(run.out.find("libstdc++"), std::string::npos) << program << " loads:\n" << run.out;
        EXPECT_EQ(run.out.find("libgcc_s"), std::string::npos) << program << " loads:\n" << run.out;
        EXPECT_TRUE(fs::is_empty(box.work())) << program << " ran instead of listing what it loads";
    }
#endif
}

TEST(Run, WriteRefusedOnceEndsTheRunThere)
{
    // A disk full for a moment: the writes after the refused one would go
    // through, so only stopping there keeps the file a clean prefix.
    const std::string input = drawn_run(12345)[0].input;
    const int last = std::stoi(input.substr(input.rfind(' ', input.find('\n')))) + 1;

    struct Case {
        const char* what;
        int line;   // counted from 1: interrupted once, then refused
        int error;  // 0: the retry returns 0, taking nothing, with EINTR still in errno
        const char* message;
    };
    const char* const full = "gen-at: cannot write .96.in: No space left on device\n";
    // The points are made 64 at a time ahead of their writes: lines 2 to 65,
    // 66 to 129, and so on.
    const Case cases[] = {
        {"the header refused", 1, ENOSPC, full},
        {"the first point line refused", 2, ENOSPC, full},
        {"the last line of the first 64 points refused", 65, ENOSPC, full},
        {"the first line of the next 64 refused", 66, ENOSPC, full},
        {"a point line refused", 1001, ENOSPC, full},
        {"the last point line refused", last, ENOSPC, full},
        {"a write that takes nothing", 1001, 0, "gen-at: cannot write .96.in: write failed\n"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        const Outcome run =
            run_in(box, {GEN_AT_PATH, "12345"},
                   runs::write_shim("refuse " + std::to_string(c.line) + " " + std::to_string(c.error)));
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_EQ(run.err, c.message) << c.what;
        const Tally tally = tally_of(box);
        EXPECT_EQ(tally.interrupted, 1) << c.what << ": is the shim in place?";
        EXPECT_EQ(tally.refused, 1) << c.what << ": is the shim in place?";
        EXPECT_EQ(names_in(box.work()), std::set<std::string>{".96.in"}) << c.what;
        EXPECT_TRUE(same_text(read_file(box.work() / ".96.in"),
                              input.substr(0, sandbox::first_lines_size(input, c.line - 1))))
            << c.what;
    }
}

}  // namespace
