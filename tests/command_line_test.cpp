// Each program's command line in combination: every option alone and beside
// other arguments, "--", the bad forms, the forms the README shows, help and
// runs whose standard streams are closed or full; the program started by a
// relative path and from PATH, DIR given as a link; and the gen-at command
// gen-check prints, from folders whose names hold what a shell treats
// specially, run again by the shell, and naming the gen-at beside the
// program wherever it stands.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "direction_counter.h"
#include "generator.h"
#include "one_line.h"
#include "rng.h"
#include "runs.h"
#include "sandbox.h"

namespace fs = std::filesystem;
using runs::kTen;
using sandbox::Outcome;
using sandbox::read_file;
using sandbox::run_in;
using sandbox::Sandbox;
using sandbox::write_file;

namespace {

// The ten files of a seed's run, drawn in memory with gen's own library.
const std::vector<std::pair<std::string, std::string>>& drawn_run(std::uint32_t seed)
{
    static std::map<std::uint32_t, std::vector<std::pair<std::string, std::string>>> drawn;
    const auto known = drawn.find(seed);
    if (known != drawn.end())
        return known->second;
    gen::Rng rng(seed);
    gen::DirectionCounter counter;
    std::vector<std::pair<std::string, std::string>> files;
    for (int t = 96; t <= 100; ++t) {
        gen::StringSink sink;
        const int best = gen::write_input(sink, rng, counter);
        files.emplace_back("." + std::to_string(t) + ".in", sink.text);
        files.emplace_back("." + std::to_string(t) + ".out", std::to_string(best));
    }
    return drawn[seed] = files;
}

// The run written into `dir`, dated a second after `seed` as gen leaves it,
// so that gen-check finds it near its time.
void write_run(const fs::path& dir, std::uint32_t seed)
{
    fs::create_directories(dir);
    for (const auto& [name, text] : drawn_run(seed)) {
        write_file(dir / name, text);
        runs::set_modified(dir / name, static_cast<long long>(seed) + 1);
    }
}

// Whether `dir` holds the ten files of `seed`'s run and nothing else.
testing::AssertionResult holds_run(const fs::path& dir, std::uint32_t seed)
{
    std::size_t entries = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        (void)e;
        ++entries;
    }
    if (entries != 10)
        return testing::AssertionFailure() << dir << " holds " << entries << " entries, not the ten files";
    for (const auto& [name, text] : drawn_run(seed)) {
        const testing::AssertionResult same = sandbox::same_text(read_file(dir / name), text);
        if (!same)
            return testing::AssertionFailure() << name << " of seed " << seed << ": " << same.message();
    }
    return testing::AssertionSuccess();
}

// What a child's standard streams are before the program starts.
void stdout_full()
{
    const int fd = open("/dev/full", O_WRONLY);
    if (fd < 0 || dup2(fd, 1) != 1)
        _exit(125);
    close(fd);
}
void stdout_closed() { close(1); }
void stdout_to_gone_reader()
{
    int ends[2];
    if (pipe(ends) != 0 || close(ends[0]) != 0 || dup2(ends[1], 1) != 1)
        _exit(125);
    close(ends[1]);
}
void stderr_closed() { close(2); }
void all_closed()
{
    close(0);
    close(1);
    close(2);
}

// A usage error of gen-at: the reason, the usage and where to read more, on one line.
std::string gen_at_usage(const std::string& what)
{
    return "gen-at: " + what + " (usage: gen-at [--answer FILE] [--] SECOND [T]; gen-at --help says more)\n";
}

// ---- gen and gen-at: the programs that write a run

// What a row of gen or gen-at does: its status, what it prints, what it writes.
struct Row {
    const char* what;
    std::vector<std::string> argv;
    void (*in_child)();
    int status;
    std::string out_begins;  // and out is empty where this is
    std::string err;
    long long writes;  // the second whose run it writes; kNone: no file; kClock: the clock's
};
constexpr long long kNone = -1, kClock = -2;

void expect_rows(const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        Sandbox box;
        const long long before = std::time(nullptr);
        const Outcome r = run_in(box, row.argv, row.in_child);
        const long long after = std::time(nullptr);
        EXPECT_EQ(r.status, row.status) << row.what << ": " << r.err;
        if (row.out_begins.empty())
            EXPECT_EQ(r.out, "") << row.what;
        else
            EXPECT_EQ(r.out.substr(0, row.out_begins.size()), row.out_begins) << row.what;
        EXPECT_EQ(r.err, row.err) << row.what;
        if (row.writes == kNone) {
            EXPECT_TRUE(fs::is_empty(box.work())) << row.what;
        } else if (row.writes == kClock) {
            // The run of a second the clock showed while it ran.
            bool found = false;
            for (long long s = before; s <= after && !found; ++s)
                found = holds_run(box.work(), static_cast<std::uint32_t>(s));
            EXPECT_TRUE(found) << row.what << ": not the run of any second from " << before << " to "
                               << after;
        } else {
            EXPECT_TRUE(holds_run(box.work(), static_cast<std::uint32_t>(row.writes))) << row.what;
        }
    }
}

// One run each, apart, for the time limit under the sanitizers.
class Writes : public testing::TestWithParam<Row> {};

TEST_P(Writes, TheRunOfTheSecondItIsGivenOrTheClocks) { expect_rows({GetParam()}); }

