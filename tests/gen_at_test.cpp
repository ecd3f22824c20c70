// gen-at's command line: any second a 64-bit time holds, cut to 32 bits as
// gen cuts the clock, and one line and the usage for anything else; and one
// test case of a second, as a package's generators file calls for it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "runs.h"
#include "sandbox.h"
#include "strace.h"

namespace fs = std::filesystem;
using runs::kTen;
using runs::mtime_of;
using sandbox::Outcome;
using sandbox::read_file;
using sandbox::run_in;
using sandbox::Sandbox;

namespace {

// Seconds, each with the one it is cut to and one more second whose files
// differ; each case a test of its own, with its own time limit.
struct Cut {
    // Becomes the last part of the test's name, so it holds only letters, digits and underscores,
    // as GoogleTest requires.
    const char* what;
    const char* second;
    // The second modulo 2^32, from 0 to 4294967295: 4294979641 - 4294967296 = 12345.
    const char* seed;
    // One away from second or from seed, so even the nearest run must differ.
    const char* other;
};

class GenAtCut : public testing::TestWithParam<Cut> {};

TEST_P(GenAtCut, WritesTheFilesOfTheSecondCutToThirtyTwoBits)
{
    const Cut c = GetParam();
    // A folder for each run, since all three write files of the same names.
    Sandbox at, same, other;
    const Outcome a = run_in(at, {GEN_AT_PATH, c.second});
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.out + a.err, "");
    ASSERT_EQ(run_in(same, {GEN_AT_PATH, c.seed}).status, 0);
    for (const char* name : kTen)
        EXPECT_TRUE(sandbox::same_text(read_file(at.work() / name), read_file(same.work() / name))) << name;
    ASSERT_EQ(run_in(other, {GEN_AT_PATH, c.other}).status, 0);
    // Without this, a program that wrote the same files for any second would pass the loop above.
    // One file that differs is enough to tell two runs apart.
    EXPECT_NE(read_file(other.work() / ".96.in"), read_file(at.work() / ".96.in"));
}

// A negative second wraps upward: -4294954951 + 4294967296 = 12345, and -1 becomes 4294967295. The
// largest, 2^63 - 1, has its low 32 bits all set and so cuts to 4294967295 too; the smallest,
// -2^63, has them all clear and cuts to 0.
INSTANTIATE_TEST_SUITE_P(Seconds, GenAtCut,
                         testing::Values(Cut{"two_to_the_32_later", "4294979641", "12345", "12346"},
                                         Cut{"two_to_the_32_earlier", "-4294954951", "12345", "-4294954952"},
                                         Cut{"minus_one", "-1", "4294967295", "-2"},
                                         Cut{"largest", "9223372036854775807", "4294967295", "9223372036854775806"},
                                         Cut{"smallest", "-9223372036854775808", "0", "-9223372036854775807"}),
                         [](const testing::TestParamInfo<Cut>& info) { return std::string(info.param.what); });

// The seconds 2^31 apart write the same files; gen-at dates them SECOND, as
// gen started then leaves them, so that gen-check names SECOND of them all.
struct Dated {
    const char* name;
    long long second;
};

class GenAtDates : public testing::TestWithParam<Dated> {};

TEST_P(GenAtDates, TheFilesAndGenCheckNamesTheSecondGiven)
{
    const long long second = GetParam().second;
    // One text serves as the argument and as what gen-check must print back, so the sign and every
    // digit have to survive the trip through the files' times.
    const std::string s = std::to_string(second);
    Sandbox box;
    const Outcome a = run_in(box, {GEN_AT_PATH, s});
    ASSERT_EQ(a.status, 0) << a.err;
    // A file system holds only some times (ext4: 1901 to 2446) and keeps the
    // nearest it can of others.
    const fs::path probe = box.root() / "probe";
    sandbox::write_file(probe, "");
    // The time is read back because setting it may succeed while another one is stored. The skip
    // comes after gen-at's own status is checked, so every second here is at least accepted as an
    // argument, whatever the file system holds.
    if (!runs::set_mtime(probe, second) || mtime_of(probe) != second)
        GTEST_SKIP() << "the file system here holds no time " << s;
    for (const char* name : kTen)
        EXPECT_EQ(mtime_of(box.work() / name), second) << name;
    const Outcome c = run_in(box, {GEN_CHECK_PATH});
    EXPECT_EQ(c.status, 0) << c.err;
    // Only the text around the date is compared: head ends at the opening bracket and tail starts
    // at " UTC)", so the date between them is free.
    const std::string head = "second " + s + " (";
    const std::string tail =
        " UTC) writes all ten files; to write them again: " + std::string(GEN_AT_PATH) + " " + s + "\n";
    // The newline in the search makes the summary begin a line, after the lines on the tests; at +
    // 1 below steps over it.
    const std::size_t at = c.out.find("\nsecond ");
    ASSERT_NE(at, std::string::npos) << c.out;
    const std::string summary = c.out.substr(at + 1);
    EXPECT_EQ(summary.rfind(head, 0), 0u) << summary;
    // Head and tail must both fit without sharing characters, or a short summary might match each
    // of them by overlap.
    EXPECT_GE(summary.size(), head.size() + tail.size()) << summary;
    // The expectations above don't stop the test, so the summary may be shorter than tail here.
    // Taking the smaller size makes the start 0 then, where a plain subtraction would wrap round
    // and substr would throw.
    EXPECT_EQ(summary.substr(summary.size() - std::min(summary.size(), tail.size())), tail) << summary;
}

