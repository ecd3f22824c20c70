// gen-check, the program, on real runs of gen-at: whole and with one fault
// each; under little address space or stack, with a standard output that
// takes nothing, and with modification times at the ends of the range.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "calendar.h"
#include "compare.h"
#include "direction_counter.h"
#include "generator.h"
#include "provenance.h"
#include "rng.h"
#include "runs.h"
#include "sandbox.h"
#include "seeds.h"
#include "streams.h"
#include "summary.h"
#include "test_case.h"
#include "validate.h"

namespace fs = std::filesystem;
using sandbox::Outcome;
using sandbox::read_file;
using sandbox::run_in;
using sandbox::Sandbox;
using sandbox::write_file;
using namespace runs;

namespace {

// ---- the program

TEST(GenCheck, ValidRunInLfAndInCrLf)
{
    Sandbox box;
    make_run(box, box.work(), "12345");
    for (const char* name : kTen)
        set_modified(box.work() / name, 12346);
    const std::string expected = kOk12345 +
                                 "second 12345 (1970-01-01 03:25:45 UTC) writes all ten files; to write them "
                                 "again: " +
                                 again("12345") + "\n";

    // In the working directory, with no argument.
    Outcome lf = run_in(box, {GEN_CHECK_PATH});
    EXPECT_EQ(lf.status, 0);
    EXPECT_EQ(lf.out, expected);
    EXPECT_EQ(lf.err, "");

    for (int t = 96; t <= 100; ++t) {
        const fs::path in = box.work() / ("." + std::to_string(t) + ".in");
        write_file(in, to_crlf(read_file(in)));
        set_modified(in, 12346);
    }
    Outcome crlf = run_check(box, box.work());
    EXPECT_EQ(crlf.status, 0);
    EXPECT_EQ(crlf.out, expected);
    EXPECT_EQ(crlf.err, "");
}

struct NearestCase {
    const char* seed;
    long long modified;  // of .96.in
    const char* second;
    const char* date;
};
const NearestCase kNearestCases[] = {
    // Past 2^31: the same stream as 852516352, told apart by the date.
    {"3000000000", 3000000003LL, "3000000000", "2065-01-24 05:20:00"},
    {"3000000000", 852516400, "852516352", "1997-01-06 02:05:52"},
    // Far from every second of the stream: all streams are searched.
    {"3000000000", 1500000000, "852516352", "1997-01-06 02:05:52"},
    {"1766000688", 1797745736, "1766000688", "2025-12-17 19:44:48"},
    {"12345", 1797745736, "2147495993", "2038-01-19 06:39:53"},
    // Halfway between two seconds of the stream, and a second either side:
    // a tie goes to the later, before 1970 as well.
    {"12345", 12345 + (1LL << 30) - 1, "12345", "1970-01-01 03:25:45"},
    {"12345", 12345 + (1LL << 30), "2147495993", "2038-01-19 06:39:53"},
    {"12345", 12345 + (1LL << 30) + 1, "2147495993", "2038-01-19 06:39:53"},
    {"12345", 12345 - (1LL << 30) - 1, "-2147471303", "1901-12-14 00:11:37"},
    {"12345", 12345 - (1LL << 30), "12345", "1970-01-01 03:25:45"},
    {"12345", 12345 - (1LL << 30) + 1, "12345", "1970-01-01 03:25:45"},
};

// An instance for each seed, whose cases share one run of it, written once:
// a check leaves its folder as it was, and each case sets only the time of
// .96.in.
class SecondNearestTheFiles : public testing::TestWithParam<std::string> {};

TEST_P(SecondNearestTheFiles, IsTheOneNamed)
{
    const std::string seed = GetParam();
    Sandbox box;
    make_run(box, box.work(), seed);
    int cases = 0;
    for (const NearestCase& c : kNearestCases) {
        if (c.seed != seed)
            continue;
        ++cases;
        set_modified(box.work() / ".96.in", c.modified);
        const Outcome r = run_check(box, box.work());
        EXPECT_EQ(r.status, 0) << c.seed << " " << c.modified;
        const std::string summary = std::string("second ") + c.second + " (" + c.date +
                                    " UTC) writes all ten files; to write them again: " + again(c.second) +
                                    "\n";
        ASSERT_GE(r.out.size(), summary.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - summary.size()), summary) << c.seed << " " << c.modified;
    }
    EXPECT_GT(cases, 0) << "no case of seed " << seed;
}

INSTANTIATE_TEST_SUITE_P(GenCheck, SecondNearestTheFiles,
                         testing::Values("3000000000", "1766000688", "12345"),
                         [](const testing::TestParamInfo<std::string>& info) { return "Seed" + info.param; });

TEST(GenCheck, FolderMixedFromTwoRuns)
{
    Sandbox box;
    const fs::path a = box.root() / "a", b = box.root() / "b";
    make_run(box, a, "12345");
    make_run(box, b, "1766000688");

    // Whole test cases of two runs: still valid, and the files of the other run are named.
    for (const char* name : kTen) {
        const bool first_run =
            std::string(name).rfind(".96.", 0) == 0 || std::string(name).rfind(".97.", 0) == 0;
        fs::copy_file(first_run ? a / name : b / name, box.work() / name);
    }
    set_modified(box.work() / ".96.in", 12346);
    const Outcome mixed = run_check(box, box.work());
    EXPECT_EQ(mixed.status, 0);
    EXPECT_EQ(mixed.err, "");
    EXPECT_EQ(
        mixed.out,
        "96 ok: n = 99971, answer 48239\n"
        "97 ok: n = 99930, answer 38238\n"
        "98 ok: n = 99945, answer 38726\n"
        "99 ok: n = 99918, answer 33009\n"
        "100 ok: n = 99981, answer 46874\n"
        "second 12345 (1970-01-01 03:25:45 UTC) writes .96.in, .96.out, .97.in, .97.out; to write its run "
        "again: " +
            again("12345") +
            "\nsecond 1766000688 (2025-12-17 19:44:48 UTC) writes .98.in, .98.out, .99.in, .99.out, .100.in, "
            ".100.out; to write its run again: " +
            again("1766000688") + "\n");

    // An earlier run's answers beside new input files: every answer wrong.
    Sandbox stale;
    for (const char* name : kTen) {
        const bool input = std::string(name).find(".in") != std::string::npos;
        fs::copy_file(input ? b / name : a / name, stale.work() / name);
    }
    set_modified(stale.work() / ".96.in", 1766000689);
    const Outcome r = run_check(stale, stale.work());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "96 bad: .96.out: 48239, but the recount of its input file gives 44022\n"
              "97 bad: .97.out: 38238, but the recount of its input file gives 39173\n"
              "98 bad: .98.out: 47416, but the recount of its input file gives 38726\n"
              "99 bad: .99.out: 40106, but the recount of its input file gives 33009\n"
              "100 bad: .100.out: 40608, but the recount of its input file gives 46874\n"
              "second 1766000688 (2025-12-17 19:44:48 UTC) writes 5 of the ten files, not .96.out, .97.out, "
              ".98.out, .99.out, .100.out; to write its run again: " +
                  again("1766000688") + "\n");
}

std::string swap_lines(const std::string& text, long line)
{
    const std::size_t start = sandbox::first_lines_size(text, line - 1);
    const std::size_t middle = text.find('\n', start) + 1;
    const std::size_t end = text.find('\n', middle) + 1;
    return text.substr(0, start) + text.substr(middle, end - middle) + text.substr(start, middle - start) +
           text.substr(end);
}