INSTANTIATE_TEST_SUITE_P(
    CommandLine, Writes,
    testing::Values(
        // gen ignores every argument but the help and the version: it
        // writes the clock's run.
        Row{"gen", {GEN_PATH}, nullptr, 0, "", "", kClock},
        Row{"gen_with_options_a_second_and_dashes",
            {GEN_PATH, "--helps", "--", "12345", "-x", "-help", "--version=1", "-H"},
            nullptr,
            0,
            "",
            "",
            kClock},
        Row{"gen_all_three_streams_closed", {GEN_PATH, "x"}, all_closed, 0, "", "", kClock},
        // The help and the version, wherever they stand, print and write no file.
        Row{"gen_help", {GEN_PATH, "--help"}, nullptr, 0, "usage: gen\nWrites test cases 96 to 100", "", kNone},
        Row{"gen_h", {GEN_PATH, "-h"}, nullptr, 0, "usage: gen\nWrites test cases 96 to 100", "", kNone},
        Row{"gen_version", {GEN_PATH, "--version"}, nullptr, 0, "gen ", "", kNone},
        Row{"gen_help_among_others",
            {GEN_PATH, "12345", "--", "--help", "-x"},
            nullptr,
            0,
            "usage: gen\n",
            "",
            kNone},
        Row{"gen_the_first_decides", {GEN_PATH, "--version", "--help"}, nullptr, 0, "gen ", "", kNone},
        Row{"gen_help_output_full",
            {GEN_PATH, "--help"},
            stdout_full,
            2,
            "",
            "gen: cannot write the standard output\n",
            kNone},
        Row{"gen_help_its_reader_gone",
            {GEN_PATH, "-h"},
            stdout_to_gone_reader,
            2,
            "",
            "gen: cannot write the standard output\n",
            kNone},
        Row{"gen_version_all_three_streams_closed", {GEN_PATH, "--version"}, all_closed, 2, "", "", kNone},
        // gen-at: a negative second, as the README allows (the other forms
        // it shows are GenAtCut's), and where the standard streams go.
        Row{"gen_at_a_negative_second", {GEN_AT_PATH, "-5"}, nullptr, 0, "", "", 4294967291LL},
        Row{"gen_at_a_second_after_dashes", {GEN_AT_PATH, "--", "-5"}, nullptr, 0, "", "", 4294967291LL},
        Row{"gen_at_output_to_dev_full", {GEN_AT_PATH, "12345"}, stdout_full, 0, "", "", 12345},
        Row{"gen_at_output_closed", {GEN_AT_PATH, "12345"}, stdout_closed, 0, "", "", 12345},
        Row{"gen_at_error_output_closed", {GEN_AT_PATH, "12345"}, stderr_closed, 0, "", "", 12345},
        Row{"gen_at_all_three_closed", {GEN_AT_PATH, "12345"}, all_closed, 0, "", "", 12345}),
    [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.what); });

TEST(CommandLine, GenAtRefusesAllElseAndWritesNoFile)
{
    const std::string help =
        "usage: gen-at [--] SECOND\n       gen-at [--answer FILE] [--] SECOND T\nWrites into the working directory";
    const std::string help_alone = gen_at_usage("--help takes no other argument");
    expect_rows({
        {"gen-at --help", {GEN_AT_PATH, "--help"}, nullptr, 0, help, "", kNone},
        {"gen-at -h", {GEN_AT_PATH, "-h"}, nullptr, 0, help, "", kNone},
        {"gen-at --version", {GEN_AT_PATH, "--version"}, nullptr, 0, "gen-at ", "", kNone},
        {"gen-at --version, output full",
         {GEN_AT_PATH, "--version"},
         stdout_full,
         2,
         "",
         "gen-at: cannot write the standard output\n",
         kNone},
        {"gen-at -h 5", {GEN_AT_PATH, "-h", "5"}, nullptr, 2, "", gen_at_usage("-h takes no other argument"), kNone},
        {"gen-at --version 5",
         {GEN_AT_PATH, "--version", "5"},
         nullptr,
         2,
         "",
         gen_at_usage("--version takes no other argument"),
         kNone},
        // After "--", whatever follows is SECOND.
        {"gen-at -- -h",
         {GEN_AT_PATH, "--", "-h"},
         nullptr,
         2,
         "",
         gen_at_usage("SECOND must be a decimal integer, not \"-h\""),
         kNone},
        {"gen-at -v", {GEN_AT_PATH, "-v"}, nullptr, 2, "", gen_at_usage("unknown option -v"), kNone},
        {"gen-at --versions", {GEN_AT_PATH, "--versions"}, nullptr, 2, "", gen_at_usage("unknown option --versions"), kNone},
        {"gen-at -",
         {GEN_AT_PATH, "-"},
         nullptr,
         2,
         "",
         gen_at_usage("SECOND must be a decimal integer, not \"-\""),
         kNone},
        {"gen-at a date, not a second",
         {GEN_AT_PATH, "2026-12-01"},
         nullptr,
         2,
         "",
         gen_at_usage("SECOND must be a decimal integer, not \"2026-12-01\"") +
             "gen-at: a date in UTC is given as its SECOND: gen-at \"$(date -u -d '2026-12-01' +%s)\"\n",
         kNone},
        // A FILE the shell would split in two is left out of the command
        // given again, not pasted as two words.
        {"gen-at a date beside a FILE that is no plain word",
         {GEN_AT_PATH, "--answer", "my file", "2026-12-01", "96"},
         nullptr,
         2,
         "",
         gen_at_usage("SECOND must be a decimal integer, not \"2026-12-01\"") +
             "gen-at: a date in UTC is given as its SECOND: gen-at \"$(date -u -d '2026-12-01' +%s)\"\n",
         kNone},
        {"gen-at an option of gen-check's",
         {GEN_AT_PATH, "--copy-to", "x"},
         nullptr,
         2,
         "",
         gen_at_usage("unknown option --copy-to"),
         kNone},
        {"gen-at --help, output full",
         {GEN_AT_PATH, "--help"},
         stdout_full,
         2,
         "",
         "gen-at: cannot write the standard output\n",
         kNone},
        {"gen-at --help, output closed",
         {GEN_AT_PATH, "--help"},
         stdout_closed,
         2,
         "",
         "gen-at: cannot write the standard output\n",
         kNone},
        {"gen-at --help, its reader gone",
         {GEN_AT_PATH, "--help"},
         stdout_to_gone_reader,
         2,
         "",
         "gen-at: cannot write the standard output\n",
         kNone},
        // The help and the version stand alone, in either order.
        {"gen-at --help 5", {GEN_AT_PATH, "--help", "5"}, nullptr, 2, "", help_alone, kNone},
        {"gen-at 5 --help", {GEN_AT_PATH, "5", "--help"}, nullptr, 2, "", help_alone, kNone},
        {"gen-at --help --help", {GEN_AT_PATH, "--help", "--help"}, nullptr, 2, "", help_alone, kNone},
        {"gen-at --help=x", {GEN_AT_PATH, "--help=x"}, nullptr, 2, "", gen_at_usage("unknown option --help=x"), kNone},
        {"gen-at -- 5 6 7",
         {GEN_AT_PATH, "--", "5", "6", "7"},
         nullptr,
         2,
         "",
         gen_at_usage("SECOND and T at most, not 3 arguments"),
         kNone},
        {"gen-at --",
         {GEN_AT_PATH, "--"},
         nullptr,
         2,
         "",
         gen_at_usage("no SECOND given"),
         kNone},
        {"gen-at -- --",
         {GEN_AT_PATH, "--", "--"},
         nullptr,
         2,
         "",
         gen_at_usage("SECOND must be a decimal integer, not \"--\""),
         kNone},
        {"gen-at -- --help",
         {GEN_AT_PATH, "--", "--help"},
         nullptr,
         2,
         "",
         gen_at_usage("SECOND must be a decimal integer, not \"--help\""),
         kNone},
        {"gen-at -help",
         {GEN_AT_PATH, "-help"},
         nullptr,
         2,
         "",
         gen_at_usage("unknown option -help"),
         kNone},
        {"gen-at a second with a line feed",
         {GEN_AT_PATH, "12\n"},
         nullptr,
         2,
         "",
         gen_at_usage("SECOND must be a decimal integer, not \"12\\n\""),
         kNone},
        {"gen-at, a usage error with output closed",
         {GEN_AT_PATH},
         stdout_closed,
         2,
         "",
         gen_at_usage("no SECOND given"),
         kNone},
    });
}

