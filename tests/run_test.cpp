// Whole runs of the programs, each in a process of its own and a fresh
// temporary directory, read back and checked without the program's own code.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::set<std::string> kTenFiles = {".96.in",  ".96.out", ".97.in",  ".97.out", ".98.in",
                                         ".98.out", ".99.in",  ".99.out", ".100.in", ".100.out"};

// A fresh directory with `work` inside, where the program runs; what the
// program prints is caught beside it.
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
    ~Sandbox() { fs::remove_all(root_); }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    fs::path work() const { return root_ / "work"; }
    fs::path root() const { return root_; }

private:
    fs::path root_;
};

struct Outcome {
    int status = -1;  // exit status, or -1 if the process did not exit normally
    std::string out;
    std::string err;
};

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs argv in the sandbox's work directory; `in_child` runs first in the
// child, to set what the program inherits.
Outcome run_in(const Sandbox& box, std::vector<std::string> argv, void (*in_child)() = nullptr)
{
    const fs::path out = box.root() / "stdout";
    const fs::path err = box.root() / "stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(box.work().c_str()) != 0)
            _exit(126);
        // faketime preloads a library of its own, ahead of a sanitizer's runtime.
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        if (in_child)
            in_child();
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    Outcome result;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    result.out = read_file(out);
    result.err = read_file(err);
    return result;
}

std::set<std::string> names_in(const fs::path& dir)
{
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// Equal texts; else their sizes and the first line that differs, never the
// whole of a file that may be a megabyte long.
testing::AssertionResult same_text(const std::string& a, const std::string& b)
{
    if (a == b)
        return testing::AssertionSuccess();
    const std::size_t common = std::min(a.size(), b.size());
    const std::size_t at = std::mismatch(a.begin(), a.begin() + common, b.begin()).first - a.begin();
    std::size_t start = at;
    while (start > 0 && a[start - 1] != '\n')
        --start;
    const auto line = [start](const std::string& s) {
        return '"' + s.substr(start, std::min(s.find('\n', start), start + 60) - start) + '"';
    };
    return testing::AssertionFailure()
           << "sizes " << a.size() << " and " << b.size() << ", first difference in line "
           << std::count(a.begin(), a.begin() + start, '\n') + 1 << ": " << line(a) << " against " << line(b);
}

// Plain decimal: an optional minus sign, no leading zeros, no "-0".
bool parse_int(const std::string& s, int& value)
{
    const std::size_t digits = s[0] == '-' ? 1 : 0;
    if (s.size() == digits || s.size() > digits + 7)
        return false;
    if (!std::all_of(s.begin() + digits, s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    if (s[digits] == '0' && s.size() > digits + 1)
        return false;
    if (s == "-0")
        return false;
    value = std::stoi(s);
    return true;
}

// Numbers separated by single blanks.
bool parse_line(const std::string& line, std::vector<int>& values)
{
    values.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t blank = line.find(' ', start);
        int v = 0;
        if (!parse_int(line.substr(start, blank - start), v))
            return false;
        values.push_back(v);
        if (blank == std::string::npos)
            return true;
        start = blank + 1;
    }
}

bool in_range(int c) { return c >= -1000 && c <= 1000; }

// Checks an input file line by line and counts its points on each half-axis;
// `answer` gets the fullest.
testing::AssertionResult valid_input(const std::string& text, int& answer)
{
    if (text.empty() || text.back() != '\n')
        return testing::AssertionFailure() << "the last line has no line ending";
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);

    std::vector<int> v;
    if (!parse_line(lines[0], v) || v.size() != 3)
        return testing::AssertionFailure() << "bad header: " << lines[0];
    const int x0 = v[0], y0 = v[1], n = v[2];
    if (!in_range(x0) || !in_range(y0) || n < 99900 || n > 100000)
        return testing::AssertionFailure() << "header out of range: " << lines[0];
    if (lines.size() != static_cast<std::size_t>(n) + 1)
        return testing::AssertionFailure() << lines.size() << " lines for n = " << n;

    int up = 0, down = 0, left = 0, right = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (!parse_line(lines[i], v) || v.size() != 2)
            return testing::AssertionFailure() << "line " << i + 1 << ": " << lines[i];
        const int x = v[0], y = v[1];
        if (!in_range(x) || !in_range(y))
            return testing::AssertionFailure() << "line " << i + 1 << " out of range: " << lines[i];
        if (x == x0 && y == y0)
            return testing::AssertionFailure() << "line " << i + 1 << " is the centre";
        if (x == x0)
            (y > y0 ? up : down)++;
        else if (y == y0)
            (x > x0 ? right : left)++;
        else
            return testing::AssertionFailure() << "line " << i + 1 << " is off both axes: " << lines[i];
    }
    answer = std::max({up, down, left, right});
    return testing::AssertionSuccess();
}