// On one core the test cases are drawn in order, each run's next test case
// from where the drawing of the last ended, with no thread: the same
// verdicts and runs as on all cores, for a whole run, test cases of two
// runs, files cut short or missing, and test cases found by stepping back.
TEST(GenCheck, OneCoreFindsWhatAllCoresFind)
{
    Sandbox box;
    const fs::path a = box.root() / "a", b = box.root() / "b";
    make_run(box, a, "12345");
    make_run(box, b, "1766000688");
    struct Folder {
        const char* what;
        std::vector<std::pair<const char*, const fs::path*>> files;  // each from a run's folder
        std::size_t cut = 0;                                         // of .98.in, where not 0
    };
    const Folder folders[] = {
        {"a whole run", {{".96.in", &a}, {".96.out", &a}, {".97.in", &a}, {".97.out", &a}, {".98.in", &a},
                         {".98.out", &a}, {".99.in", &a}, {".99.out", &a}, {".100.in", &a}, {".100.out", &a}}},
        {"two runs", {{".96.in", &a}, {".96.out", &a}, {".97.in", &b}, {".97.out", &b}, {".98.in", &a},
                      {".98.out", &b}, {".99.in", &b}, {".100.in", &a}, {".100.out", &a}}},
        {"no .96.in, .98.in cut short", {{".96.out", &a}, {".97.in", &a}, {".97.out", &a}, {".98.in", &a},
                                         {".99.in", &b}, {".99.out", &b}, {".100.in", &a}}, 1000},
    };
    const sandbox::InChild one_core = [] {
        if (!pin_to_one_core())
            _exit(125);
    };
    for (const Folder& f : folders) {
        const fs::path dir = box.root() / f.what;
        fs::create_directory(dir);
        for (const auto& [name, from] : f.files)
            fs::copy_file(*from / name, dir / name);
        if (f.cut != 0)
            fs::resize_file(dir / ".98.in", f.cut);
        set_modified(dir / ".97.in", 12346);
        const Outcome all = run_check(box, dir), one = run_check(box, dir, one_core);
        EXPECT_EQ(one.status, all.status) << f.what << ": " << one.err;
        EXPECT_EQ(one.err, all.err) << f.what;
        EXPECT_EQ(one.out, all.out) << f.what;
        EXPECT_NE(all.out.find(" writes "), std::string::npos) << f.what << ":\n" << all.out;
    }
}

TEST(GenCheck, ValidInputThatNoRunWrote)
{
    // Two point lines swapped: as valid as before, with the same answer, but not as drawn.
    struct Case {
        long line;
        std::string summary;
    };
    const Case cases[] = {
        // Found from .97.in, as .96.in's first lines are no run's.
        {3,
         "second 12345 (1970-01-01 03:25:45 UTC) writes 9 of the ten files, not .96.in; to write its run "
         "again: " +
             again("12345") + "\n"},
        // Found from .96.in's first lines.
        {50000,
         "second 12345 (1970-01-01 03:25:45 UTC) writes 9 of the ten files, not .96.in; to write its run "
         "again: " +
             again("12345") + "\n"},
    };
    Sandbox base;
    make_run(base, base.work(), "12345");
    for (const Case& c : cases) {
        Sandbox box;
        for (const char* name : kTen)
            fs::copy_file(base.work() / name, box.work() / name);
        const std::string text = read_file(box.work() / ".96.in");
        const std::string swapped = swap_lines(text, c.line);
        ASSERT_FALSE(sandbox::same_text(swapped, text))
            << "lines " << c.line << " and " << c.line + 1 << " are alike";
        write_file(box.work() / ".96.in", swapped);
        for (const char* name : kTen)
            set_modified(box.work() / name, 12346);
        const Outcome r = run_check(box, box.work());
        EXPECT_EQ(r.status, 0) << c.line;
        EXPECT_EQ(r.out, kOk12345 + c.summary) << c.line;
    }
}

// ---- the layout, where what stands at a name is no file

const char* const kPackageTen[] = {"96.in", "96.ans", "97.in", "97.ans", "98.in",
                                   "98.ans", "99.in", "99.ans", "100.in", "100.ans"};

// Which of the twenty names `out` shows, each as a word of its own.
std::vector<std::string> names_shown(const std::string& out)
{
    std::vector<std::string> shown;
    for (const char* const* layout : {kTen, kPackageTen})
        for (int i = 0; i < 10; ++i) {
            const std::string name = layout[i];
            for (std::size_t at = out.find(name); at != std::string::npos; at = out.find(name, at + 1)) {
                const bool starts = at == 0 || out[at - 1] == ' ';
                const std::size_t end = at + name.size();
                const bool ends = end == out.size() || std::string(" ,;\n").find(out[end]) != std::string::npos;
                if (starts && ends) {
                    shown.push_back(name);
                    break;
                }
            }
        }
    return shown;
}

TEST(GenCheck, LayoutWhereNoFileStandsAtAName)
{
    // A link to nothing, a directory, a device, a FIFO or a link to a
    // directory at one name counts as a name standing: the folder is
    // judged by that name's layout, and the name's line says what stands
    // there, in a whole folder of either layout or alone.
    Sandbox box;
    const fs::path run = box.root() / "run";
    ASSERT_NO_FATAL_FAILURE(make_run(box, run));
    for (const char* name : kTen)
        ASSERT_TRUE(set_mtime(run / name, 12346));
    const fs::path package = box.root() / "package";
    const Outcome copied = run_in(box, {GEN_CHECK_PATH, "--copy-to", package.string(), run.string()});
    ASSERT_EQ(copied.status, 0) << copied.err;

    struct Kind {
        const char* what;
        std::string said;  // after the name in its test case's line
        bool (*make)(const fs::path&);
    };
    const Kind kinds[] = {
        {"a link to nothing", " is a link to nothing",
         [](const fs::path& p) { return symlink("nowhere", p.c_str()) == 0; }},
        {"a directory", " is a directory, not a regular file",
         [](const fs::path& p) { return mkdir(p.c_str(), 0755) == 0; }},
        {"a link to a directory", " is a link to a directory, not a regular file",
         [](const fs::path& p) { return symlink(".", p.c_str()) == 0; }},
        {"a link to a character device", " is a link to a character device, not a regular file",
         [](const fs::path& p) { return symlink("/dev/null", p.c_str()) == 0; }},
        {"a FIFO", " is a FIFO, not a regular file", [](const fs::path& p) { return mkfifo(p.c_str(), 0644) == 0; }},
        {"a link in a loop", " cannot be read: Too many levels of symbolic links",
         [](const fs::path& p) { return symlink(p.filename().c_str(), p.c_str()) == 0; }},
    };
    struct Base {
        const char* what;
        const fs::path* from;         // the folder whose files stand beside, or none
        const char* const* names;     // the layout of the name replaced
    };
    const Base bases[] = {
        {"a run's folder", &run, kTen},
        {"a package's folder", &package, kPackageTen},
        {"a folder with only it, of a run's names", nullptr, kTen},
        {"a folder with only it, of a package's names", nullptr, kPackageTen},
    };
    int made = 0;
    for (std::size_t b = 0; b < std::size(bases); ++b)
        for (std::size_t k = 0; k < std::size(kinds); ++k) {
            // The first name or the last, in turn: each kind at both in a
            // layout's two bases, and each base with both.
            const Base& base = bases[b];
            const Kind& kind = kinds[k];
            const int at = (b / 2 + k) % 2 == 0 ? 0 : 9;
            {
                const std::string name = base.names[at];
                const std::string what = std::string(kind.what) + " at " + name + " in " + base.what;
                const fs::path dir = box.root() / ("case" + std::to_string(made++));
                fs::create_directory(dir);
                if (base.from)
                    for (const char* const* n = base.names; n != base.names + 10; ++n)
                        if (*n != name)
                            fs::create_hard_link(*base.from / *n, dir / *n);
                ASSERT_TRUE(kind.make(dir / name)) << what;
                const Outcome r = run_check(box, dir);
                EXPECT_EQ(r.status, 1) << what << ": " << r.err;
                EXPECT_EQ(r.err, "") << what;
                const std::string test = at == 0 ? "96" : "100";
                // An answer alone is not looked at: its input file is missing.
                const std::string line = base.from || at == 0 ? test + " bad: " + name + kind.said + "\n"
                                                              : test + " bad: " + base.names[8] + " is missing\n";
                EXPECT_NE(r.out.find(line), std::string::npos) << what << ":\n" << r.out;
                // Every name the check shows is of that layout.
                for (const std::string& shown : names_shown(r.out))
                    EXPECT_NE(std::find(base.names, base.names + 10, shown), base.names + 10)
                        << what << ": " << shown << " shown in\n" << r.out;
                EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 6)
                    << what << ": a line a test case, then the summary:\n" << r.out;
            }
        }
}