// ---- gen-at SECOND T: one test case on standard output

// A row of gen-at given T: its status and its line, test case `test` of
// `seed`'s run on standard output (0: nothing there), and the one file the
// folder then holds, the answer with its line feed (nullptr: none).
struct CaseRow {
    const char* what;
    std::vector<std::string> argv;
    void (*in_child)();
    int status;
    std::string err;
    std::uint32_t seed;
    int test;
    const char* answer;
};

TEST(CommandLine, GenAtOneTestCaseEveryFormAndFailure)
{
    const std::string input = "write test case 96's input to the standard output: ";
    const auto failed = [](const std::string& what) { return "gen-at: cannot " + what + "\n"; };
    const std::vector<CaseRow> rows = {
        {"S T", {GEN_AT_PATH, "12345", "96"}, nullptr, 0, "", 12345, 96, nullptr},
        {"S T, the last test", {GEN_AT_PATH, "12345", "100"}, nullptr, 0, "", 12345, 100, nullptr},
        {"S T --answer F", {GEN_AT_PATH, "12345", "97", "--answer", "testcase.ans"}, nullptr, 0, "", 12345, 97, "testcase.ans"},
        {"--answer F S T", {GEN_AT_PATH, "--answer", "a.ans", "12345", "98"}, nullptr, 0, "", 12345, 98, "a.ans"},
        {"S --answer F T", {GEN_AT_PATH, "12345", "--answer", "a.ans", "99"}, nullptr, 0, "", 12345, 99, "a.ans"},
        {"--answer=F S T", {GEN_AT_PATH, "--answer=a=b", "12345", "100"}, nullptr, 0, "", 12345, 100, "a=b"},
        {"--answer F -- -777 96",
         {GEN_AT_PATH, "--answer", "testcase.ans", "--", "-777", "96"},
         nullptr, 0, "", 4294966519u, 96, "testcase.ans"},
        {"-777 96 --answer F", {GEN_AT_PATH, "-777", "96", "--answer", "t.ans"}, nullptr, 0, "", 4294966519u, 96, "t.ans"},
        {"--answer's FILE begins with a minus", {GEN_AT_PATH, "--answer", "-5", "12345", "96"}, nullptr, 0, "", 12345, 96, "-5"},
        {"S past 2^32, T", {GEN_AT_PATH, "4294967297", "98"}, nullptr, 0, "", 1, 98, nullptr},
        {"S T, standard error closed", {GEN_AT_PATH, "12345", "96", "--answer", "a"}, stderr_closed, 0, "", 12345, 96, "a"},
        // Bad forms: nothing printed, nothing written.
        {"T below", {GEN_AT_PATH, "12345", "95"}, nullptr, 2, gen_at_usage("T must be a test number, 96 to 100, not \"95\""), 0, 0, nullptr},
        {"T above", {GEN_AT_PATH, "12345", "101"}, nullptr, 2, gen_at_usage("T must be a test number, 96 to 100, not \"101\""), 0, 0, nullptr},
        {"T negative", {GEN_AT_PATH, "12345", "-96"}, nullptr, 2, gen_at_usage("T must be a test number, 96 to 100, not \"-96\""), 0, 0, nullptr},
        {"T no number", {GEN_AT_PATH, "12345", "9x"}, nullptr, 2, gen_at_usage("T must be a test number, 96 to 100, not \"9x\""), 0, 0, nullptr},
        {"T empty", {GEN_AT_PATH, "12345", ""}, nullptr, 2, gen_at_usage("T must be a test number, 96 to 100, not \"\""), 0, 0, nullptr},
        {"S bad, T", {GEN_AT_PATH, "x", "96"}, nullptr, 2, gen_at_usage("SECOND must be a decimal integer, not \"x\""), 0, 0, nullptr},
        {"S T and one more", {GEN_AT_PATH, "12345", "96", "1"}, nullptr, 2, gen_at_usage("SECOND and T at most, not 3 arguments"), 0, 0, nullptr},
        {"--answer after -- is an operand",
         {GEN_AT_PATH, "--", "12345", "96", "--answer", "a"},
         nullptr, 2, gen_at_usage("SECOND and T at most, not 4 arguments"), 0, 0, nullptr},
        {"--answer and no FILE", {GEN_AT_PATH, "12345", "96", "--answer"}, nullptr, 2, gen_at_usage("--answer needs a FILE"), 0, 0, nullptr},
        {"--answer= and no FILE", {GEN_AT_PATH, "--answer=", "12345", "96"}, nullptr, 2, gen_at_usage("--answer needs a FILE, not an empty name"), 0, 0, nullptr},
        {"--answer twice",
         {GEN_AT_PATH, "--answer", "a", "--answer=b", "12345", "96"},
         nullptr, 2, gen_at_usage("--answer is given twice"), 0, 0, nullptr},
        {"--answer and no T", {GEN_AT_PATH, "12345", "--answer", "a"}, nullptr, 2, gen_at_usage("--answer needs a test number T after SECOND"), 0, 0, nullptr},
        {"--answers", {GEN_AT_PATH, "--answers", "a", "12345", "96"}, nullptr, 2, gen_at_usage("unknown option --answers"), 0, 0, nullptr},
        {"S T --help", {GEN_AT_PATH, "12345", "96", "--help"}, nullptr, 2, gen_at_usage("--help takes no other argument"), 0, 0, nullptr},
        {"--version S T", {GEN_AT_PATH, "--version", "12345", "96"}, nullptr, 2, gen_at_usage("--version takes no other argument"), 0, 0, nullptr},
        // Failures: status 1 and a line; an answer not written where
        // standard output failed, as it is written last.
        {"standard output full", {GEN_AT_PATH, "12345", "96", "--answer", "a"}, stdout_full, 1, failed(input + "No space left on device"), 0, 0, nullptr},
        {"standard output closed", {GEN_AT_PATH, "12345", "96", "--answer", "a"}, stdout_closed, 1, failed(input + "Bad file descriptor"), 0, 0, nullptr},
        {"standard output's reader gone", {GEN_AT_PATH, "12345", "96", "--answer", "a"}, stdout_to_gone_reader, 1, failed(input + "Broken pipe"), 0, 0, nullptr},
        {"all three closed", {GEN_AT_PATH, "12345", "96", "--answer", "a"}, all_closed, 1, "", 0, 0, nullptr},
        {"FILE in no folder",
         {GEN_AT_PATH, "12345", "96", "--answer", "no/a.ans"},
         nullptr, 1, failed("create no/a.ans: No such file or directory"), 12345, 96, nullptr},
        {"FILE's name with a line feed, in no folder",
         {GEN_AT_PATH, "12345", "96", "--answer", "no/a\nb"},
         nullptr, 1, failed("create no/a\\nb: No such file or directory"), 12345, 96, nullptr},
        {"FILE a folder", {GEN_AT_PATH, "12345", "96", "--answer", "."}, nullptr, 1, failed("create .: Is a directory"), 12345, 96, nullptr},
        {"FILE on a full device",
         {GEN_AT_PATH, "12345", "96", "--answer", "/dev/full"},
         nullptr, 1, failed("write /dev/full: No space left on device"), 12345, 96, nullptr},
    };
    for (const CaseRow& row : rows) {
        Sandbox box;
        const Outcome r = run_in(box, row.argv, row.in_child);
        EXPECT_EQ(r.status, row.status) << row.what << ": " << r.err;
        EXPECT_EQ(r.err, row.err) << row.what;
        const auto& files = drawn_run(row.seed);
        const std::size_t at = 2 * static_cast<std::size_t>(row.test - 96);
        if (row.test == 0) {
            EXPECT_EQ(r.out, "") << row.what;
        } else {
            EXPECT_TRUE(sandbox::same_text(r.out, files[at].second)) << row.what;
        }
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(box.work()))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, row.answer ? std::vector<std::string>{row.answer} : std::vector<std::string>{}) << row.what;
        if (row.answer) {
            EXPECT_EQ(read_file(box.work() / row.answer), files[at + 1].second + "\n") << row.what;
        }
    }
}