// Every file of a successful run is well formed and every answer is right.
void expect_valid_run(const fs::path& dir)
{
    EXPECT_EQ(names_in(dir), kTenFiles);
    for (int t = 96; t <= 100; ++t) {
        const std::string name = "." + std::to_string(t);
        int answer = -1;
        EXPECT_TRUE(valid_input(read_file(dir / (name + ".in")), answer)) << name << ".in";
        EXPECT_TRUE(same_text(read_file(dir / (name + ".out")), std::to_string(answer))) << name << ".out";
    }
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

        const Outcome run = run_in(box, {GEN_SEEDED_PATH, seed});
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

bool have(const char* command)
{
    return std::system(("command -v " + std::string(command) + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(Run, SeedIsTheClockSecondCutToThirtyTwoBits)
{
    if (!have("faketime"))
        GTEST_SKIP() << "faketime is not installed";
    struct Case {
        const char* clock;
        const char* seed;
    };
    const Case cases[] = {
        {"@12345", "12345"},
        {"@4294979641", "12345"},  // 2^32 + 12345
        {"@-1", "4294967295"},
    };
    for (const Case& c : cases) {
        Sandbox clocked, seeded;
        const Outcome a = run_in(clocked, {"faketime", c.clock, GEN_PATH});
        const Outcome b = run_in(seeded, {GEN_SEEDED_PATH, c.seed});
        ASSERT_EQ(a.status, 0) << c.clock << ": " << a.err;
        ASSERT_EQ(b.status, 0) << c.seed << ": " << b.err;
        EXPECT_EQ(a.out + a.err, "") << c.clock;
        for (const std::string& name : kTenFiles)
            EXPECT_TRUE(same_text(read_file(clocked.work() / name), read_file(seeded.work() / name)))
                << c.clock << " " << name;
    }
}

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
         "gen: cannot create .96.in: Is a directory\n",
         {".96.in"}},
        {"answer file is a directory",
         [](const fs::path& w) { fs::create_directory(w / ".96.out"); },
         nullptr,
         "gen: cannot create .96.out: Is a directory\n",
         {".96.in", ".96.out"}},
        {"disk full on an input file",
         [](const fs::path& w) { fs::create_symlink("/dev/full", w / ".97.in"); },
         nullptr,
         "gen: cannot write .97.in: No space left on device\n",
         {".96.in", ".96.out", ".97.in"}},
        {"disk full on an answer file",
         [](const fs::path& w) { fs::create_symlink("/dev/full", w / ".98.out"); },
         nullptr,
         "gen: cannot write .98.out: No space left on device\n",
         {".96.in", ".96.out", ".97.in", ".97.out", ".98.in", ".98.out"}},
        {"file size limit",
         none,
         [] {
             const rlimit limit{300 * 1024, 300 * 1024};
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         "gen: cannot write .96.in: File too large\n",
         {".96.in"}},
    };
    for (const Case& c : cases) {
        Sandbox box;
        c.prepare(box.work());
        const Outcome run = run_in(box, {GEN_SEEDED_PATH, "12345"}, c.in_child);
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_EQ(run.err, c.message) << c.what;
        EXPECT_EQ(names_in(box.work()), c.left) << c.what;
    }
}

TEST(Run, ReaderLeavingAPipeStopsTheRunWithOneLine)
{
    Sandbox box;
    const fs::path fifo = box.work() / ".98.in";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::thread reader([&fifo] {
        const int fd = open(fifo.c_str(), O_RDONLY);
        char some[16];
        if (fd >= 0 && read(fd, some, sizeof some) >= 0)
            close(fd);
    });
    const Outcome run = run_in(box, {GEN_SEEDED_PATH, "12345"});
    // Should the run never have opened the pipe, the reader still waits.
    const int unblock = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (unblock >= 0)
        close(unblock);
    reader.join();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "gen: cannot write .98.in: Broken pipe\n");
    EXPECT_EQ(names_in(box.work()),
              (std::set<std::string>{".96.in", ".96.out", ".97.in", ".97.out", ".98.in"}));
}

// How many close calls a run makes up to the one that closes `name`, read
// off a trace of a run like it.
int close_calls_through(const std::string& trace, const std::string& name)
{
    std::istringstream in(trace);
    int closes = 0;
    bool opened = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find("openat(") != std::string::npos && line.find('"' + name + '"') != std::string::npos)
            opened = true;
        if (line.find("close(") == std::string::npos)
            continue;
        ++closes;
        if (opened && line.find("close(1)") != std::string::npos)
            return closes;
    }
    return -1;
}

// A sanitizer's leak check cannot run under a tracer.
void no_leak_check() { setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", 1); }

TEST(Run, CloseFailureIsReported)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    Sandbox traced;
    const Outcome trace = run_in(traced,
                                 {"strace", "-f", "--seccomp-bpf", "-qq", "-o", "../trace", "-e",
                                  "trace=openat,close", GEN_SEEDED_PATH, "12345"},
                                 no_leak_check);
    ASSERT_EQ(trace.status, 0) << trace.err;
    const int n = close_calls_through(read_file(traced.root() / "trace"), ".96.out");
    ASSERT_GT(n, 0) << "no close of .96.out in the trace";

    Sandbox box;
    const Outcome run =
        run_in(box,
               {"strace", "-f", "--seccomp-bpf", "-qq", "-o", "/dev/null", "-e", "trace=close", "-e",
                "inject=close:error=EIO:when=" + std::to_string(n), GEN_SEEDED_PATH, "12345"},
               no_leak_check);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "gen: cannot close .96.out: Input/output error\n");
    EXPECT_EQ(names_in(box.work()), (std::set<std::string>{".96.in", ".96.out"}));
}

}  // namespace