TEST(GenCheck, CommandNamesTheGenAtBesideIt)
{
    // gen-check and gen-at installed together in a folder whose name the
    // shell must be given quoted; then gen-check alone.
    Sandbox box;
    make_run(box, box.work(), "12345");
    for (const char* name : kTen)
        set_modified(box.work() / name, 12346);
    const fs::path bin = box.root() / "it's a bin";
    fs::create_directory(bin);
    fs::copy_file(GEN_CHECK_PATH, bin / "gen-check");
    fs::copy_file(GEN_AT_PATH, bin / "gen-at");

    const Outcome r = run_in(box, {(bin / "gen-check").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string command = "'" + box.root().string() + "/it'\\''s a bin/gen-at' 12345";
    EXPECT_EQ(last_lines(r.out, 5),
              "second 12345 (1970-01-01 03:25:45 UTC) writes all ten files; to write them again: " + command +
                  "\n");
    Sandbox fresh;
    const Outcome written = run_in(fresh, {"/bin/sh", "-c", command});
    ASSERT_EQ(written.status, 0) << command << ": " << written.err;
    for (const char* name : kTen)
        EXPECT_TRUE(sandbox::same_text(read_file(fresh.work() / name), read_file(box.work() / name))) << name;

    fs::remove(bin / "gen-at");
    const Outcome alone = run_in(box, {(bin / "gen-check").string()});
    EXPECT_EQ(alone.status, 0);
    EXPECT_EQ(
        last_lines(alone.out, 5),
        "second 12345 (1970-01-01 03:25:45 UTC) writes all ten files; to write them again: gen-at 12345\n");

    // A folder named gen-at beside it is no gen-at either.
    fs::create_directory(bin / "gen-at");
    const Outcome folder = run_in(box, {(bin / "gen-check").string()});
    EXPECT_EQ(folder.status, 0);
    EXPECT_EQ(
        last_lines(folder.out, 5),
        "second 12345 (1970-01-01 03:25:45 UTC) writes all ten files; to write them again: gen-at 12345\n");

    // A blank alone needs the quotes as well.
    const fs::path blank = box.root() / "a bin";
    fs::create_directory(blank);
    fs::copy_file(GEN_CHECK_PATH, blank / "gen-check");
    fs::copy_file(GEN_AT_PATH, blank / "gen-at");
    const Outcome quoted = run_in(box, {(blank / "gen-check").string()});
    EXPECT_EQ(quoted.status, 0);
    EXPECT_EQ(last_lines(quoted.out, 5),
              "second 12345 (1970-01-01 03:25:45 UTC) writes all ten files; to write them again: '" +
                  box.root().string() + "/a bin/gen-at' 12345\n");
}

// ---- one fault at a time

struct Fault {
    const char* file;
    long line;
    std::string (*edit)(std::string);
    const char* problem;
    // What the summary says the run writes, where not "9 of the ten files, not FILE".
    const char* named = nullptr;
};

// A run of seed 12345 made once, and folders that share all its files but one.
class OneFault : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        base_ = new Sandbox;
        make_run(*base_, base_->work(), "12345");
        // Dated as written: the run is found near the time, without a search of all streams.
        for (const char* name : kTen)
            set_modified(base_->work() / name, 12346);
    }
    static void TearDownTestSuite()
    {
        delete base_;
        base_ = nullptr;
    }

    // A folder of links to the run's files, but `name` a copy with line
    // `line` (1-based) replaced by what `edit` makes of it (the line with its
    // line ending; empty past the end).
    fs::path with_fault(const Sandbox& box, const std::string& name, long line,
                        std::string (*edit)(std::string))
    {
        for (const char* f : kTen)
            if (f != name)
                fs::create_hard_link(base_->work() / f, box.work() / f);
        write_file(box.work() / name, edited(name, line, edit));
        return box.work();
    }

    static std::string edited(const std::string& name, long line, std::string (*edit)(std::string))
    {
        std::string text = read_file(base_->work() / name);
        std::size_t start = 0;
        for (long i = 1; i < line && start < text.size(); ++i)
            start = text.find('\n', start) + 1;
        const std::size_t lf = text.find('\n', start);
        const std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
        text.replace(start, end - start, edit(text.substr(start, end - start)));
        return text;
    }

    void expect_named(const std::vector<Fault>& faults);
    // Each folder's faults, in test cases of their own, all at once.
    void expect_named_together(const std::vector<std::vector<Fault>>& folders);

    static Sandbox* base_;
};
Sandbox* OneFault::base_ = nullptr;

int occurrences(const std::string& text, const std::string& word)
{
    int count = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++count;
    return count;
}

std::string with_cr(std::string line) { return line.insert(line.size() - 1, "\r"); }

// Each fault alone in a copy of the run: status 1, and its test case's line
// names the file, the line and the fault while the other four stay ok; the
// run writes the other nine files.
void OneFault::expect_named(const std::vector<Fault>& faults)
{
    for (const Fault& c : faults) {
        Sandbox box;
        const fs::path dir = with_fault(box, c.file, c.line, c.edit);
        const Outcome r = run_check(box, dir);
        const std::string test = std::string(c.file).substr(1, std::string(c.file).find('.', 1) - 1);
        EXPECT_EQ(r.status, 1) << c.problem;
        EXPECT_EQ(r.err, "") << c.problem;
        EXPECT_NE(r.out.find(test + " bad: " + c.problem + "\n"), std::string::npos)
            << "expected: " << c.problem << "\ngot:\n"
            << r.out;
        // The other four test cases stay ok.
        EXPECT_EQ(occurrences(r.out, "\n"), 6) << r.out;
        EXPECT_EQ(occurrences(r.out, " ok: "), 4) << r.out;
        EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1),
                  "second 12345 (1970-01-01 03:25:45 UTC) writes " +
                      (c.named ? std::string(c.named) : "9 of the ten files, not " + std::string(c.file)) +
                      "; to write its run again: " + again("12345") + "\n")
            << c.problem;
    }
}

void OneFault::expect_named_together(const std::vector<std::vector<Fault>>& folders)
{
    for (const std::vector<Fault>& faults : folders) {
        Sandbox box;
        std::string expected, what, unwritten;
        for (const char* f : kTen) {
            const auto fault = std::find_if(faults.begin(), faults.end(),
                                            [f](const Fault& c) { return std::string(c.file) == f; });
            if (fault == faults.end()) {
                fs::create_hard_link(base_->work() / f, box.work() / f);
                continue;
            }
            write_file(box.work() / f, edited(f, fault->line, fault->edit));
            unwritten += (unwritten.empty() ? "" : ", ") + std::string(f);
            what += std::string(fault->problem) + "\n";
        }
        for (int t = 96; t <= 100; ++t) {
            const std::string test = std::to_string(t);
            const auto fault = std::find_if(faults.begin(), faults.end(), [&test](const Fault& c) {
                return std::string(c.file).substr(1, test.size() + 1) == test + ".";
            });
            const std::string ok = kOk12345;
            const std::size_t at = ok.find(test + " ok: ");
            expected += fault != faults.end() ? test + " bad: " + fault->problem + "\n"
                                              : ok.substr(at, ok.find('\n', at) + 1 - at);
        }
        expected += "second 12345 (1970-01-01 03:25:45 UTC) writes " + std::to_string(10 - faults.size()) +
                    " of the ten files, not " + unwritten + "; to write its run again: " + again("12345") +
                    "\n";
        const Outcome r = run_check(box, box.work());
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.err, "") << what;
        EXPECT_EQ(r.out, expected) << what;
    }
}