// ---- gen-check

const char kCheckUsage[] = " (usage: gen-check [--copy-to DEST] [--] [DIR]; gen-check --help says more)\n";

std::string all_ok_12345(const std::string& gen_at)
{
    return runs::kOk12345 +
           "second 12345 (1970-01-01 03:25:45 UTC) writes all ten files; to write them again: " + gen_at +
           " 12345\n";
}

// A valid run in "run", a link to it, a link to that link, a link to
// nowhere and one to a plain file, and an empty folder.
class CheckCommandLine : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        box_ = new Sandbox;
        const fs::path w = box_->work();
        write_run(w / "run", 12345);
        fs::create_directory_symlink("run", w / "link");
        fs::create_directory_symlink(w / "link", w / "link-to-link");
        fs::create_symlink("nowhere", w / "dangling");
        write_file(w / "plain", "");
        fs::create_symlink("plain", w / "link-to-plain");
        fs::create_directory(w / "empty");
    }
    static void TearDownTestSuite()
    {
        delete box_;
        box_ = nullptr;
    }
    static Sandbox* box_;
};
Sandbox* CheckCommandLine::box_ = nullptr;

struct CheckRow {
    std::vector<std::string> args;
    void (*in_child)();
    int status;
    std::string out;  // all of it; for status 1 its beginning; for help its beginning
    std::string err;
};

const char kHelpBegins[] = "usage: gen-check [--copy-to DEST] [--] [DIR]\nChecks the test files";
const char kVersionBegins[] = "gen-check ";
// The refusal of a folder that holds none of the ten files, here or `empty`.
const std::string kNoneOfTheTen =
    " holds none of the ten files, neither a run's .96.in ... .100.out nor a package's 96.in ... 100.ans: it may "
    "be the wrong folder\n";
const std::string kMissing = "gen-check: ." + kNoneOfTheTen;
const std::string kEmpty = "gen-check: empty" + kNoneOfTheTen;

void expect_check_rows(const Sandbox& box, const std::vector<CheckRow>& rows)
{
    for (const CheckRow& row : rows) {
        std::vector<std::string> argv = {GEN_CHECK_PATH};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        const Outcome r = run_in(box, box.work(), argv, row.in_child);
        const std::string what = testing::PrintToString(row.args);
        EXPECT_EQ(r.status, row.status) << what << ": " << r.err;
        if (row.out == kHelpBegins || row.out == kVersionBegins || (row.status == 1 && !row.out.empty()))
            EXPECT_EQ(r.out.substr(0, row.out.size()), row.out) << what;
        else
            EXPECT_EQ(r.out, row.out) << what;
        EXPECT_EQ(r.err, row.err) << what;
    }
}

void stdin_and_stderr_closed()
{
    close(0);
    close(2);
}

// The folder, as the README shows it and in other spellings and links.
TEST_F(CheckCommandLine, TheFolderInEveryForm)
{
    const std::string ok = all_ok_12345(GEN_AT_PATH);
    expect_check_rows(
        *box_,
        {
            {{}, nullptr, 1, "", kMissing},
            {{"run"}, nullptr, 0, ok, ""},
            {{(box_->work() / "run").string()}, nullptr, 0, ok, ""},
            {{"./run//"}, nullptr, 0, ok, ""},
            {{"link"}, nullptr, 0, ok, ""},
            {{"link/"}, nullptr, 0, ok, ""},
            {{"link-to-link"}, stdin_and_stderr_closed, 0, ok, ""},
            {{"empty/../run"}, nullptr, 0, ok, ""},
            {{"dangling"}, nullptr, 2, "", "gen-check: cannot read dangling: No such file or directory\n"},
            {{"link-to-plain"}, nullptr, 2, "", "gen-check: cannot read link-to-plain: Not a directory\n"},
            {{"plain/"}, nullptr, 2, "", "gen-check: cannot read plain/: Not a directory\n"},
            {{""}, nullptr, 2, "", "gen-check: cannot read : No such file or directory\n"},
        });
}

// Bytes a name or an argument may hold that a message must not print as
// they are, each with how it is shown: the controls of ASCII and of
// U+0080..U+009F, and bytes that are no UTF-8; and characters of UTF-8 that
// stand as they are.
struct Shown {
    std::string bytes;
    std::string shown;
};

