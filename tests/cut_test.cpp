// Files cut short: by hand at every kind of place in each file of a run, at
// each byte around a line's end in either ending, and runs stopped by a
// file-size limit or a full disk; the summary says which run's file each
// holds, and how much of it, and the command it prints writes that run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <string>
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

// ---- a file cut short

// 57602 as "57,602", as the summary counts lines and bytes.
std::string with_commas(long long n)
{
    std::string digits = std::to_string(n);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

// What the summary says a file cut after `size` bytes of `whole` holds.
std::string held_of(const std::string& whole, std::size_t size, const std::string& name, bool answer)
{
    const std::string part = whole.substr(0, size);
    const long long lines = std::count(part.begin(), part.end(), '\n');
    const long long bytes =
        static_cast<long long>(size - (part.rfind('\n') == std::string::npos ? 0 : part.rfind('\n') + 1));
    const auto counted = [](long long n, const char* what) {
        return with_commas(n) + " " + what + (n == 1 ? "" : "s");
    };
    std::string held;
    if (answer || lines == 0)
        held = counted(bytes, "byte");
    else if (bytes == 0)
        held = counted(lines, "line");
    else
        held = counted(lines, "line") + " and " + counted(bytes, "byte");
    return "the first " + held + " of " + name + ", which is cut short there";
}

// A file cut short, by hand, at a line's end or inside a line, in each file
// of a run: the summary names the run's second for it, and how much of the
// run's file it holds. The run made once, dated so that it is found near.
class CutShort : public testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite()
    {
        base_ = new Sandbox;
        make_run(*base_, base_->work());
    }
    static void TearDownTestSuite()
    {
        delete base_;
        base_ = nullptr;
    }
    // gen-check on the run with `name` holding `text` alone.
    static Outcome check_with(const std::string& name, const std::string& text)
    {
        Sandbox box;
        link_run(base_->work(), box.work());
        fs::remove(box.work() / name);
        write_file(box.work() / name, text);
        for (const char* file : kTen)
            if (!set_mtime(box.work() / file, 12346))
                return {};
        return run_check(box, box.work());
    }
    static std::string last_line(const std::string& out)
    {
        return out.size() < 2 ? out : out.substr(out.rfind('\n', out.size() - 2) + 1);
    }
    static Sandbox* base_;
};
Sandbox* CutShort::base_ = nullptr;