TEST_F(OneFault, InTheHeader)
{
    expect_named({
        {".96.in", 1, [](std::string) -> std::string { return "43 -936\n"; },
         ".96.in line 1: \"43 -936\" has 2 numbers, but the header has 3: x0 y0 n"},
        {".97.in", 1, [](std::string) -> std::string { return "-519 -483 99899\n"; },
         ".97.in line 1: \"-519 -483 99899\": n = 99899 is outside 99900..100000"},
        {".98.in", 1, [](std::string) -> std::string { return "-895 -1001 99984\n"; },
         ".98.in line 1: \"-895 -1001 99984\": y0 = -1001 is outside -1000..1000"},
    });
}

TEST_F(OneFault, InANumber)
{
    expect_named({
        {".97.in", 2, [](std::string) -> std::string { return "-519 1001\n"; },
         ".97.in line 2: \"-519 1001\": y = 1001 is outside -1000..1000"},
        {".97.in", 3, [](std::string) -> std::string { return "-519 -0\n"; },
         ".97.in line 3: \"-519 -0\": -0 is not plain decimal: zero has no sign"},
        {".97.in", 4, [](std::string) -> std::string { return "-519 007\n"; },
         ".97.in line 4: \"-519 007\": 007 has a leading zero"},
        {".97.in", 5, [](std::string) -> std::string { return "-519 1-95\n"; },
         ".97.in line 5: \"-519 1-95\": 1-95 is not a number"},
        {".98.in", 2, [](std::string) -> std::string { return "-895 +280\n"; },
         ".98.in line 2: a plus sign is not a digit, minus sign, blank or line ending"},
        {".99.in", 2, [](std::string) -> std::string { return "1 -855 3\n"; },
         ".99.in line 2: \"1 -855 3\" has 3 numbers, but a point line has 2: x y"},
    });
}

TEST_F(OneFault, InTheBlanks)
{
    expect_named({
        {".98.in", 3, [](std::string) -> std::string { return "-895  280\n"; },
         ".98.in line 3: \"-895  280\" has two blanks in a row"},
        {".98.in", 4, [](std::string) -> std::string { return "-895 280 \n"; },
         ".98.in line 4: \"-895 280 \" ends with a blank"},
        {".99.in", 3, [](std::string) -> std::string { return " 1 -855\n"; },
         ".99.in line 3: \" 1 -855\" begins with a blank"},
        {".99.in", 4, [](std::string) -> std::string { return "\n"; }, ".99.in line 4: the line is empty"},
    });
}

TEST_F(OneFault, InWhereAPointLies)
{
    expect_named({
        {".100.in", 2, [](std::string) -> std::string { return "-580 635\n"; },
         ".100.in line 2: \"-580 635\" is the centre"},
        {".100.in", 3, [](std::string) -> std::string { return "-579 636\n"; },
         ".100.in line 3: \"-579 636\" lies on neither axis line through the centre (-580, 635)"},
    });
}

TEST_F(OneFault, InLineEndingsOrTheNumberOfLines)
{
    expect_named({
        {".96.in", 50000, with_cr, ".96.in line 50000: ends in CR LF, but line 1 ends in LF"},
        {".96.in", 7, [](std::string) -> std::string { return "43\r-936\n"; },
         ".96.in line 7: \"43\\r-936\" has a carriage return that does not end the line"},
        // The last line ending gone, as where the file is cut short.
        {".97.in", 99931, [](std::string l) { return l.substr(0, l.size() - 1); },
         ".97.in line 99931: \"674 -483\" has no line ending",
         "9 of the ten files and the first 99,930 lines and 8 bytes of .97.in, which is cut short there"},
        {".98.in", 99986, [](std::string) -> std::string { return "-895 1\n"; },
         ".98.in line 99986: a line after the header's n = 99984 points"},
        {".99.in", 500, [](std::string) -> std::string { return ""; },
         ".99.in line 99963: the file ends here, but the header says n = 99962"},
        {".100.in", 9, [](std::string) -> std::string { return std::string(40, '7') + "\n"; },
         ".100.in line 9: longer than any valid line (more than 32 bytes before its line ending)"},
    });
}

TEST_F(OneFault, InAnAnswerFile)
{
    expect_named({
        {".96.out", 1, [](std::string) -> std::string { return "48238"; },
         ".96.out: 48238, but the recount of its input file gives 48239"},
        {".97.out", 1, [](std::string l) { return l + "\n"; },
         ".97.out: \"38238\\n\" ends in a line ending, but an answer file has none"},
        {".98.out", 1, [](std::string l) { return "0" + l; }, ".98.out: \"047416\" has a leading zero"},
        {".99.out", 1, [](std::string l) { return "+" + l; },
         ".99.out: \"+40106\" has a plus sign, where only digits belong"},
        {".100.out", 1, [](std::string) -> std::string { return ""; }, ".100.out is empty"},
        {".100.out", 1, [](std::string l) { return " " + l; },
         ".100.out: \" 40608\" has a blank, where only digits belong"},
    });
}

// Answers that begin or end as the run's does, and no more: each is the
// file's fault, and the run does not write it.
TEST_F(OneFault, InAnAnswerThatOnlyBeginsOrEndsAsTheRunsDoes)
{
    expect_named({
        {".96.out", 1, [](std::string l) { return l.substr(0, 4); }, ".96.out: 4823, but the recount of its input file gives 48239",
         "9 of the ten files and the first 4 bytes of .96.out, which is cut short there"},
        {".96.out", 1, [](std::string l) { return l.substr(0, 1); }, ".96.out: 4, but the recount of its input file gives 48239",
         "9 of the ten files and the first 1 byte of .96.out, which is cut short there"},
        {".96.out", 1, [](std::string l) { return l.substr(1); }, ".96.out: 8239, but the recount of its input file gives 48239"},
        {".97.out", 1, [](std::string l) { return l.substr(4); }, ".97.out: 8, but the recount of its input file gives 38238"},
        {".98.out", 1, [](std::string l) { return l + "0"; }, ".98.out: 474160, but the recount of its input file gives 47416"},
        {".98.out", 1, [](std::string l) { return "1" + l; }, ".98.out: 147416, but the recount of its input file gives 47416"},
        {".99.out", 1, [](std::string l) { return l + l; }, ".99.out: 4010640106, but the recount of its input file gives 40106"},
        {".100.out", 1, [](std::string l) { return l + std::string(11, '8'); },
         ".100.out: 4060888888888888, but the recount of its input file gives 40608"},
        {".100.out", 1, [](std::string l) { return l + std::string(12, '8'); },
         ".100.out is longer than any answer (\"4060888888888888\"...)"},
        // The run's answer at the start of a file longer than any piece read at once.
        {".100.out", 1, [](std::string l) { return l + std::string(70000, '8'); },
         ".100.out is longer than any answer (\"4060888888888888\"...)"},
        {".99.out", 1, [](std::string l) { return std::string(70000, '1') + l; },
         ".99.out is longer than any answer (\"1111111111111111\"...)"},
    });
}

