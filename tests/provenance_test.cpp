// Which run writes which of a folder's files: folders put together from the
// files of several runs, runs that share files or lie far back, and the
// commands printed writing each run again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runs.h"
#include "sandbox.h"

namespace fs = std::filesystem;
using sandbox::Outcome;
using sandbox::read_file;
using sandbox::run_in;
using sandbox::Sandbox;
using sandbox::write_file;
using namespace runs;

namespace {

// ---- every file's run, in folders put together from several

// Runs chosen for what their test cases take: 1766000688's test 96 has a
// centre where points stick and are drawn anew; 1797000016's tests 96 and 97
// redraw a candidate; 1797000017's test 98 has n = 100000; 1797000023's test
// 97 has n = 99900 and nothing redrawn, the fewest draws a test case takes;
// 1797000993's test 97 has another input file than 12345's but the same
// answer, 38238; 1797001390's test 96 has n = 100000 and redraws a
// candidate, more draws than n = 100000 takes alone.
class Attribution : public testing::Test {
protected:
    // Made once for the whole suite, so a run that one test makes is there for the later tests,
    // and make_runs skips it.
    static void SetUpTestSuite() { runs_ = new Sandbox; }

    // The runs of `seeds` that are not made yet, all at once: one after
    // another they would take most of these tests' time.
    static void make_runs(const std::vector<std::string>& seeds)
    {
        std::vector<std::thread> makers;
        // `seeds` must not name a seed twice: its folder may not be there yet when the second copy
        // is looked up, and two threads would then write the same run. expect_summaries drops
        // repeats before it calls this.
        for (const std::string& seed : seeds)
            if (!fs::exists(runs_->root() / seed))
                makers.emplace_back([seed] {
                    Sandbox own;  // for what gen-at prints
                    make_run(own, runs_->root() / seed, seed);
                });
        // Every thread is joined before the return, since callers copy the files right away and
        // destroying a thread that is still joinable ends the program.
        for (std::thread& maker : makers)
            maker.join();
    }
    static void TearDownTestSuite()
    {
        delete runs_;
        runs_ = nullptr;
    }

    // Each file from the run of the seed given for it, dated a second after
    // that seed, as gen would have left it.
    static void put_together(const fs::path& dir,
                             const std::vector<std::pair<std::string, std::string>>& files)
    {
        for (const auto& [seed, file] : files) {
            // copy_file throws when the target exists, so `files` may name each file only once and
            // `dir` must not hold any of them yet.
            fs::copy_file(runs_->root() / seed / file, dir / file);
            // Set after the copy, which would otherwise leave a date of its own: a file of seed
            // 12345 is dated 12346.
            set_modified(dir / file, std::stoll(seed) + 1);
        }
    }

    struct Row {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        // Called once the files are in place and dated. An edit that writes a file gives it the
        // present time, so it has to set the date again itself.
        void (*edit)(const fs::path& dir);
        // In the rows below this is 0 where all ten files are there, whole, and each answer fits
        // the run of its input file, even if several runs share the folder; it is 1 in the others.
        int status;
        std::string summary;
    };

    // Each row's folder checked: its status and its summary.
    static void expect_summaries(const std::vector<Row>& rows);