TEST_P(CutShort, EachFileOfTheRun)
{
    const int i = GetParam();
    const std::string name = kTen[i];
    const bool answer = i % 2 == 1;
    const std::string text = read_file(base_->work() / name);
    // Inside a line, at a line's end, in the header (inputs); inside the digits (answers).
    std::vector<std::size_t> cuts;
    if (answer) {
        cuts = {3, 1};
    } else {
        std::size_t inside = text.size() * static_cast<std::size_t>(i + 3) / 13;
        while (text[inside - 1] == '\n' || text[inside] == '\n')
            ++inside;
        cuts = {inside, sandbox::first_lines_size(text, 1000 * (i + 1) + 7), 10};
    }
    for (const std::size_t cut : cuts) {
        const Outcome r = check_with(name, text.substr(0, cut));
        EXPECT_EQ(r.status, 1) << cut;
        EXPECT_EQ(r.err, "") << cut;
        const int test = 96 + i / 2;
        EXPECT_NE(r.out.find(std::to_string(test) + " bad: " + name), std::string::npos) << cut << ":\n"
                                                                                         << r.out;
        EXPECT_EQ(last_line(r.out), kSecond12345 + std::string("9 of the ten files and ") +
                                        held_of(text, cut, name, answer) +
                                        "; to write its run again: " + again("12345") + "\n")
            << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CutShort, testing::Range(0, 10), [](const testing::TestParamInfo<int>& info) {
    std::string name = kTen[info.param];
    std::replace(name.begin(), name.end(), '.', '_');
    return "File" + name;
});

// An input file in CR LF, as the Windows build writes it, cut before a
// line's CR, between the CR and its LF, and at a line's end; and answer
// files that begin no answer of the run, or hold nothing, which are not cut
// short from it.
TEST_F(CutShort, InCrLfOrNotFromTheRun)
{
    std::string crlf;
    for (const char c : read_file(base_->work() / ".98.in"))
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::size_t at_end = sandbox::first_lines_size(crlf, 777);
    for (const std::size_t cut : {at_end - 2, at_end - 1, at_end}) {
        const Outcome r = check_with(".98.in", crlf.substr(0, cut));
        EXPECT_EQ(r.status, 1) << cut;
        EXPECT_EQ(last_line(r.out), kSecond12345 + std::string("9 of the ten files and ") +
                                        held_of(crlf, cut, ".98.in", false) +
                                        "; to write its run again: " + again("12345") + "\n")
            << cut;
    }
    for (const char* text : {"48", ""}) {
        const Outcome r = check_with(".97.out", text);
        EXPECT_EQ(r.status, 1) << '"' << text << '"';
        EXPECT_EQ(last_line(r.out), kSecond12345 +
                                        std::string("9 of the ten files, not .97.out; to write its run "
                                                    "again: ") +
                                        again("12345") + "\n")
            << '"' << text << '"';
    }
}

// An input file in CR LF and in LF cut at each byte around a line's ending:
// before a line's last byte, after it (before the CR), between the CR and
// the LF, after the LF and one byte on; in the header and in a later line.
// The bytes held of the line cut are those in the file, its CR one of them.
// An instance for each line ending and line, each check taking a second
// under the sanitizers.
struct LineCut {
    bool in_crlf;
    long line;
};
const LineCut kLineCuts[] = {{true, 1}, {true, 2}, {true, 2345}, {false, 1}, {false, 2}, {false, 2345}};

class CutAroundALineEnding : public CutShort {};

TEST_P(CutAroundALineEnding, AtEachByte)
{
    const LineCut& c = kLineCuts[GetParam()];
    const std::string lf = read_file(base_->work() / ".99.in");
    std::string crlf;
    for (const char ch : lf)
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    const std::string& text = c.in_crlf ? crlf : lf;
    const std::size_t ending = c.in_crlf ? 2 : 1;
    const std::size_t end = sandbox::first_lines_size(text, c.line);  // after its LF
    const std::size_t body_end = end - ending;                        // after its last byte
    std::vector<std::size_t> cuts = {body_end - 1, body_end, end, end + 1};
    if (c.in_crlf)
        cuts.push_back(body_end + 1);  // between the CR and the LF
    for (const std::size_t cut : cuts) {
        const std::string what = std::string(c.in_crlf ? "CR LF" : "LF") + ", line " +
                                 std::to_string(c.line) + ", cut after byte " + std::to_string(cut);
        const Outcome r = check_with(".99.in", text.substr(0, cut));
        EXPECT_EQ(r.status, 1) << what << ": " << r.err;
        EXPECT_EQ(last_line(r.out), kSecond12345 + std::string("9 of the ten files and ") +
                                        held_of(text, cut, ".99.in", false) +
                                        "; to write its run again: " + again("12345") + "\n")
            << what;
    }
}

INSTANTIATE_TEST_SUITE_P(Cut, CutAroundALineEnding, testing::Range(0, static_cast<int>(std::size(kLineCuts))),
                         [](const testing::TestParamInfo<int>& info) {
                             const LineCut& c = kLineCuts[info.param];
                             return std::string(c.in_crlf ? "CrLf" : "Lf") + "_Line" + std::to_string(c.line);
                         });

// A run stopped by a file-size limit or a full disk: the files before the cut
// whole, one cut short, the later ones missing or an earlier run's. The
// summary names the cut run's second for the cut file, and the command it
// prints writes that run whole. The run of 12345, and an earlier one of 777,
// each made once.
class Stopped : public testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite()
    {
        base_ = new Sandbox;
        make_run(*base_, base_->work(), "12345");
    }
    // The earlier run, made where a test needs it.
    static fs::path earlier()
    {
        const fs::path dir = base_->root() / "earlier";
        if (!fs::exists(dir / ".100.out"))
            make_run(*base_, dir, "777");
        return dir;
    }
    static void TearDownTestSuite()
    {
        delete base_;
        base_ = nullptr;
    }
    static Sandbox* base_;
};
Sandbox* Stopped::base_ = nullptr;