// Several faults in one folder, one in each of some test cases: each is
// named on its own test case's line.
TEST_F(OneFault, InSeveralTestCasesAtOnce)
{
    expect_named_together({
        // Line 1 sets the file's line ending; a DEL is shown escaped; bytes that have names; x0 out of range;
        // a header of 1 number.
        {
            {".96.in", 1, with_cr, ".96.in line 2: ends in LF, but line 1 ends in CR LF"},
            {".97.out", 1, [](std::string l) { return l + "\x7f"; },
             ".97.out: \"38238\\x7f\" has the byte 0x7f, where only digits belong"},
            {".98.in", 3, [](std::string) -> std::string { return "-895\t280\n"; },
             ".98.in line 3: a tab is not a digit, minus sign, blank or line ending"},
            {".99.in", 1, [](std::string) -> std::string { return "1001 621 99962\n"; },
             ".99.in line 1: \"1001 621 99962\": x0 = 1001 is outside -1000..1000"},
            {".100.in", 1, [](std::string) -> std::string { return "-580\n"; },
             ".100.in line 1: \"-580\" has 1 number, but the header has 3: x0 y0 n"},
        },
        // A double quote and a backslash shown escaped; a NUL byte; a two-digit leading zero; x out of range.
        {
            {".96.out", 1, [](std::string) -> std::string { return "48\"2\\39"; },
             ".96.out: \"48\\\"2\\\\39\" has '\"', where only digits belong"},
            {".98.in", 4,
             [](std::string) -> std::string {
                 return std::string(
                     "-895 2\0"
                     "80\n",
                     10);
             },
             ".98.in line 4: a NUL byte is not a digit, minus sign, blank or line ending"},
            {".99.in", 3, [](std::string) -> std::string { return "1 07\n"; },
             ".99.in line 3: \"1 07\": 07 has a leading zero"},
            {".100.in", 4, [](std::string) -> std::string { return "-1001 635\n"; },
             ".100.in line 4: \"-1001 635\": x = -1001 is outside -1000..1000"},
        },
        // The first printable byte after the blank; 16 bytes are read as an answer; 32 bytes are read as a
        // line.
        {
            {".98.in", 5, [](std::string) -> std::string { return "-895 !280\n"; },
             ".98.in line 5: '!' is not a digit, minus sign, blank or line ending"},
            {".99.out", 1, [](std::string) -> std::string { return "4010640106401064"; },
             ".99.out: 4010640106401064, but the recount of its input file gives 40106"},
            {".100.in", 10, [](std::string) -> std::string { return "1 " + std::string(30, '1') + "\n"; },
             ".100.in line 10: \"1 111111111111111111111111111111\": y = 111111111111111111111111111111 is "
             "outside -1000..1000"},
        },
        // A CR at the end of an answer; 17 bytes are not an answer; 33 bytes are not a line.
        {
            {".98.out", 1, [](std::string l) { return l + "\r"; },
             ".98.out: \"47416\\r\" ends in a line ending, but an answer file has none"},
            {".99.out", 1, [](std::string) -> std::string { return "40106401064010640"; },
             ".99.out is longer than any answer (\"4010640106401064\"...)"},
            {".100.in", 11, [](std::string) -> std::string { return "1 " + std::string(31, '1') + "\n"; },
             ".100.in line 11: longer than any valid line (more than 32 bytes before its line ending)"},
        },
    });
}

// ---- files that are no test files at all

TEST(GenCheck, BadFilesAreReportedWithoutHanging)
{
    Sandbox box;
    make_run(box, box.work(), "12345");
    const fs::path w = box.work();
    fs::remove(w / ".96.in");
    ASSERT_EQ(mkfifo((w / ".96.in").c_str(), 0644), 0);
    write_file(w / ".97.in", std::string("\x7f"
                                         "ELF\x02\x01\x01\0\0\0\n",
                                         11));
    {
        // One line of 100 MB, made without writing 100 MB: digits, then a hole.
        write_file(w / ".98.in", std::string(4096, '5'));
        fs::resize_file(w / ".98.in", 100u << 20);
    }
    fs::remove(w / ".99.out");
    fs::create_symlink("/dev/zero", w / ".99.out");
    fs::remove(w / ".100.out");
    fs::create_directory(w / ".100.out");

    const Outcome r = run_check(box, w);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(
        r.out,
        "96 bad: .96.in is a FIFO, not a regular file\n"
        "97 bad: .97.in line 1: the byte 0x7f is not a digit, minus sign, blank or line ending\n"
        "98 bad: .98.in line 1: longer than any valid line (more than 32 bytes before its line ending)\n"
        "99 bad: .99.out is a link to a character device, not a regular file\n"
        "100 bad: .100.out is a directory, not a regular file\n"
        // Found from .99.in, which gen-at dated 12345.
        "second 12345 (1970-01-01 03:25:45 UTC) writes "
        "5 of the ten files, not .96.in, .97.in, .98.in, .99.out, .100.out; to write its run again: " +
            again("12345") + "\n");

    // More of the same kind, .96.in among them again, as the search reads it too.
    Sandbox more;
    const fs::path m = more.work();
    fs::create_directory(m / ".96.in");
    write_file(m / ".97.in", "");
    fs::create_symlink("/dev/zero", m / ".98.in");
    fs::create_symlink("nowhere", m / ".99.in");
    const Outcome r2 = run_check(more, m);
    EXPECT_FALSE(r2.timed_out);
    EXPECT_EQ(r2.status, 1);
    EXPECT_EQ(r2.err, "");
    EXPECT_EQ(
        r2.out,
        "96 bad: .96.in is a directory, not a regular file\n"
        "97 bad: .97.in line 1: the file is empty\n"
        "98 bad: .98.in is a link to a character device, not a regular file\n"
        "99 bad: .99.in is a link to nothing\n"
        "100 bad: .100.in is missing\n"
        "no run found writes .96.in, .96.out, .97.in, .97.out, .98.in, .98.out, .99.in, .99.out, .100.in, "
        ".100.out\n");
}

TEST(GenCheck, AnswerFileOfOneHundredMegabytes)
{
    Sandbox box;
    make_run(box, box.work(), "12345");
    write_file(box.work() / ".96.out", "48239");
    fs::resize_file(box.work() / ".96.out", 100u << 20);
    const Outcome r = run_check(box, box.work());
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.out.substr(0, r.out.find('\n')),
        "96 bad: .96.out is longer than any answer (\"48239\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00"
        "\\x00\"...)");
    EXPECT_NE(r.out.find("writes 9 of the ten files, not .96.out;"), std::string::npos) << r.out;
}

TEST(GenCheck, MemoryLimitEndsInAVerdictOrOneLineNotACrash)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
    // Written now, far from every second of the stream: all streams are
    // searched, on a thread per core where the limit allows.
    Sandbox box;
    make_run(box, box.work(), "12345");
    for (const rlim_t megabytes : {200, 800}) {
        static rlim_t limit;  // for the child, which a plain function pointer sets up
        limit = megabytes << 20;
        const Outcome r = run_in(box, {GEN_CHECK_PATH}, [] {
            const rlimit both{limit, limit};
            setrlimit(RLIMIT_AS, &both);
        });
        if (r.status == 2) {
            EXPECT_EQ(r.err, "gen-check: cannot check .: out of memory\n") << megabytes << " MB";
        } else {
            EXPECT_EQ(r.status, 0) << megabytes << " MB: " << r.err;
            EXPECT_EQ(r.out.substr(0, kOk12345.size()), kOk12345) << megabytes << " MB";
        }
    }
}