std::vector<Shown> unprintable_and_printable()
{
    std::vector<Shown> table;
    const char* const hex = "0123456789abcdef";
    const auto escaped = [hex](const std::string& bytes) {
        std::string out;
        for (const char c : bytes) {
            const unsigned char u = static_cast<unsigned char>(c);
            out += std::string("\\x") + hex[u >> 4] + hex[u & 15];
        }
        return out;
    };
    for (int c = 0x01; c <= 0x1f; ++c) {
        const std::string byte(1, static_cast<char>(c));
        table.push_back({byte, c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : escaped(byte)});
    }
    for (const char* const bytes : {
             "\x7f", "\x80", "\x9b", "\xa0", "\xbf", "\xc0", "\xc1", "\xc3", "\xf5", "\xfe", "\xff",
             "\xc2\x80",          // U+0080
             "\xc2\x9b",          // U+009B, the control sequence introducer
             "\xc2\x9f",          // U+009F
             "\xc0\xaf",          // '/' overlong
             "\xe0\x80\xaf",      // '/' overlong in three bytes
             "\xed\xa0\x80",      // a surrogate
             "\xf4\x90\x80\x80",  // past U+10FFFF
             "\xe2\x82",          // a character cut short
             "\xc3\xa9\xa9",      // one byte past a character
         }) {
        // What is a character in it stands; the rest is escaped.
        const std::string b = bytes;
        table.push_back({b, b == "\xc3\xa9\xa9" ? "\xc3\xa9\\xa9" : escaped(b)});
    }
    for (const char* const bytes : {"\xc2\xa0", "\xc3\xa9", "\xdf\xbf", "\xe0\xa0\x80", "\xe2\x82\xac",
                                    "\xef\xbf\xbd", "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf"})
        table.push_back({bytes, bytes});
    return table;
}