// The values sit on both sides of the 31-bit, 32-bit and 64-bit limits. The smallest is written as
// a subtraction because 9223372036854775808 on its own doesn't fit a long long.
INSTANTIATE_TEST_SUITE_P(
    Seconds, GenAtDates,
    testing::Values(Dated{"FirstOf64Bits", -9223372036854775807LL - 1},
                    Dated{"Minus2To32Plus12345", -4294954951LL}, Dated{"Minus2To31", -2147483648LL},
                    Dated{"MinusOne", -1}, Dated{"Zero", 0}, Dated{"Of31Bits", 12345},
                    Dated{"LastOf31Bits", 2147483647LL}, Dated{"TwoTo31", 2147483648LL},
                    Dated{"LastOf32Bits", 4294967295LL}, Dated{"TwoTo32", 4294967296LL},
                    Dated{"LastOfExt4", 15032385535LL}, Dated{"Year9999", 253402300799LL},
                    Dated{"LastOf64Bits", 9223372036854775807LL}),
    [](const testing::TestParamInfo<Dated>& info) { return std::string(info.param.name); });

TEST(GenAt, GensFilesKeepTheTimeTheyAreWrittenAt)
{
    const auto now = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    Sandbox box;
    // Read before and after the run, the clock gives the span in which gen must have written its
    // files.
    const long long before = now();
    const Outcome g = run_in(box, {GEN_PATH});
    ASSERT_EQ(g.status, 0) << g.err;
    const long long after = now();
    for (const char* name : kTen) {
        // The second of slack on either side allows for file times taken from a coarser clock than
        // this one, which can trail it: a file made just after a second begins may still bear the
        // one before.
        EXPECT_GE(mtime_of(box.work() / name), before - 1) << name;
        EXPECT_LE(mtime_of(box.work() / name), after + 1) << name;
    }
}

TEST(GenAt, UsageErrorsTouchNoFile)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{}, "no SECOND given"},
        {{"1", "2", "3"}, "SECOND and T at most, not 3 arguments"},
        {{"12x"}, "SECOND must be a decimal integer, not \"12x\""},
        {{""}, "SECOND must be a decimal integer, not \"\""},
        {{"+5"}, "SECOND must be a decimal integer, not \"+5\""},
        {{" 5"}, "SECOND must be a decimal integer, not \" 5\""},
        {{"0x10"}, "SECOND must be a decimal integer, not \"0x10\""},
        {{"-x"}, "unknown option -x"},
        {{"--", "-x"}, "SECOND must be a decimal integer, not \"-x\""},
        {{"-"}, "SECOND must be a decimal integer, not \"-\""},
        {{"9223372036854775808"},
         "SECOND 9223372036854775808 is out of range: a time holds -9223372036854775808 to "
         "9223372036854775807"},
        {{"-9223372036854775809"},
         "SECOND -9223372036854775809 is out of range: a time holds -9223372036854775808 to "
         "9223372036854775807"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        std::vector<std::string> argv = {GEN_AT_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Outcome r = run_in(box, argv);
        const std::string what = testing::PrintToString(c.args);
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(r.err, std::string("gen-at: ") + c.message +
                             " (usage: gen-at [--answer FILE] [--] SECOND [T]; gen-at --help says more)\n")
            << what;
        EXPECT_TRUE(fs::is_empty(box.work())) << what;
    }

    for (const char* option : {"--help", "-h"}) {
        Sandbox box;
        const Outcome help = run_in(box, {GEN_AT_PATH, option});
        EXPECT_EQ(help.status, 0) << option;
        EXPECT_EQ(help.out.rfind("usage: gen-at [--] SECOND\n", 0), 0u) << option << ": " << help.out;
        EXPECT_EQ(help.err, "") << option;
        EXPECT_TRUE(fs::is_empty(box.work())) << option;
    }
}