// A first line that never ends, .96.in's, which both the verdict and the
// search for runs read: each holds no more of it than a line can be, so
// that a limit a plain check fits in still gives the verdicts.
TEST(GenCheck, FirstLineThatNeverEndsUnderAnAddressSpaceLimit)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
    constexpr rlim_t kLimit = 48u << 20;
    Sandbox box;
    make_run(box, box.work(), "12345");
    const Outcome plain = run_check(box, box.work(), address_space(kLimit));
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(plain.out.rfind(kOk12345, 0), 0u) << plain.out;
    // Digits, then a hole: 256 MiB of one line, written as 4 KiB.
    write_file(box.work() / ".96.in", std::string(4096, '5'));
    fs::resize_file(box.work() / ".96.in", 256u << 20);
    const Outcome r = run_check(box, box.work(), address_space(kLimit));
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string verdict =
        "96 bad: .96.in line 1: longer than any valid line (more than 32 bytes before its line ending)\n";
    EXPECT_EQ(r.out, ok_lines_but(96, verdict) + kSecond12345 +
                         "9 of the ten files, not .96.in; to write its run again: " + again("12345") + "\n");
}

// One file emptied, beside the run's other nine: its verdict, and the run
// named for the nine, the empty file neither written by it nor cut short.
TEST(GenCheck, EmptiedFileBesideTheRunsOtherNine)
{
    Sandbox box;
    for (std::size_t i = 0; i < 10; ++i) {
        const fs::path dir = box.root() / ("emptied" + std::to_string(i));
        make_run(box, dir, "12345");
        write_file(dir / kTen[i], "");
        const int test = 96 + static_cast<int>(i / 2);
        const std::string verdict = std::to_string(test) + " bad: " + kTen[i] +
                                    (i % 2 == 0 ? " line 1: the file is empty\n" : " is empty\n");
        const Outcome r = run_check(box, dir);
        EXPECT_EQ(r.status, 1) << kTen[i] << ": " << r.err;
        EXPECT_EQ(r.err, "") << kTen[i];
        EXPECT_EQ(r.out, ok_lines_but(test, verdict) + kSecond12345 + "9 of the ten files, not " + kTen[i] +
                             "; to write its run again: " + again("12345") + "\n")
            << kTen[i];
    }
}

// ---- the command line

TEST(GenCheck, UsageAndFolderErrors)
{
    Sandbox box;
    write_file(box.work() / "plain", "");
    fs::create_directory(box.work() / "-x");
    fs::create_directory(box.work() / "-");
    fs::create_directory_symlink(".", box.work() / "link");
    const auto usage = [](const std::string& what) {
        return "gen-check: " + what +
               " (usage: gen-check [--copy-to DEST] [--] [DIR]; gen-check --help says more)\n";
    };
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out_begins;
        std::string err;
    };
    const auto none = [](const std::string& folder) {
        return "gen-check: " + folder +
               " holds none of the ten files, neither a run's .96.in ... .100.out nor a package's 96.in ... "
               "100.ans: it may be the wrong folder\n";
    };
    const Case cases[] = {
        {{"--help"}, 0, "usage: gen-check [--copy-to DEST] [--] [DIR]\n", ""},
        {{"--bogus"}, 2, "", usage("unknown option --bogus")},
        {{"-x"}, 2, "", usage("unknown option -x")},
        {{"a", "b"}, 2, "", usage("more than one folder given")},
        {{"missing"}, 2, "", "gen-check: cannot read missing: No such file or directory\n"},
        {{"plain"}, 2, "", "gen-check: cannot read plain: Not a directory\n"},
        // After "--" a name beginning with a minus sign is a folder.
        {{"--", "-x"}, 1, "", none("-x")},
        {{"--", "--help"}, 2, "", "gen-check: cannot read --help: No such file or directory\n"},
        {{"--", "--"}, 2, "", "gen-check: cannot read --: No such file or directory\n"},
        // A bare "-" is a folder, with or without "--".
        {{"-"}, 1, "", none("-")},
        {{"--", "-"}, 1, "", none("-")},
        {{"-", "a"}, 2, "", usage("more than one folder given")},
        // A line feed in a name is shown as \n, so that the message stays one line.
        {{"new\nline"}, 2, "", "gen-check: cannot read new\\nline: No such file or directory\n"},
        {{"-\n"}, 2, "", usage("unknown option -\\n")},
        {{"--copy-to"}, 2, "", usage("--copy-to needs a folder")},
        {{"--copy-to", ""}, 2, "", usage("--copy-to needs a folder")},
        {{"--copy-to", "a", "--copy-to", "b"}, 2, "", usage("--copy-to given twice")},
        // The folder in the option's own argument, after "=".
        {{"--copy-to="}, 2, "", usage("--copy-to needs a folder")},
        {{"--copy-to=a", "--copy-to", "b"}, 2, "", usage("--copy-to given twice")},
        {{"--copy-to", "a", "--copy-to=b"}, 2, "", usage("--copy-to given twice")},
        {{"--copy-to=."}, 2, "", usage("--copy-to . is the folder checked")},
        {{"--copy-to=new/pkg", "missing"}, 2, "", "gen-check: cannot read missing: No such file or directory\n"},
        {{"--", "--copy-to=new"}, 2, "", "gen-check: cannot read --copy-to=new: No such file or directory\n"},
        {{"--copy-to-x"}, 2, "", usage("unknown option --copy-to-x")},
        // The folder checked, by any path: its files would be replaced as they are read.
        {{"--copy-to", "."}, 2, "", usage("--copy-to . is the folder checked")},
        {{"--copy-to", "link/", "--", "-x/.."}, 2, "", usage("--copy-to link/ is the folder checked")},
        // A folder that cannot be read is told before anything is made.
        {{"--copy-to", "new/pkg", "missing"},
         2,
         "",
         "gen-check: cannot read missing: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {GEN_CHECK_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Outcome r = run_in(box, argv);
        const std::string what = testing::PrintToString(c.args);
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.out.substr(0, std::string(c.out_begins).size()), c.out_begins) << what;
        if (c.status != 0) {
            EXPECT_EQ(r.out, "") << what;
        }
        EXPECT_EQ(r.err, c.err) << what;
    }
    EXPECT_FALSE(fs::exists(box.work() / "new")) << "a refused copy made its folder";
}

// ---- address space

// A folder held to the verdict of no limit under each limit: how it is
// made, its status and how its verdict begins, and the limits it meets.
struct Limited {
    const char* name;
    void (*make)(const Sandbox& box, const fs::path& dir);
    int status;
    std::string head;  // "" where the folder's own test says what its verdict is
    int rounds;
    bool promised;  // the limits gen-check(1) names; else those about its smallest
};

class EveryLimit : public testing::TestWithParam<Limited> {};

TEST_P(EveryLimit, GivesTheVerdictOfNone)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limits leave";
#endif
    const Limited& p = GetParam();
    Sandbox box;
    const fs::path dir = box.root() / "run";
    ASSERT_NO_FATAL_FAILURE(p.make(box, dir));
    const Outcome free = run_check(box, dir);
    ASSERT_EQ(free.status, p.status) << free.err;
    ASSERT_NE(free.out.find("writes "), std::string::npos) << free.out;
    if (!p.head.empty()) {
        ASSERT_EQ(free.out.rfind(p.head, 0), 0u) << free.out;
    }
    // From the smallest limit gen-check(1) promises up; where only the soft
    // limit is set, it is the one that holds. Or a megabyte at a time from
    // one below it.
    using Limits = std::vector<std::pair<rlim_t, bool>>;
    const Limits limits = p.promised ? Limits{{8, false},  {8, true},   {32, false},  {48, false},
                                              {64, false}, {100, true}, {200, false}, {400, true}}
                                     : Limits{{7, false}, {7, true}, {8, false},  {8, true},
                                              {9, false}, {9, true}, {10, false}, {10, true}};
    for (const auto& [megabytes, soft_only] : limits)
        for (int round = 0; round < p.rounds; ++round) {
            const Outcome r = run_check(box, dir, address_space(megabytes << 20, soft_only));
            const std::string what =
                std::to_string(megabytes) + " MB" + (soft_only ? " soft" : "") + ", round " + std::to_string(round);
            EXPECT_FALSE(r.timed_out) << what;
            EXPECT_EQ(r.status, p.status) << what << " (-1: a signal): " << r.err;
            EXPECT_EQ(r.out, free.out) << what;
            EXPECT_EQ(r.err, "") << what;
        }
}