// Each message that shows a name or an argument, with every such byte in
// it: on one line, and the same line whatever byte stands there.
TEST_F(CheckCommandLine, EveryUnprintableByteInEachMessageShowingAName)
{
    const std::string usage = kCheckUsage;
    const std::vector<Shown> table = unprintable_and_printable();
    // Each byte alone, in the argument of the first message that shows one.
    for (const Shown& b : table) {
        const std::string what = "byte(s) " + testing::PrintToString(b.bytes);
        const Outcome option = run_in(*box_, {GEN_CHECK_PATH, "-x" + b.bytes + "y"});
        EXPECT_EQ(option.status, 2) << what;
        EXPECT_EQ(option.err, "gen-check: unknown option -x" + b.shown + "y" + usage) << what;
    }
    // All of them in one name, for the other messages.
    std::string name = "n", shown = "n";
    for (const Shown& b : table) {
        name += b.bytes + "|";
        shown += b.shown + "|";
    }
    const Outcome second = run_in(*box_, {GEN_AT_PATH, "1" + name + "2"});
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(second.err, gen_at_usage("SECOND must be a decimal integer, not \"1" + shown + "2\""));
    const Outcome missing = run_in(*box_, {GEN_CHECK_PATH, "no" + name + "where"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "gen-check: cannot read no" + shown + "where: No such file or directory\n");
    const fs::path w = box_->work();
    const fs::path dir = w / name;
    fs::create_directory(dir);
    const std::string no_ten = " does not hold ten valid files\n";

    Outcome r = run_in(*box_, {GEN_CHECK_PATH, "--copy-to", name, "empty"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kEmpty + "gen-check: nothing copied to " + shown + ": empty" + no_ten);
    r = run_in(*box_, {GEN_CHECK_PATH, "--copy-to", "elsewhere", name});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "gen-check: " + shown + kNoneOfTheTen + "gen-check: nothing copied to elsewhere: " + shown + no_ten);
    r = run_in(*box_, {GEN_CHECK_PATH, "--copy-to", name, name});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "gen-check: --copy-to " + shown + " is the folder checked" + usage);
    r = run_in(*box_, {GEN_CHECK_PATH, "--copy-to", name + "/copy", "run"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1),
              "copied the ten files to " + shown + "/copy as 96.in, 96.ans, 97.in, 97.ans, 98.in, 98.ans, "
              "99.in, 99.ans, 100.in, 100.ans\n");
    write_file(w / (name + "file"), "");
    r = run_in(*box_, {GEN_CHECK_PATH, name + "file"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "gen-check: cannot read " + shown + "file: Not a directory\n");
    r = run_in(*box_, {GEN_CHECK_PATH, "--copy-to", name + "file/copy", "run"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(shown + "file/copy"), std::string::npos) << r.err;
}

// The arguments beside each other, on an empty folder, which is quick to check.
TEST_F(CheckCommandLine, EveryArgumentAloneAndInCombination)
{
    const std::string help = kHelpBegins;
    const std::string usage = kCheckUsage;
    const std::string more = "gen-check: more than one folder given" + usage;
    const std::string unwritable = "gen-check: cannot write the standard output\n";
    const std::string nothing_to_recover = "nothing to recover in empty: no interrupted copy left files there\n";
    expect_check_rows(
        *box_, {
                   {{"empty"}, nullptr, 1, "", kEmpty},
                   {{"--help"}, nullptr, 0, help, ""},
                   // The arguments are taken in order, and the first that decides
                   // wins: --help before "--", beside a folder on either side, or a
                   // fault before it.
                   {{"--help", "empty"}, nullptr, 0, help, ""},
                   {{"empty", "--help"}, nullptr, 0, help, ""},
                   {{"--help", "--bogus"}, nullptr, 0, help, ""},
                   {{"--help", "--"}, nullptr, 0, help, ""},
                   {{"--bogus", "--help"}, nullptr, 2, "", "gen-check: unknown option --bogus" + usage},
                   {{"a", "b", "--help"}, nullptr, 2, "", more},
                   // "--" ends the options wherever it stands.
                   {{"--", "empty"}, nullptr, 1, "", kEmpty},
                   {{"empty", "--"}, nullptr, 1, "", kEmpty},
                   {{"--"}, nullptr, 1, "", kMissing},
                   {{"--", "empty", "--help"}, nullptr, 2, "", more},
                   {{"empty", "--", "-x"}, nullptr, 2, "", more},
                   // Bad forms.
                   {{"empty", "empty"}, nullptr, 2, "", more},
                   {{"--", "empty", "empty"}, nullptr, 2, "", more},
                   {{"-h"}, nullptr, 0, help, ""},
                   {{"empty", "-h"}, nullptr, 0, help, ""},
                   {{"--version"}, nullptr, 0, kVersionBegins, ""},
                   {{"--version", "--help"}, nullptr, 0, kVersionBegins, ""},
                   {{"--help", "--version"}, nullptr, 0, help, ""},
                   {{"--", "-h"}, nullptr, 2, "", "gen-check: cannot read -h: No such file or directory\n"},
                   {{"--version"}, stdout_full, 2, "", unwritable},
                   {{"-H"}, nullptr, 2, "", "gen-check: unknown option -H" + usage},
                   {{"--versions"}, nullptr, 2, "", "gen-check: unknown option --versions" + usage},
                   {{"empty", "-v"}, nullptr, 2, "", "gen-check: unknown option -v" + usage},
                   {{"--help=yes"}, nullptr, 2, "", "gen-check: unknown option --help=yes" + usage},
                   {{"missing", "--bogus"}, nullptr, 2, "", "gen-check: unknown option --bogus" + usage},
                   // Output that cannot be written, beside other arguments.
                   {{"--help", "empty"}, stdout_full, 2, "", unwritable},
                   {{"empty", "--help"}, stdout_closed, 2, "", unwritable},
                   {{"--", "run"}, stdout_full, 2, "", unwritable},
                   {{"run"}, stdout_to_gone_reader, 2, "", unwritable},
                   // A refusal, on standard error, needs no standard output.
                   {{"--", "empty"}, stdout_full, 1, "", kEmpty},
                   {{"empty"}, stdout_to_gone_reader, 1, "", kEmpty},
                   // --recover, alone, in both forms, and beside anything else.
                   {{"--recover", "empty"}, nullptr, 0, nothing_to_recover, ""},
                   {{"--recover=empty"}, nullptr, 0, nothing_to_recover, ""},
                   {{"--recover", "empty", "--help"}, nullptr, 0, help, ""},
                   {{"--recover", "missing"}, nullptr, 2, "",
                    "gen-check: cannot recover missing: No such file or directory\n"},
                   {{"--recover", "plain"}, nullptr, 2, "", "gen-check: cannot recover plain: Not a directory\n"},
                   {{"--recover"}, nullptr, 2, "", "gen-check: --recover needs a folder" + usage},
                   {{"--recover="}, nullptr, 2, "", "gen-check: --recover needs a folder" + usage},
                   {{"--recover", ""}, nullptr, 2, "", "gen-check: --recover needs a folder" + usage},
                   {{"--recover", "empty", "--recover", "empty"}, nullptr, 2, "",
                    "gen-check: --recover given twice" + usage},
                   {{"--recover", "empty", "run"}, nullptr, 2, "", "gen-check: --recover takes no other argument" + usage},
                   {{"run", "--recover", "empty"}, nullptr, 2, "", "gen-check: --recover takes no other argument" + usage},
                   {{"--recover", "empty", "--copy-to", "P"}, nullptr, 2, "",
                    "gen-check: --recover takes no other argument" + usage},
                   {{"--", "--recover", "empty"}, nullptr, 2, "", more},
                   {{"--recover", "empty"}, stdout_full, 2, "",
                    "gen-check: cannot write the standard output, after the recovery: " + nothing_to_recover},
               });
}

// gen-check by a relative path and from PATH: the command it prints names
// the gen-at beside it by its full path all the same.
TEST_F(CheckCommandLine, StartedByARelativePathOrFromPath)
{
    const fs::path bin = box_->root() / "bin";
    fs::create_directories(bin);
    fs::copy_file(GEN_CHECK_PATH, bin / "gen-check", fs::copy_options::overwrite_existing);
    fs::copy_file(GEN_AT_PATH, bin / "gen-at", fs::copy_options::overwrite_existing);
    const std::string ok = all_ok_12345((bin / "gen-at").string());
    const std::string run = (box_->work() / "run").string();
    struct Row {
        const char* what;
        fs::path cwd;
        std::vector<std::string> argv;
        sandbox::InChild in_child;
    };
    const sandbox::InChild on_path = runs::with_env("PATH", bin.string() + ":/usr/bin:/bin");
    const Row rows[] = {
        {"./bin/gen-check", box_->root(), {"./bin/gen-check", run}, nullptr},
        {"bin/gen-check", box_->root(), {"bin/gen-check", "work/run"}, nullptr},
        {"../bin/gen-check", box_->work(), {"../bin/gen-check", "run"}, nullptr},
        {"./gen-check", bin, {"./gen-check", run}, nullptr},
        {"gen-check from PATH", box_->work(), {"gen-check", "run"}, on_path},
    };
    for (const Row& row : rows) {
        // run_in starts the program with execvp, as a shell would.
        const Outcome r = run_in(*box_, row.cwd, row.argv, row.in_child);
        EXPECT_EQ(r.status, 0) << row.what << ": " << r.err;
        EXPECT_EQ(r.out, ok) << row.what;
        EXPECT_EQ(r.err, "") << row.what;
    }
}

// ---- writes to the standard streams interrupted by a signal

// Each program's lines on stdout and on stderr, with the first or the second
// write of the run failing with EINTR as where a signal's handler ran: the
// write is made again, and the program prints and ends as it does without.
TEST(CommandLine, InterruptedWritesToTheStandardStreamsAreMadeAgain)
{
    if (!runs::have("strace"))
        GTEST_SKIP() << "strace is not installed";
    Sandbox box;
    write_run(box.work() / "run", 12345);
    fs::create_directories(box.work() / "dir" / ".96.in");
    struct Case {
        const char* what;
        const char* folder;
        std::vector<std::string> argv;
    };
    const Case cases[] = {
        {"gen-check's verdicts", ".", {GEN_CHECK_PATH, "run"}},
        {"gen-check's help", ".", {GEN_CHECK_PATH, "--help"}},
        {"gen-check's message", ".", {GEN_CHECK_PATH, "missing"}},
        {"gen-at's help", ".", {GEN_AT_PATH, "--help"}},
        {"gen-at's usage", ".", {GEN_AT_PATH}},
        {"gen-at's message", "dir", {GEN_AT_PATH, "12345"}},
        {"gen-at's test case", ".", {GEN_AT_PATH, "12345", "96"}},
        {"gen-at's date", ".", {GEN_AT_PATH, "2026-12-20"}},
        {"gen's help", ".", {GEN_PATH, "--help"}},
        {"gen's message", "dir", {GEN_PATH}},
    };
    for (const Case& c : cases) {
        const Outcome plain = run_in(box, box.work() / c.folder, c.argv);
        ASSERT_FALSE(plain.out + plain.err == "") << c.what << ": nothing written, nothing to interrupt";
        for (const char* when : {"1", "2"}) {
            std::vector<std::string> argv = {
                "strace",      "-f",        "-qq",
                "-o",          "/dev/null", "-e",
                "trace=write", "-e",        std::string("inject=write:error=EINTR:when=") + when};
            argv.insert(argv.end(), c.argv.begin(), c.argv.end());
            const Outcome r = run_in(box, box.work() / c.folder, argv, runs::no_leak_check);
            const std::string what = std::string(c.what) + ", write " + when + " interrupted";
            EXPECT_EQ(r.status, plain.status) << what << ": " << r.err;
            EXPECT_EQ(r.out, plain.out) << what;
            EXPECT_EQ(r.err, plain.err) << what;
        }
    }
}

// ---- the printed command, from a folder whose name the shell must be given quoted

struct Folder {
    const char* what;
    const char* name;
};

class PrintedCommand : public testing::TestWithParam<Folder> {};

// The text after "again: " to the end of its line, which is the last:
// empty where a name's line feed splits it.
std::string printed_command(const std::string& out)
{
    const std::string marker = "to write them again: ";
    const std::size_t at = out.find(marker);
    if (at == std::string::npos || out.empty() || out.back() != '\n' || out.find('\n', at) != out.size() - 1)
        return {};
    return out.substr(at + marker.size(), out.size() - 1 - at - marker.size());
}

TEST_P(PrintedCommand, WritesTheRunAgainThroughTheShell)
{
    const Folder f = GetParam();
    Sandbox box;
    write_run(box.work(), 12345);
    // A glob left unquoted would match this folder as well, and give gen-at
    // a second argument.
    const fs::path decoy = box.root() / "aXb";
    fs::create_directory(decoy);
    fs::copy_file(GEN_AT_PATH, decoy / "gen-at");
    const fs::path bin = box.root() / f.name;
    fs::create_directories(bin);
    fs::copy_file(GEN_CHECK_PATH, bin / "gen-check");
    fs::copy_file(GEN_AT_PATH, bin / "gen-at");

    const Outcome r = run_in(box, {(bin / "gen-check").string()});
    ASSERT_EQ(r.status, 0) << f.what << ": " << r.err;
    const std::string command = printed_command(r.out);
    ASSERT_NE(command, "") << f.what << ":\n" << r.out;
    EXPECT_EQ(command.substr(command.size() - 6), " 12345") << command;
    EXPECT_EQ(one_line(command), command) << "shown otherwise than it reads";

    // Each shell a setter may paste it into: dash has no $'...'.
    for (const char* shell : {"/bin/sh", "bash", "dash"}) {
        if (!runs::have(shell))
            continue;
        Sandbox fresh;
        const Outcome again = run_in(fresh, {shell, "-c", command});
        EXPECT_EQ(again.status, 0) << f.what << ", " << shell << ": " << command << ": " << again.err;
        EXPECT_EQ(again.out + again.err, "") << f.what << ", " << shell << ": " << command;
        EXPECT_TRUE(holds_run(fresh.work(), 12345)) << f.what << ", " << shell << ": " << command;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Characters, PrintedCommand,
    testing::Values(Folder{"blank", "a b"}, Folder{"tab", "a\tb"}, Folder{"quote", "a'b"},
                    Folder{"two_quotes", "a''b"}, Folder{"double_quote", "a\"b"}, Folder{"dollar", "a$b"},
                    Folder{"dollar_brace", "a${HOME}b"}, Folder{"backquote", "a`b"},
                    Folder{"backslash", "a\\b"}, Folder{"backslash_at_end", "ab\\"}, Folder{"bang", "a!b"},
                    Folder{"star", "a*b"}, Folder{"question_mark", "a?b"}, Folder{"bracket", "a[X]b"},
                    Folder{"brace", "a{X,Y}b"}, Folder{"tilde_at_start", "~"}, Folder{"tilde_user", "~root"},
                    Folder{"line_feed", "a\nb"}, Folder{"semicolon", "a;b"}, Folder{"ampersand", "a&b"},
                    Folder{"bar", "a|b"}, Folder{"less", "a<b"}, Folder{"greater", "a>b"},
                    Folder{"parentheses", "a(b)"}, Folder{"hash_at_start", "#a"}, Folder{"hash", "a#b"},
                    Folder{"equals", "a=b"}, Folder{"caret_percent", "a^%b"},
                    Folder{"carriage_return", "a\rb"}, Folder{"escape_then_digit", "a\0337b"},
                    // Beside a control character, where $'...' reads \n and \' as escapes.
                    Folder{"tab_and_backslash_n", "a\tb\\nc"}, Folder{"line_feed_and_backslash_quote", "a\nb\\'c"},
                    Folder{"delete",
                           "a\x7f"
                           "b"},
                    // Bytes that are no printable UTF-8, and those that are.
                    Folder{"byte_ff",
                           "p\xff"
                           "q"},
                    Folder{"c1_control", "a\xc2\x85z"}, Folder{"cut_utf8", "a\xc3"},
                    Folder{"utf8",
                           "a\xc3\xa9"
                           "b \xe2\x82\xac"},
                    Folder{"byte_ff_line_feed_quote_dollar",
                           "a\xff"
                           "b\nc'd$e"},
                    Folder{"control_beside_percent_and_backslash", "a\t%s\\0101%%"},
                    Folder{"all_at_once", "a b'c\"d$e`f\\g!h*i?j[k~l\nm;n&o|p<q>r(s)t#u=v"}),
    [](const testing::TestParamInfo<Folder>& info) { return std::string(info.param.what); });

// ---- the commands that mend a package's folder, pasted as a setter would

// The package's ten names.
const char* const kPackageTen[] = {"96.in", "96.ans", "97.in", "97.ans", "98.in",
                                   "98.ans", "99.in", "99.ans", "100.in", "100.ans"};

// Whether `dir` holds the ten files of a package and nothing else.
testing::AssertionResult holds_package_alone(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> ten(std::begin(kPackageTen), std::end(kPackageTen));
    std::sort(ten.begin(), ten.end());
    if (names != ten)
        return testing::AssertionFailure() << dir << " holds " << testing::PrintToString(names);
    return testing::AssertionSuccess();
}

// The text after `marker` to the end of its line in `text`, or empty.
std::string command_after(const std::string& text, const std::string& marker)
{
    const std::size_t at = text.find(marker);
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + marker.size();
    return text.substr(from, text.find('\n', from) - from);
}

// `command` pasted into `shell` in `cwd`, the folders it makes for itself
// in the box.
Outcome pasted(const Sandbox& box, const fs::path& cwd, const char* shell, const std::string& command)
{
    const fs::path tmp = box.root() / "tmp";
    fs::create_directories(tmp);
    return run_in(box, cwd, {shell, "-c", command}, runs::with_env("TMPDIR", tmp.string()));
}

const char* const kShells[] = {"/bin/sh", "bash", "dash"};

// In a package's folder, the command that writes a run again makes a folder
// of its own, and copies the run from there; pasted in the package's folder
// itself, where a setter stands, it leaves the ten files there and nothing
// beside them, whatever bytes the folder's name holds.
class PrintedPackageCommand : public testing::TestWithParam<Folder> {};

TEST_P(PrintedPackageCommand, CopiesTheRunBackThroughTheShell)
{
    const Folder f = GetParam();
    Sandbox box;
    write_run(box.work() / "run", 12345);
    const fs::path dest = box.work() / f.name;
    const Outcome copied = run_in(box, {GEN_CHECK_PATH, "--copy-to", dest.string(), "run"});
    ASSERT_EQ(copied.status, 0) << f.what << ": " << copied.err;
    for (const char* shell : kShells) {
        if (!runs::have(shell))
            continue;
        fs::remove(dest / "98.ans");
        const Outcome r = run_in(box, {GEN_CHECK_PATH, dest.string()});
        ASSERT_EQ(r.status, 1) << f.what << ": " << r.err;
        const std::string command = command_after(r.out, "; to write its run again, in a new folder: ");
        ASSERT_NE(command, "") << f.what << ":\n" << r.out;
        EXPECT_EQ(one_line(command), command) << "shown otherwise than it reads";

        const Outcome again = pasted(box, dest, shell, command);
        EXPECT_EQ(again.status, 0) << f.what << ", " << shell << ": " << command << ": " << again.err;
        EXPECT_TRUE(holds_package_alone(dest)) << f.what << ", " << shell << ": " << command;
        const Outcome after = run_in(box, {GEN_CHECK_PATH, dest.string()});
        EXPECT_EQ(after.status, 0) << f.what << ", " << shell << ": " << command << ":\n" << after.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Characters, PrintedPackageCommand,
                         testing::Values(Folder{"plain", "pkg"},
                                         Folder{"byte_ff",
                                                "p\xff"
                                                "q"},
                                         Folder{"line_feed", "a\nb"}, Folder{"ends_in_line_feed", "ab\n"},
                                         Folder{"quote_and_dollar", "a'b$c"}, Folder{"tab", "a\tb"},
                                         Folder{"blank", "a b"}),
                         [](const testing::TestParamInfo<Folder>& info) { return std::string(info.param.what); });

// A run written by mistake into a package's folder (`gen` there): the
// refusal's command moves the run's files into a folder of their own and
// checks them there, and the package is checked again on its own.
TEST(PastedMend, RunBesideAPackageMovedIntoAFolderOfItsOwn)
{
    for (const char* shell : kShells) {
        if (!runs::have(shell))
            continue;
        Sandbox box;
        write_run(box.work() / "run", 12345);
        const fs::path pkg = box.work() / "pkg" / "data" / "sec'ret";
        ASSERT_EQ(run_in(box, {GEN_CHECK_PATH, "--copy-to", pkg.string(), "run"}).status, 0);
        write_run(pkg, 777);
        const Outcome refused = run_in(box, pkg, {GEN_CHECK_PATH});
        ASSERT_EQ(refused.status, 1) << refused.err;
        EXPECT_EQ(refused.out, "");
        const std::string command =
            command_after(refused.err, "; to move the run's files into a folder of their own and check them there: ");
        ASSERT_NE(command, "") << refused.err;

        const Outcome moved = pasted(box, pkg, shell, command);
        EXPECT_EQ(moved.status, 0) << shell << ": " << command << ": " << moved.err;
        EXPECT_NE(moved.out.find("second 777 (1970-01-01 00:12:57 UTC) writes all ten files"), std::string::npos)
            << shell << ": " << command << ":\n" << moved.out;
        EXPECT_TRUE(holds_package_alone(pkg)) << shell << ": " << command;
        EXPECT_EQ(run_in(box, {GEN_CHECK_PATH, pkg.string()}).status, 0) << shell << ": " << command;
    }
}

// A package made by hand from the Windows build's files, in CR LF and each
// answer without a line feed: its run is named, and the command copies it
// in with LF line endings.
TEST(PastedMend, PackageInCrLfCopiedAgainInLf)
{
    for (const char* shell : kShells) {
        if (!runs::have(shell))
            continue;
        Sandbox box;
        const fs::path pkg = box.work() / "pkg";
        fs::create_directories(pkg);
        for (const auto& [name, text] : drawn_run(12345)) {
            const std::string in_package = name.substr(1, name.find('.', 1) - 1) + (name.back() == 'n' ? ".in" : ".ans");
            write_file(pkg / in_package, name.back() == 'n' ? runs::to_crlf(text) : text);
            runs::set_modified(pkg / in_package, 12346);
        }
        const Outcome r = run_in(box, {GEN_CHECK_PATH, pkg.string()});
        ASSERT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.out.find("96 bad: 96.in line 1: ends in CR LF"), std::string::npos) << r.out;
        const std::string command = command_after(
            r.out, "second 12345 (1970-01-01 03:25:45 UTC) writes 5 of the ten files, not 96.ans, 97.ans, 98.ans, "
                   "99.ans, 100.ans; to write its run again, in a new folder: ");
        ASSERT_NE(command, "") << r.out;
        EXPECT_NE(command.find(" --copy-to "), std::string::npos) << command;

        const Outcome again = pasted(box, box.work(), shell, command);
        EXPECT_EQ(again.status, 0) << shell << ": " << command << ": " << again.err;
        EXPECT_TRUE(holds_package_alone(pkg));
        EXPECT_EQ(read_file(pkg / "96.in").find('\r'), std::string::npos) << shell << ": still CR LF";
        EXPECT_EQ(run_in(box, {GEN_CHECK_PATH, pkg.string()}).status, 0) << shell << ": " << command;
    }
}

// ---- the command printed, from where the program stands

TEST(OwnPath, GenAtBesideTheProgramWhereverItStands)
{
    Sandbox box;
    const fs::path dir = fs::canonical(box.root()) / "run";
    ASSERT_NO_FATAL_FAILURE(runs::make_dated_run(box, dir));
    const fs::path root = fs::canonical(box.root());
    // Past 256 bytes, with a blank to be quoted, and near the system's 4096.
    fs::path long_one = root / "with blank";
    while (long_one.string().size() < 300)
        long_one /= std::string(60, 'l');
    fs::path longest = root;
    while (longest.string().size() < 3950)
        longest /= std::string(200, 'm');
    struct Case {
        fs::path folder;
        const char* extension;
        std::string shown;  // gen-at as the command names it
    };
    const Case cases[] = {
        {root / "bin", ".x", (root / "bin" / "gen-at.x").string()},
        {long_one, "", "'" + (long_one / "gen-at").string() + "'"},
        {longest, "", (longest / "gen-at").string()},
    };
    for (const Case& c : cases) {
        fs::create_directories(c.folder);
        const fs::path check = c.folder / ("gen-check" + std::string(c.extension));
        fs::copy_file(GEN_CHECK_PATH, check);
        fs::copy_file(GEN_AT_PATH, c.folder / ("gen-at" + std::string(c.extension)));
        const Outcome r = run_in(box, dir, {check.string(), dir.string()});
        const std::string what = c.shown.substr(0, 80) + "... (" + std::to_string(c.shown.size()) + " bytes)";
        EXPECT_EQ(r.status, 0) << what << ": " << r.err;
        EXPECT_EQ(r.out, runs::whole_of(c.shown)) << what;
    }
}

}  // namespace