// The help shows how to turn a date into SECOND: its command, pasted into a
// shell, writes the run of that date's second.
TEST(GenAt, HelpsCommandForADateWritesThatSecondsRun)
{
    Sandbox box;
    const Outcome help = run_in(box, {GEN_AT_PATH, "--help"});
    ASSERT_EQ(help.status, 0) << help.err;
    const std::size_t at = help.out.find("gen-at \"$(date ");
    ASSERT_NE(at, std::string::npos) << help.out;
    const std::string command = help.out.substr(at, help.out.find('\n', at) - at);
    const std::string path = fs::path(GEN_AT_PATH).parent_path().string() + ":/usr/bin:/bin";
    const Outcome r = run_in(box, {"/bin/sh", "-c", command}, runs::with_env("PATH", path));
    ASSERT_EQ(r.status, 0) << command << ": " << r.err;
    Sandbox at_second;
    ASSERT_EQ(run_in(at_second, {GEN_AT_PATH, "1796083200"}).status, 0);  // 2026-12-01 00:00:00 UTC
    for (const char* name : kTen)
        EXPECT_TRUE(sandbox::same_text(read_file(box.work() / name), read_file(at_second.work() / name)))
            << command << ": " << name;
}

// A date where SECOND stands: its line says so, and the command on the line
// after, pasted into a shell, does what was asked of that date's second.
TEST(GenAt, ADateForSecondGetsTheCommandThatTakesIt)
{
    Sandbox box, at_second;
    const Outcome r = run_in(box, {GEN_AT_PATH, "2026-12-20", "96", "--answer", "a.ans"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    const std::string lead = "gen-at: a date in UTC is given as its SECOND: ";
    const std::size_t at = r.err.find('\n') + 1;
    EXPECT_EQ(r.err.substr(0, at),
              "gen-at: SECOND must be a decimal integer, not \"2026-12-20\" (usage: gen-at [--answer FILE] "
              "[--] SECOND [T]; gen-at --help says more)\n");
    ASSERT_EQ(r.err.compare(at, lead.size(), lead), 0) << r.err;
    std::string command = r.err.substr(at + lead.size());
    ASSERT_EQ(std::count(command.begin(), command.end(), '\n'), 1) << command;
    command.pop_back();
    EXPECT_EQ(command, "gen-at \"$(date -u -d '2026-12-20' +%s)\" 96 --answer a.ans");
    EXPECT_TRUE(fs::is_empty(box.work()));
    const std::string path = fs::path(GEN_AT_PATH).parent_path().string() + ":/usr/bin:/bin";
    const Outcome pasted = run_in(box, {"/bin/sh", "-c", command}, runs::with_env("PATH", path));
    ASSERT_EQ(pasted.status, 0) << command << ": " << pasted.err;
    const Outcome of_second = run_in(at_second, {GEN_AT_PATH, "1797724800", "96", "--answer", "a.ans"});  // 2026-12-20 00:00:00 UTC
    ASSERT_EQ(of_second.status, 0) << of_second.err;
    EXPECT_TRUE(sandbox::same_text(pasted.out, of_second.out)) << command;
    EXPECT_EQ(read_file(box.work() / "a.ans"), read_file(at_second.work() / "a.ans")) << command;
}

// ---- one test case, as a package's generators file calls for it

std::vector<std::string> names_in(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The package that `gen-at SECOND` and then `gen-check --copy-to PKG` make.
void make_package(const Sandbox& box, const std::string& second, const fs::path& pkg)
{
    const fs::path run = box.root() / "run";
    ASSERT_NO_FATAL_FAILURE(runs::make_run(box, run, second));
    const Outcome copied = run_in(box, run, {GEN_CHECK_PATH, "--copy-to", pkg.string()});
    ASSERT_EQ(copied.status, 0) << copied.out << copied.err;
}

// Standard output kept in a file whose close tells that the file system
// lost it (NFS does so): the failure is told, not taken for success.
TEST(GenAt, OneTestCaseWhoseStandardOutputCannotBeClosed)
{
    if (!runs::have("strace"))
        GTEST_SKIP() << "strace is not installed";
    const std::vector<std::string> gen_at = {GEN_AT_PATH, "12345", "96"};
    const auto traced = [&gen_at](const std::vector<std::string>& options) {
        std::vector<std::string> argv = {"strace", "-f", "--seccomp-bpf", "-qq", "-e", "trace=close"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), gen_at.begin(), gen_at.end());
        return argv;
    };
    // Which close is standard output's, counted in `trace`: 0 for none.
    const auto close_of_stdout = [](const fs::path& trace) {
        int closes = 0;
        for (const strace::Call& call : strace::calls_in(trace))
            if (strace::begins(call, "close")) {
                ++closes;
                if (call.text.rfind("close(1)", 0) == 0)
                    return closes;
            }
        return 0;
    };
    Sandbox plain;
    ASSERT_EQ(run_in(plain, traced({"-o", "../trace"}), runs::no_leak_check).status, 0);
    int of_stdout = close_of_stdout(plain.root() / "trace");
    ASSERT_GT(of_stdout, 0) << "no close of standard output in the trace";
    // A sanitizer's runtime may close a descriptor more or fewer before it
    // in one run than in another: the failure is aimed again until it lands.
    for (int round = 0; round < 3; ++round) {
        Sandbox box;
        const Outcome r = run_in(
            box, traced({"-o", "../trace", "-e", "inject=close:error=EIO:when=" + std::to_string(of_stdout)}),
            runs::no_leak_check);
        const int now = close_of_stdout(box.root() / "trace");
        ASSERT_GT(now, 0) << "no close of standard output in the trace";
        if (now != of_stdout && round < 2) {
            of_stdout = now;
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "gen-at: cannot write test case 96's input to the standard output: Input/output error\n");
        break;
    }
}

// A second of 31 bits, one past 2^32, a negative one, and the README's.
class GenAtCase : public testing::TestWithParam<const char*> {};

// Each T in an empty folder of its own: standard output is the package's
// T.in, FILE its T.ans, and the folder holds FILE alone.
TEST_P(GenAtCase, EachTestCaseIsThePackagesFilesAndWritesNothingElse)
{
    const std::string second = GetParam();
    Sandbox box;
    const fs::path pkg = box.root() / "pkg";
    ASSERT_NO_FATAL_FAILURE(make_package(box, second, pkg));
    for (int t = 96; t <= 100; ++t) {
        const std::string test = std::to_string(t);
        const fs::path dir = box.root() / ("case" + test);
        fs::create_directory(dir);
        const Outcome r = run_in(box, dir, {GEN_AT_PATH, second, test, "--answer", "testcase.ans"});
        EXPECT_EQ(r.status, 0) << test << ": " << r.err;
        EXPECT_EQ(r.err, "") << test;
        EXPECT_TRUE(sandbox::same_text(r.out, read_file(pkg / (test + ".in")))) << test;
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"testcase.ans"}) << test;
        EXPECT_EQ(read_file(dir / "testcase.ans"), read_file(pkg / (test + ".ans"))) << test;
    }
}