// .96.in dated as written, today, far from every second of the stream: all
// streams are searched, on as many threads as each limit affords. Without
// .96.in, the run is followed back from .97.in, to more than one seed:
// where threads are asked for most.
INSTANTIATE_TEST_SUITE_P(
    AddressSpace, EveryLimit,
    testing::Values(
        Limited{"Valid", [](const Sandbox& box, const fs::path& dir) { make_run(box, dir); }, 0, kOk12345, 2,
                true},
        Limited{"WrongAnswer",
                [](const Sandbox& box, const fs::path& dir) {
                    ASSERT_NO_FATAL_FAILURE(make_run(box, dir));
                    fs::remove(dir / ".98.out");
                    write_file(dir / ".98.out", "47415");
                },
                1, ok_lines_but(98, "98 bad: .98.out: 47415, but the recount of its input file gives 47416\n"), 1,
                true},
        Limited{"WithoutTheFirstInput",
                [](const Sandbox& box, const fs::path& dir) {
                    ASSERT_NO_FATAL_FAILURE(make_run(box, dir));
                    fs::remove(dir / ".96.in");
                },
                1, "", 1, false},
        Limited{"Mixed", [](const Sandbox& box, const fs::path& dir) { make_mixed(box, dir); }, 0, "", 1, false}),
    [](const testing::TestParamInfo<Limited>& info) { return std::string(info.param.name); });

TEST(AddressSpace, TooLittleForTheCheckGivesOneLine)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limits leave";
#endif
    Sandbox box;
    ASSERT_NO_FATAL_FAILURE(make_run(box, box.work()));
    const Outcome free = run_check(box, box.work());
    ASSERT_EQ(free.status, 0) << free.err;
    // Down from a limit the check fits in, to the first it does not fit in:
    // there the program has started, and must say that it cannot check,
    // before its arguments are read or after. Fine steps: the check itself
    // needs little beyond what the program needs to start. Coarse steps
    // first, to the last limit it fits in, some 2.7 MiB here; then the fine
    // ones from there.
    constexpr rlim_t kCoarse = 256, kFine = 32;
    rlim_t step = kCoarse;
    for (rlim_t kib = 7 << 10; kib >= 1 << 10; kib -= step) {
        const Outcome r = run_check(box, box.work(), address_space(kib << 10));
        if (r.status == 0) {
            EXPECT_EQ(r.out, free.out) << kib << " KiB";
            continue;
        }
        if (step == kCoarse && kib != 7 << 10) {
            kib += kCoarse;
            step = kFine;
            continue;
        }
        EXPECT_EQ(r.status, 2) << kib << " KiB (-1: a signal): " << r.err;
        EXPECT_EQ(r.out, "") << kib << " KiB";
        EXPECT_TRUE(r.err == "gen-check: cannot check " + box.work().string() + ": out of memory\n" ||
                    r.err == "gen-check: cannot check: out of memory\n")
            << kib << " KiB: " << r.err;
        return;
    }
    FAIL() << "the check was done even in 1 MiB of address space";
}

// Under a limit a program has started in, with a status of its own, it
// starts in every larger one too: nothing it sets up at its start is to take
// the memory that what follows needs, where without it the program ran. Each
// limit from some 1.5 MiB, in fine steps, for a program's start alone: the
// dynamic loader maps the C library first, and gen-check starts from some
// 3.9 MiB (4.2 in the coverage build).
TEST(AddressSpace, ProgramStartedUnderALimitStartsUnderEveryLargerOne)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limits leave";
#endif
    Sandbox box;
    for (const char* program : {GEN_AT_PATH, GEN_CHECK_PATH}) {
        const std::string version = run_in(box, {program, "--version"}).out;
        rlim_t started = 0;
        for (rlim_t kib = 1536; kib <= 6144; kib += 32) {
            const Outcome r = run_in(box, {program, "--version"}, address_space(kib << 10));
            const bool own = r.status == 0 || r.status == 2;
            if (own && started == 0)
                started = kib;
            if (started == 0)
                continue;
            const std::string what = std::string(program) + " at " + std::to_string(kib) +
                                     " KiB, started at " + std::to_string(started) + " KiB";
            EXPECT_TRUE(own) << what << ": status " << r.status << " (-1: a signal)";
            // The version whole, or one line of why not.
            if (r.status == 0) {
                EXPECT_EQ(r.out + r.err, version) << what;
            } else {
                EXPECT_EQ(r.out, "") << what;
                EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
            }
        }
        EXPECT_NE(started, 0u) << program << " did not start even in 6 MiB of address space";
    }
}

// ---- the stack

TEST(Stack, SixteenKiBAsGenAtRunsIn)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's frames need more stack than the limit leaves";
#endif
    // Where the process's stack is this small, the work runs on threads of
    // a stack of their own, and the first thread keeps to small frames.
    Sandbox box;
    ASSERT_NO_FATAL_FAILURE(make_run(box, box.work()));
    const Outcome free = run_check(box, box.work());
    ASSERT_EQ(free.status, 0) << free.err;
    for (int i = 0; i < 10; ++i) {
        const Outcome r = run_check(box, box.work(), limit_stack_to_16_kib);
        EXPECT_EQ(r.status, 0) << "run " << i << " (-1: a signal): " << r.err;
        EXPECT_EQ(r.out, free.out) << "run " << i;
        EXPECT_EQ(r.err, "") << "run " << i;
    }
    // And as a user meets it, at the limit the programs are held to: the
    // stack moved at random, the environment on it, the loader first.
    for (int i = 0; i < 40; ++i) {
        const Outcome r = run_check(box, box.work(), limit_stack_to_32_kib);
        EXPECT_EQ(r.status, 0) << "run " << i << " at random places (-1: a signal): " << r.err;
        EXPECT_EQ(r.out, free.out) << "run " << i << " at random places";
    }
    // gen-at, the reference, in the same surroundings.
    const Outcome made = run_in(box, {GEN_AT_PATH, "12345"}, limit_stack_to_16_kib);
    EXPECT_EQ(made.status, 0) << made.err;
}

// Started under `ulimit -s 32` with an environment of `bytes` (one variable,
// as a shell's LS_COLORS), where the stack is placed at random: how many of
// `starts` ended by a signal, and the statuses of the others (kExecRefused:
// the kernel would not start it, too big an environment).
constexpr int kExecRefused = 124;
struct Starts {
    int signals = 0;
    std::set<int> statuses;
};

Starts start_under_small_stack(const fs::path& dir, const std::vector<std::string>& argv, std::size_t bytes,
                               int starts)
{
    std::string variable = "LS_COLORS=" + std::string(bytes, 'x');
    std::vector<char*> env{bytes > 0 ? variable.data() : nullptr, nullptr};
    std::vector<std::string> args = argv;
    std::vector<char*> arg_ptrs;
    for (std::string& a : args)
        arg_ptrs.push_back(a.data());
    arg_ptrs.push_back(nullptr);
    Starts result;
    for (int i = 0; i < starts; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            const rlimit limit{32 << 10, RLIM_INFINITY};
            if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 || chdir(dir.c_str()) != 0 ||
                setrlimit(RLIMIT_STACK, &limit) != 0)
                _exit(125);
            execve(arg_ptrs[0], arg_ptrs.data(), env.data());
            _exit(errno == E2BIG ? kExecRefused : 126);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid)
            break;
        if (WIFSIGNALED(status))
            ++result.signals;
        else
            result.statuses.insert(WEXITSTATUS(status));
    }
    return result;
}