TEST_P(Stopped, RunByAFileSizeLimitOrAFullDisk)
{
    const std::string in96 = read_file(base_->work() / ".96.in");
    const std::string in97 = read_file(base_->work() / ".97.in");
    ASSERT_GT(in97.size(), in96.size() + 1000) << "a limit between the two sizes cuts .97.in only";
    const std::string not_after_96 =
        ".96.out, .97.in, .97.out, .98.in, .98.out, .99.in, .99.out, .100.in, .100.out";
    const std::string not_after_97 = ".97.out, .98.in, .98.out, .99.in, .99.out, .100.in, .100.out";
    const std::string head = kSecond12345;
    const std::string head777 = "second 777 (1970-01-01 00:12:57 UTC) writes ";
    struct Case {
        const char* what;
        bool over_earlier;  // in a folder holding the run of 777
        std::size_t limit;  // bytes; 0: a full disk at write `refused` instead
        long refused;
        std::string summary;
    };
    const std::size_t inside = 300 * 1024;
    const std::size_t line_end = sandbox::first_lines_size(in96, 4321);
    const long lines96 = std::count(in96.begin(), in96.end(), '\n');
    const Case cases[] = {
        {"a limit inside a line of .96.in", false, inside, 0,
         head + held_of(in96, inside, ".96.in", false) + ", and not " + not_after_96 +
             "; to write its run again: " + again("12345") + "\n"},
        {"a limit at a line's end of .96.in", false, line_end, 0,
         head + held_of(in96, line_end, ".96.in", false) + ", and not " + not_after_96 +
             "; to write its run again: " + again("12345") + "\n"},
        {"a limit past .96.in, inside .97.in", false, in96.size() + 1000, 0,
         head + "2 of the ten files and " + held_of(in97, in96.size() + 1000, ".97.in", false) +
             ", and not " + not_after_97 + "; to write its run again: " + again("12345") + "\n"},
        {"a full disk in .97.in", false, 0, lines96 + 1 + 5001,
         head + "2 of the ten files and the first 5,000 lines of .97.in, which is cut short there, and not " +
             not_after_97 + "; to write its run again: " + again("12345") + "\n"},
        {"a limit inside .96.in over an earlier run", true, inside, 0,
         head + held_of(in96, inside, ".96.in", false) + "; to write its run again: " + again("12345") +
             "\n" + head777 + not_after_96 + "; to write its run again: " + again("777") + "\n"},
        {"a full disk in .97.in over an earlier run", true, 0, lines96 + 1 + 5001,
         head +
             ".96.in, .96.out and the first 5,000 lines of .97.in, which is cut short there; to write its "
             "run again: " +
             again("12345") + "\n" + head777 + not_after_97 + "; to write its run again: " + again("777") +
             "\n"},
    };
    const Case& c = cases[GetParam()];
    Sandbox box;
    const fs::path dir = box.work();
    if (c.over_earlier)
        for (const char* name : kTen) {
            // Copies, not links: the run writes over them.
            fs::copy_file(earlier() / name, dir / name);
            ASSERT_TRUE(set_mtime(dir / name, 777));
        }
    const Outcome stopped =
        c.limit ? run_in(box, {GEN_AT_PATH, "12345"}, file_size(c.limit))
                : run_in(box, {GEN_AT_PATH, "12345"},
                         write_shim("refuse " + std::to_string(c.refused) + " 28"));  // ENOSPC
    ASSERT_EQ(stopped.status, 1) << c.what << ": " << stopped.err;
    const Outcome r = run_check(box, dir);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    const std::size_t at = r.out.find("\nsecond ");
    ASSERT_NE(at, std::string::npos) << c.what << ":\n" << r.out;
    EXPECT_EQ(r.out.substr(at + 1), c.summary) << c.what;
}

const char* const kStoppedNames[] = {"LimitInsideALine",      "LimitAtALinesEnd",
                                     "LimitInALaterFile",     "FullDiskInALaterFile",
                                     "LimitOverAnEarlierRun", "FullDiskOverAnEarlierRun"};

INSTANTIATE_TEST_SUITE_P(Cuts, Stopped, testing::Range(0, 6), [](const testing::TestParamInfo<int>& info) {
    return std::string(kStoppedNames[info.param]);
});

// The command printed for the cut run writes it whole.
TEST_F(Stopped, CommandPrintedWritesTheWholeRun)
{
    Sandbox box;
    ASSERT_EQ(run_in(box, {GEN_AT_PATH, "12345"}, file_size(300 * 1024)).status, 1);
    const Outcome r = run_check(box, box.work());
    const std::string tail = "; to write its run again: ";
    const std::size_t at = r.out.rfind(tail);
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string command = r.out.substr(at + tail.size(), r.out.size() - at - tail.size() - 1);
    Sandbox again_box;
    const Outcome rewritten = run_in(again_box, {"/bin/sh", "-c", command});
    ASSERT_EQ(rewritten.status, 0) << command << ": " << rewritten.err;
    for (const char* name : kTen)
        EXPECT_TRUE(sandbox::same_text(read_file(again_box.work() / name), read_file(base_->work() / name)))
            << name;
}

}  // namespace