// The five at once in one folder, each standard output kept as T.in as a
// package tool keeps it: none refuses another, and the folder is then the
// package, which gen-check takes for the run, of the seconds 2^31 apart
// that write it, of the one nearest the files' time.
TEST_P(GenAtCase, FiveAtOnceInOneFolderMakeThePackage)
{
    const std::string second = GetParam();
    Sandbox box;
    const fs::path pkg = box.root() / "pkg";
    ASSERT_NO_FATAL_FAILURE(make_package(box, second, pkg));
    const std::string script =
        "for t in 96 97 98 99 100; do \"$0\" \"$1\" $t --answer $t.ans >$t.in & pids=\"$pids $!\"; done; "
        "status=0; for p in $pids; do wait $p || status=1; done; exit $status";
    const Outcome r = run_in(box, {"/bin/sh", "-c", script, GEN_AT_PATH, second});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    ASSERT_EQ(names_in(box.work()), names_in(pkg));
    for (const std::string& name : names_in(pkg))
        EXPECT_TRUE(sandbox::same_text(read_file(box.work() / name), read_file(pkg / name))) << name;

    const Outcome c = run_in(box, {GEN_CHECK_PATH});
    EXPECT_EQ(c.status, 0) << c.out << c.err;
    constexpr long long kApart = 1LL << 31;
    const long long now = std::time(nullptr);
    const long long s = std::stoll(second);
    const long long below = now - (((now - s) % kApart) + kApart) % kApart;
    const long long nearest = now - below <= below + kApart - now ? below : below + kApart;
    EXPECT_NE(c.out.find("\nsecond " + std::to_string(nearest) + " ("), std::string::npos)
        << "not " << nearest << ":\n" << c.out;
}

INSTANTIATE_TEST_SUITE_P(Seconds, GenAtCase, testing::Values("12345", "4294967297", "-777", "1797746812"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', 'm');
                             return "Second" + name;
                         });

}  // namespace