TEST(Stack, ThirtyTwoKiBWithTheEnvironmentOfAUsersShell)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's runtime needs more stack than the limit leaves";
#endif
    // The folder held as a run holds it: each program starts through the
    // dynamic loader, takes its first steps and refuses, with its status.
    // Environments up to 8 KiB; the programs start from `ulimit -s 24` with
    // that much, and at 32 KiB with up to some 18 KB, above which the kernel
    // and the loader cannot place it with the random offset now and then.
    Sandbox box;
    const int held = open(box.work().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    struct Program {
        std::vector<std::string> argv;
        int status;
    };
    const Program programs[] = {
        {{GEN_PATH}, 1},
        {{GEN_AT_PATH, "12345"}, 1},
        {{GEN_AT_PATH, "--help"}, 0},
        {{GEN_CHECK_PATH, "."}, 2},
        {{GEN_CHECK_PATH, "--copy-to", "P", "."}, 2},
    };
    for (const std::size_t bytes : {0, 1024, 2048, 3000, 4096, 6144, 8000, 8192})
        for (const Program& p : programs) {
            const std::string what =
                testing::PrintToString(p.argv) + " with " + std::to_string(bytes) + " bytes of environment";
            const Starts starts = start_under_small_stack(box.work(), p.argv, bytes, 40);
            EXPECT_EQ(starts.signals, 0) << what;
            EXPECT_EQ(starts.statuses, std::set<int>{p.status}) << what;
        }
    // From 32 KiB of environment the kernel refuses to start any program
    // under this limit, these as well.
    for (const Program& p : programs) {
        const Starts starts = start_under_small_stack(box.work(), p.argv, 32 << 10, 5);
        EXPECT_EQ(starts.signals, 0) << testing::PrintToString(p.argv) << " with 32 KiB of environment";
        EXPECT_EQ(starts.statuses, std::set<int>{kExecRefused}) << testing::PrintToString(p.argv);
    }
    close(held);
}

TEST(Stack, ThirtyTwoKiBWhereALaterTestCaseIsFollowedBack)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's frames need more stack than the limit leaves";
#endif
    // The deepest path, with the stack at random places and the environment
    // on it: a frame of the check on the first thread overruns it now and then.
    Sandbox box;
    ASSERT_NO_FATAL_FAILURE(make_run_without_first(box, box.work()));
    const Outcome free = run_check(box, box.work());
    ASSERT_EQ(free.status, 1) << free.err;
    for (int i = 0; i < 100; ++i) {
        const Outcome r = run_check(box, box.work(), limit_stack_to_32_kib);
        ASSERT_EQ(r.status, 1) << "run " << i << " (-1: a signal): " << r.err;
        ASSERT_EQ(r.out, free.out) << "run " << i;
    }
}

// ---- a standard output that takes nothing

void stdout_to_closed_pipe()
{
    int ends[2];
    if (pipe(ends) != 0 || close(ends[0]) != 0 || dup2(ends[1], 1) != 1)
        _exit(125);
    close(ends[1]);
}

void stdout_to_full_device()
{
    const int fd = open("/dev/full", O_WRONLY);
    if (fd < 0 || dup2(fd, 1) != 1)
        _exit(125);
    close(fd);
}

void stdout_closed() { close(1); }

TEST(GenCheck, StandardOutputThatCannotBeWritten)
{
    Sandbox box;
    ASSERT_NO_FATAL_FAILURE(make_run(box, box.work()));
    struct Case {
        const char* what;
        void (*in_child)();
    };
    const Case cases[] = {
        {"a pipe whose reader has gone", stdout_to_closed_pipe},
        {"/dev/full", stdout_to_full_device},
        {"closed", stdout_closed},
    };
    // With --copy-to the check's lines are told before the copy: where they
    // cannot be, nothing is copied.
    const fs::path dest = box.root() / "package";
    for (const Case& c : cases)
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{box.work().string()}, {"--help"}, {"--copy-to", dest.string(), "."}}) {
            std::vector<std::string> argv = {GEN_CHECK_PATH};
            argv.insert(argv.end(), args.begin(), args.end());
            const std::string what = std::string(c.what) + ", " + args.front();
            const Outcome r = run_in(box, argv, c.in_child);
            EXPECT_EQ(r.status, 2) << what << " (-1: a signal)";
            EXPECT_EQ(r.out, "") << what;
            EXPECT_EQ(r.err, "gen-check: cannot write the standard output\n") << what;
            EXPECT_FALSE(fs::exists(dest)) << what << ": copied";
            fs::remove_all(dest);
        }
}

// ---- modification times at the ends of the range

// "YYYY-MM-DD hh:mm:ss" by the C library, where it can tell.
bool libc_date(long long second, std::string& text)
{
    const time_t t = static_cast<time_t>(second);
    tm parts{};
    if (gmtime_r(&t, &parts) == nullptr)
        return false;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900LL,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    text = buffer;
    return true;
}

TEST(GenCheck, ModificationTimeAtTheEndsOfTheRange)
{
    Sandbox box;
    ASSERT_NO_FATAL_FAILURE(make_run(box, box.work()));
    const fs::path in = box.work() / ".96.in";
    // The file system clamps what it cannot hold (ext4: 1901 to 2446): the
    // time it keeps is the one that counts. The last two ask for its limits.
    const long long asked[] = {-2785708037LL, -9223372037LL, 253402300799LL,
                               std::numeric_limits<long long>::max(), std::numeric_limits<long long>::min()};
    for (const long long time : asked) {
        ASSERT_TRUE(set_mtime(in, time)) << time;
        const long long held = mtime_of(in);
        const std::string what = "asked " + std::to_string(time) + ", held " + std::to_string(held);
        const Outcome r = run_check(box, box.work());
        EXPECT_EQ(r.status, 0) << what << ": " << r.err;
        EXPECT_EQ(r.err, "") << what;
        ASSERT_EQ(r.out.rfind(kOk12345, 0), 0u) << what << ":\n" << r.out;
        const std::string summary = r.out.substr(kOk12345.size());

        const std::string s = std::to_string(nearest_of_stream(12345, held));
        const std::string tail = " UTC) writes all ten files; to write them again: " + again(s) + "\n";
        std::string date;
        if (libc_date(nearest_of_stream(12345, held), date)) {
            EXPECT_EQ(summary, "second " + s + " (" + date + tail) << what;
        } else {
            const std::string head = "second " + s + " (";
            EXPECT_EQ(summary.rfind(head, 0), 0u) << what << ": " << summary;
            EXPECT_GT(summary.size(), head.size() + tail.size()) << what << ": " << summary;
            EXPECT_EQ(summary.substr(summary.size() - std::min(summary.size(), tail.size())), tail)
                << what << ": " << summary;
        }
    }
}

TEST(GenCheck, ModificationTimePast32Bits)
{
    Sandbox box;
    const fs::path dir = box.root() / "mixed";
    ASSERT_NO_FATAL_FAILURE(make_mixed(box, dir));
    ASSERT_NO_FATAL_FAILURE(set_modified(dir / ".97.in", 5000000000LL));
    const Outcome r = run_check(box, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // 12345's stream's second nearest to 5000000000 is 12345 + 2 * 2^31.
    EXPECT_NE(r.out.find("\nsecond 4294979641 (2106-02-07 09:54:01 UTC) writes .97.out"), std::string::npos)
        << r.out;
}

}  // namespace