    // One folder for each seed, named by the seed, under root(). The tests copy or read these
    // files and change only the copies, so the runs stay fit to compare with.
    static Sandbox* runs_;
};
Sandbox* Attribution::runs_ = nullptr;

// What the summary says of a run's files.
std::string writes(const std::string& second, const std::string& date, const std::string& files)
{
    // The wording for a folder that more than one run, or a run and files of none, account for. A
    // run that stands alone in the summary is worded otherwise, and those rows spell their text
    // out.
    return "second " + second + " (" + date + " UTC) writes " + files +
           "; to write its run again: " + again(second) + "\n";
}

// The ten files but those given, all from one seed.
std::vector<std::pair<std::string, std::string>> all_from(const std::string& seed,
                                                          const std::vector<std::string>& but = {})
{
    std::vector<std::pair<std::string, std::string>> files;
    // Goes through kTen rather than `but`, so the files keep kTen's order and a name in `but` that
    // is not among the ten has no effect.
    for (const char* name : kTen)
        if (std::find(but.begin(), but.end(), name) == but.end())
            files.emplace_back(seed, name);
    return files;
}

// Takes `a` by value to extend and return it. Repeats are not dropped, so the two lists must not
// share a file name, or put_together would throw on the second copy.
std::vector<std::pair<std::string, std::string>> joined(
    std::vector<std::pair<std::string, std::string>> a,
    const std::vector<std::pair<std::string, std::string>>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Attribution, EveryFileGoesToTheRunThatWritesIt)
{
    // Both lists are passed as the files to leave out: all_from("1797000023", tests_98_100) gives
    // that run's files of tests 96 and 97.
    const std::vector<std::string> tests_96_97 = {".96.in", ".96.out", ".97.in", ".97.out"};
    const std::vector<std::string> tests_98_100 = {".98.in",  ".98.out", ".99.in",
                                                   ".99.out", ".100.in", ".100.out"};
    const auto none = [](const fs::path&) {};
    // Summary lines are expected in the order of the files, not of the seconds: 1797000023 comes
    // before 1797000017 where it has .96.in. In the last row the five answer files are there
    // without their input files, which leads to no run, and all ten names are listed.
    expect_summaries({
        {".96.in missing: found from .97.in, back over a test case with points drawn anew",
         all_from("1766000688", {".96.in"}), none, 1,
         "second 1766000688 (2025-12-17 19:44:48 UTC) writes 9 of the ten files, not .96.in; to write its "
         "run again: " +
             again("1766000688") + "\n"},
        {".96.in with a point line edited", all_from("12345"),
         [](const fs::path& dir) {
             const std::string text = read_file(dir / ".96.in");
             // Keeps the first line, replaces the second and takes up the text again at the second
             // line's newline: "A\nB\nC\n" becomes "A\n43 -935\nC\n".
             write_file(dir / ".96.in", text.substr(0, text.find('\n') + 1) + "43 -935" +
                                            text.substr(text.find('\n', text.find('\n') + 1)));
             // The date put_together gave it, 12345 + 1, which the write has just replaced with
             // the present.
             set_modified(dir / ".96.in", 12346);
         },
         1,  // the point moved to another direction
         "second 12345 (1970-01-01 03:25:45 UTC) writes 9 of the ten files, not .96.in; to write its run "
         "again: " +
             again("12345") + "\n"},
        {"two runs: the second found back over a test case of n = 99900",
         joined(all_from("1797000023", tests_98_100), all_from("1797000017", tests_96_97)), none, 0,
         writes("1797000023", "2026-12-11 14:40:23", ".96.in, .96.out, .97.in, .97.out") +
             writes("1797000017", "2026-12-11 14:40:17",
                    ".98.in, .98.out, .99.in, .99.out, .100.in, .100.out")},
        {"three runs, through redrawn candidates and n = 100000",
         joined(joined(all_from("12345", {".97.in", ".97.out", ".98.in", ".98.out", ".99.in", ".99.out",
                                          ".100.in", ".100.out"}),
                       all_from("1797000016",
                                {".96.in", ".96.out", ".99.in", ".99.out", ".100.in", ".100.out"})),
                all_from("1797000017", {".96.in", ".96.out", ".97.in", ".97.out", ".98.in", ".98.out"})),
         none, 0,
         writes("12345", "1970-01-01 03:25:45", ".96.in, .96.out") +
             writes("1797000016", "2026-12-11 14:40:16", ".97.in, .97.out, .98.in, .98.out") +
             writes("1797000017", "2026-12-11 14:40:17", ".99.in, .99.out, .100.in, .100.out")},
        {"only the last test case",
         {{"1797000023", ".100.in"}, {"1797000023", ".100.out"}},
         none,
         1,
         "second 1797000023 (2026-12-11 14:40:23 UTC) writes 2 of the ten files, not .96.in, .96.out, "
         ".97.in, "
         ".97.out, .98.in, .98.out, .99.in, .99.out; to write its run again: " +
             again("1797000023") + "\n"},
        {"one input file in CR LF among LF ones", all_from("1797000017"),
         [](const fs::path& dir) {
             // Only the line ends change, and the row still expects all ten files from one run and
             // status 0.
             write_file(dir / ".98.in", to_crlf(read_file(dir / ".98.in")));
             set_modified(dir / ".98.in", 1797000018);
         },
         0,
         "second 1797000017 (2026-12-11 14:40:17 UTC) writes all ten files; to write them again: " +
             again("1797000017") + "\n"},
        {"an answer file from another run than its input file",
         joined(all_from("12345", {".96.in", ".96.out", ".97.out"}),
                {{"1766000688", ".96.in"}, {"1766000688", ".96.out"}, {"1766000688", ".97.out"}}),
         none, 1,
         writes("1766000688", "2025-12-17 19:44:48", ".96.in, .96.out, .97.out") +
             writes("12345", "1970-01-01 03:25:45",
                    ".97.in, .98.in, .98.out, .99.in, .99.out, .100.in, .100.out")},
        {"no run at all", all_from("12345", {".96.in", ".97.in", ".98.in", ".99.in", ".100.in"}), none, 1,
         "no run found writes .96.in, .96.out, .97.in, .97.out, .98.in, .98.out, .99.in, .99.out, .100.in, "
         ".100.out\n"},
    });
}

TEST_F(Attribution, RunsThatShareFilesOrLieFarBack)
{
    const auto none = [](const fs::path&) {};
    // The last row expects 2147495993, which is 12345 + 2^31, though the files come from seed
    // 12345. With .96.in dated 1797000000, that second lies 350495993 seconds away and 12345
    // itself 1796987655.
    expect_summaries({
        {".96.in missing: found from .97.in, back over a test case of n = 100000 and a redraw",
         all_from("1797001390", {".96.in"}), none, 1,
         "second 1797001390 (2026-12-11 15:03:10 UTC) writes 9 of the ten files, not .96.in; to write its "
         "run again: " +
             again("1797001390") + "\n"},
        {"an answer file that two runs write goes to the run of its input file",
         joined(all_from("12345", {".97.in", ".97.out"}),
                {{"1797000993", ".97.in"}, {"1797000993", ".97.out"}}),
         none, 0,
         writes("12345", "1970-01-01 03:25:45",
                ".96.in, .96.out, .98.in, .98.out, .99.in, .99.out, .100.in, .100.out") +
             writes("1797000993", "2026-12-11 14:56:33", ".97.in, .97.out")},
        {"the run found first, from a cut .96.in, named for it and listed first, then the files of none",
         joined(all_from("12345", {".96.out", ".97.in", ".97.out"}),
                {{"1797000016", ".97.in"}, {"1797000016", ".97.out"}}),
         [](const fs::path& dir) {
             const std::string text = read_file(dir / ".96.in");
             // Cuts the file after its tenth line. The summary must then name the run for those 10
             // lines and list it first, although .97.in comes from the other run.
             write_file(dir / ".96.in", text.substr(0, sandbox::first_lines_size(text, 10)));
             set_modified(dir / ".96.in", 12346);
         },
         1,
         writes(
             "12345", "1970-01-01 03:25:45",
             ".98.in, .98.out, .99.in, .99.out, .100.in, .100.out and the first 10 lines of .96.in, which is "
             "cut short there") +
             writes("1797000016", "2026-12-11 14:40:16", ".97.in, .97.out") +
             "no run found writes .96.out\n"},
        {"only test 96, dated far from its second: all streams searched for .96.in",
         {{"12345", ".96.in"}, {"12345", ".96.out"}},
         [](const fs::path& dir) { set_modified(dir / ".96.in", 1797000000); },
         1,
         "second 2147495993 (2038-01-19 06:39:53 UTC) writes 2 of the ten files, not .97.in, .97.out, "
         ".98.in, "
         ".98.out, .99.in, .99.out, .100.in, .100.out; to write its run again: " +
             again("2147495993") + "\n"},
    });
}

void Attribution::expect_summaries(const std::vector<Row>& rows)
{
    std::vector<std::string> seeds;
    // Each seed is kept once, however many rows use it, as make_runs requires.
    for (const Row& row : rows)
        for (const auto& [seed, file] : row.files)
            if (std::find(seeds.begin(), seeds.end(), seed) == seeds.end())
                seeds.push_back(seed);
    make_runs(seeds);
    for (const Row& row : rows) {
        // A new folder for each row: files left from the row before would clash in put_together or
        // fill in for one that a row leaves out.
        Sandbox box;
        put_together(box.work(), row.files);
        row.edit(box.work());
        const Outcome r = run_check(box, box.work());
        // EXPECT, not ASSERT, so a row that fails does not keep the later ones from being checked;
        // `what` tells which one it was.
        EXPECT_EQ(r.status, row.status) << row.what << "\n" << r.out;
        // Nothing may go to the error stream, not even in the rows that expect status 1.
        EXPECT_EQ(r.err, "") << row.what;
        EXPECT_EQ(last_lines(r.out, 5), row.summary) << row.what;
    }
}

TEST_F(Attribution, TheCommandsWriteTheirRunsAgain)
{
    // Called directly, since this test does not go through expect_summaries. Runs already made by
    // an earlier test are used as they are.
    make_runs({"1797000023", "1797000017"});
    Sandbox box;
    put_together(
        box.work(),
        joined(all_from("1797000023", {".98.in", ".98.out", ".99.in", ".99.out", ".100.in", ".100.out"}),
               all_from("1797000017", {".96.in", ".96.out", ".97.in", ".97.out"})));
    const Outcome r = run_check(box, box.work());
    ASSERT_EQ(r.status, 0) << r.out;
    // This wording appears for a run that writes part of the folder; one that writes all ten has
    // "to write them again" instead. The folder is therefore put together from two runs.
    const std::string marker = "; to write its run again: ";
    int commands = 0;
    for (std::size_t at = r.out.find(marker); at != std::string::npos; at = r.out.find(marker, at + 1)) {
        const std::size_t start = at + marker.size();
        // Runs from the end of the marker up to the newline, which is left out. Without a newline,
        // substr would stop at the end of the output.
        const std::string command = r.out.substr(start, r.out.find('\n', start) - start);
        // Relies on the seed being the last word of the command: one that ends in " 1797000017"
        // gives "1797000017", the name of that run's folder under runs_.
        const std::string seed = command.substr(command.rfind(' ') + 1);
        // Empty for each command, so the files compared below can only come from the command just
        // run.
        Sandbox fresh;
        const Outcome written = run_in(fresh, {"/bin/sh", "-c", command});
        // ASSERT, because after a command that failed there may be no files to compare.
        ASSERT_EQ(written.status, 0) << command << ": " << written.err;
        // All ten are compared, not just those the summary gave to this run, since the command is
        // to write the whole run.
        for (const char* name : kTen)
            EXPECT_TRUE(
                sandbox::same_text(read_file(fresh.work() / name), read_file(runs_->root() / seed / name)))
                << command << ": " << name;
        ++commands;
    }
    // Without this count the test would pass when the marker is not found at all, as the loop
    // would then check nothing.
    EXPECT_EQ(commands, 2) << r.out;
}

}  // namespace
