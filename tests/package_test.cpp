// A problem package's data folder: gen-check --copy-to writing it from a
// run's folder, and gen-check checking it by the package's rules.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "copy_names.h"
#include "recovery.h"
#include "runs.h"
#include "sandbox.h"
#include "strace.h"

namespace fs = std::filesystem;
using sandbox::Outcome;
using sandbox::read_file;
using sandbox::run_in;
using sandbox::same_text;
using sandbox::Sandbox;
using sandbox::write_file;
using namespace runs;

namespace {

const char* const kPackageNames[] = {"96.in",  "96.ans", "97.in",  "97.ans", "98.in",
                                     "98.ans", "99.in",  "99.ans", "100.in", "100.ans"};

std::string all_ten()
{
    return kSecond12345 + std::string("all ten files; to write them again: ") + again("12345") + "\n";
}

std::string checked_ok() { return kOk12345 + all_ten(); }

// How a package's command to write a run again makes its folder and goes there.
const char kIntoNewFolder[] = "d=$(mktemp -d) && cd \"$d\" && ";

// The end of the line naming what a killed copy left in `dir` (given by its
// full path): the command that recovers it, and what it does.
std::string recovering(const fs::path& dir, bool puts_back, bool one)
{
    return std::string(puts_back ? "; to put it back as it was: "
                       : one     ? "; to remove it now: "
                                 : "; to remove them now: ") +
           GEN_CHECK_PATH + " --recover " + dir.lexically_normal().string();
}

// The check of a package's folder `dir`, given by its full path: the run
// written again in a folder of its own, then copied into `dir`.
std::string package_ok(fs::path dir)
{
    dir = dir.lexically_normal();
    if (dir.filename().empty())
        dir = dir.parent_path();
    return kOk12345 + std::string(kSecond12345) + "all ten files; to write them again, in a new folder: " +
           kIntoNewFolder + again("12345") + " && " + GEN_CHECK_PATH + " --copy-to " + dir.string() + "\n";
}

const char kCopiedAs[] = " as 96.in, 96.ans, 97.in, 97.ans, 98.in, 98.ans, 99.in, 99.ans, 100.in, 100.ans\n";

// The rules of the package format's verifier, read apart from gen-check: an
// input file has LF line endings only and ends in one; an answer file is
// digits and exactly one line feed. Empty, or the rule broken.
std::string package_fault(const std::string& text, bool answer)
{
    if (answer) {
        static const std::regex digits_and_lf("[0-9]+\n");
        return std::regex_match(text, digits_and_lf) ? "" : "not digits and one line feed";
    }
    if (text.find('\r') != std::string::npos)
        return "a carriage return";
    return !text.empty() && text.back() == '\n' ? "" : "no line feed at the end";
}

// Every file and folder under `dir`, by relative path: a file's bytes, or "/" for a folder.
std::map<std::string, std::string> tree(const fs::path& dir)
{
    std::map<std::string, std::string> found;
    if (!fs::exists(dir))
        return found;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir))
        found[fs::relative(e.path(), dir).string()] = e.is_symlink()     ? "-> " + fs::read_symlink(e.path()).string()
                                                      : e.is_directory() ? "/"
                                                                         : read_file(e.path());
    return found;
}

// The process id in a temporary file's name, which changes from run to run.
std::string without_pid(const std::string& text)
{
    static const std::regex pid(R"(\.[0-9]+(-[0-9]+)?\.(part|kept|undo))");
    return std::regex_replace(text, pid, ".PID.$2");
}

// The ten files of `seed`'s run, as gen-at writes them, in `dir`.
void write_drawn_run(const fs::path& dir, std::uint32_t seed)
{
    fs::create_directories(dir);
    for (const auto& [name, text] : drawn(seed))
        write_file(dir / name, text);
}

// The run of seed 12345, dated 12346 so that it is found near its time, and
// the same files under a package's names, made by hand.
class Package : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        base_ = new Sandbox;
        write_drawn_run(base_->work(), 12345);
        fs::create_directory(base_->root() / "package");
        for (int i = 0; i < 10; ++i) {
            const fs::path file = base_->root() / "package" / kPackageNames[i];
            write_file(file, read_file(base_->work() / kTen[i]) + (i % 2 == 1 ? "\n" : ""));
            set_modified(file, 12346);
            set_modified(base_->work() / kTen[i], 12346);
        }
    }
    static void TearDownTestSuite()
    {
        delete base_;
        base_ = nullptr;
    }

    static fs::path run() { return base_->work(); }
    static fs::path package() { return base_->root() / "package"; }

    // Links to the ten files of `from` in `to`.
    static void link_all(const fs::path& from, const char* const* names, const fs::path& to)
    {
        fs::create_directories(to);
        for (int i = 0; i < 10; ++i)
            fs::create_hard_link(from / names[i], to / names[i]);
    }

    static Sandbox* base_;
};
Sandbox* Package::base_ = nullptr;

// ---- the copy

TEST_F(Package, CopyOfALfOrCrLfFolderChecksToTheSameRun)
{
    for (const bool crlf : {false, true}) {
        const char* what = crlf ? "from CR LF" : "from LF";
        Sandbox box;
        const fs::path src = box.work() / "src";
        link_all(run(), kTen, src);
        if (crlf)
            // Just as the Windows build writes them: every LF as CR LF, dated as the run.
            for (int i = 0; i < 10; i += 2) {
                fs::remove(src / kTen[i]);
                write_file(src / kTen[i], to_crlf(read_file(run() / kTen[i])));
                set_modified(src / kTen[i], 12346);
            }

        const Outcome copied = run_in(box, {GEN_CHECK_PATH, "--copy-to", "P/data/secret", "src"});
        EXPECT_EQ(copied.status, 0) << what << ": " << copied.err;
        EXPECT_EQ(copied.out, checked_ok() + "copied the ten files to P/data/secret" + kCopiedAs) << what;
        EXPECT_EQ(copied.err, "") << what;

        const fs::path dest = box.work() / "P/data/secret";
        std::map<std::string, std::string> expected;
        for (int i = 0; i < 10; ++i)
            expected[kPackageNames[i]] = read_file(run() / kTen[i]) + (i % 2 == 1 ? "\n" : "");
        const std::map<std::string, std::string> got = tree(dest);
        ASSERT_EQ(got.size(), 10u) << what << ": the ten files and nothing else";
        for (int i = 0; i < 10; ++i) {
            const std::string name = kPackageNames[i];
            EXPECT_TRUE(same_text(got.at(name), expected[name])) << what << " " << name;
            EXPECT_EQ(package_fault(got.at(name), i % 2 == 1), "") << what << " " << name;
            EXPECT_EQ(mtime_of(dest / name), 12346) << what << " " << name;
        }

        const Outcome checked = run_check(box, dest);
        EXPECT_EQ(checked.status, 0) << what;
        EXPECT_EQ(checked.out, package_ok(dest)) << what;
        EXPECT_EQ(checked.err, "") << what;
    }
}

TEST_F(Package, NothingCopiedFromAFolderThatIsNotValid)
{
    struct Case {
        const char* what;
        void (*spoil)(const fs::path& src);
        bool dest_exists;
    };
    const Case cases[] = {
        {"a point moved off the axis lines",
         [](const fs::path& src) {
             std::string text = read_file(src / ".97.in");
             fs::remove(src / ".97.in");
             text.replace(text.find('\n') + 1, 0, "5 -7\n");  // a line more, and not on either axis
             write_file(src / ".97.in", text);
         },
         false},
        {"an answer file missing", [](const fs::path& src) { fs::remove(src / ".98.out"); }, false},
        {"an answer file missing, into a folder that exists",
         [](const fs::path& src) { fs::remove(src / ".98.out"); }, true},
    };
    for (const Case& c : cases) {
        Sandbox box;
        const fs::path src = box.work() / "src";
        link_all(run(), kTen, src);
        c.spoil(src);
        if (c.dest_exists) {
            fs::create_directories(box.work() / "P/data/secret");
            write_file(box.work() / "P/data/secret/keep", "kept");
        }
        const std::map<std::string, std::string> before = tree(box.work() / "P");
        const Outcome r = run_in(box, {GEN_CHECK_PATH, "--copy-to", "P/data/secret", "src"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.out.find(" bad: "), std::string::npos) << c.what;
        EXPECT_EQ(r.err, "gen-check: nothing copied to P/data/secret: src does not hold ten valid files\n")
            << c.what;
        if (c.dest_exists)
            EXPECT_EQ(tree(box.work() / "P"), before) << c.what;
        else
            EXPECT_FALSE(fs::exists(box.work() / "P")) << c.what;
    }
}

// The package's ten files, as every good copy writes them.
TEST_F(Package, CopyIntoAFolderNamedInEachFormOrFromAPackage)
{
    struct Case {
        const char* what;
        bool from_package;
        const char* dest;
        bool joined = false;  // --copy-to=DEST, one argument
    };
    const Case cases[] = {
        {"from a package's folder into another", true, "PKG2"},
        {"into a folder named with a trailing slash, none of it there", false, "new/pkg/"},
        {"into a folder named in the same argument as the option", false, "joined/pkg", true},
    };
    const std::map<std::string, std::string> expected = tree(package());
    for (const Case& c : cases) {
        Sandbox box;
        const std::string src = (c.from_package ? package() : run()).string();
        const Outcome copied =
            run_in(box, c.joined ? std::vector<std::string>{GEN_CHECK_PATH, std::string("--copy-to=") + c.dest, src}
                                 : std::vector<std::string>{GEN_CHECK_PATH, "--copy-to", c.dest, src});
        EXPECT_EQ(copied.status, 0) << c.what << ": " << copied.err;
        EXPECT_EQ(copied.out, (c.from_package ? package_ok(package()) : checked_ok()) +
                                  "copied the ten files to " + c.dest + kCopiedAs)
            << c.what;
        EXPECT_EQ(copied.err, "") << c.what;
        const fs::path dest = box.work() / c.dest;
        const std::map<std::string, std::string> got = tree(dest);
        ASSERT_EQ(got.size(), 10u) << c.what << ": the ten files and nothing else";
        for (const char* name : kPackageNames) {
            EXPECT_TRUE(same_text(got.at(name), expected.at(name))) << c.what << " " << name;
            EXPECT_EQ(mtime_of(dest / name), 12346) << c.what << " " << name;
        }
        const Outcome checked = run_check(box, dest);
        EXPECT_EQ(checked.status, 0) << c.what;
        EXPECT_EQ(checked.out, package_ok(dest)) << c.what;
    }
}

TEST_F(Package, CopyOfTheLongestValidInputFile)
{
    // The longest lines a valid file can have, in CR LF: the centre's x
    // and every point at -1000 -1000, some 1.3 MB.
    std::string longest = "-1000 -999 100000\r\n";
    for (int i = 0; i < 100000; ++i)
        longest += "-1000 -1000\r\n";
    Sandbox box;
    const fs::path src = box.work() / "src";
    link_all(run(), kTen, src);
    fs::remove(src / ".96.in");
    fs::remove(src / ".96.out");
    write_file(src / ".96.in", longest);
    write_file(src / ".96.out", "100000");

    const Outcome copied = run_in(box, {GEN_CHECK_PATH, "--copy-to", "P", "src"});
    EXPECT_EQ(copied.status, 0) << copied.err;
    EXPECT_EQ(copied.out.substr(0, copied.out.find('\n') + 1), "96 ok: n = 100000, answer 100000\n");
    const std::string last = std::string("copied the ten files to P") + kCopiedAs;
    ASSERT_GE(copied.out.size(), last.size());
    EXPECT_EQ(copied.out.substr(copied.out.size() - last.size()), last);
    EXPECT_EQ(copied.err, "");
    std::string lf = longest;
    lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
    EXPECT_TRUE(same_text(read_file(box.work() / "P/96.in"), lf));
    EXPECT_EQ(read_file(box.work() / "P/96.ans"), "100000\n");
}

// A temporary file of the copy's own name already in DEST, as a copy killed
// part-way leaves it, or a link put there to have the copy write elsewhere:
// the copy removes it, the link and not what it points to, and writes its
// own. The shell gives its own process id to gen-check, which it becomes.
TEST_F(Package, LeftoverTemporaryOfTheSameProcessId)
{
    struct Case {
        const char* what;
        const char* leftover;  // shell commands in P, where $$ is gen-check's process id
        const char* removed;   // as the copy's line says
    };
    const Case cases[] = {
        {"a file", "printf leftover >.96.in.$$.part", "the file"},
        {"a file, and one at the next name too",
         "printf leftover >.96.in.$$.part && printf next >.96.in.$$-1.part", "the 2 files"},
        {"a link to a file outside", "ln -s ../outside .96.in.$$.part", "the file"},
    };
    const std::map<std::string, std::string> expected = tree(package());
    for (const Case& c : cases) {
        Sandbox box;
        write_file(box.work() / "outside", "outside");
        const std::string script =
            std::string("mkdir P && cd P && ") + c.leftover + " && cd .. && exec \"$0\" --copy-to P \"$1\"";
        const Outcome copied = run_in(box, {"sh", "-c", script, GEN_CHECK_PATH, run().string()});
        EXPECT_EQ(copied.status, 0) << c.what << ": " << copied.err;
        EXPECT_EQ(copied.out, checked_ok() + "removed " + c.removed +
                                  " an interrupted copy left in P, then copied the ten files to P" + kCopiedAs)
            << c.what;
        EXPECT_EQ(copied.err, "") << c.what;
        EXPECT_TRUE(same_text(read_file(box.work() / "outside"), "outside")) << c.what;
        std::vector<std::string> names;  // by name: tree() would follow a link
        for (const fs::directory_entry& e : fs::directory_iterator(box.work() / "P")) {
            names.push_back(e.path().filename().string());
            EXPECT_EQ(e.symlink_status().type(), fs::file_type::regular) << c.what << " " << names.back();
            EXPECT_TRUE(
                same_text(read_file(e.path()), expected.count(names.back()) ? expected.at(names.back()) : ""))
                << c.what << " " << names.back();
        }
        std::sort(names.begin(), names.end());
        std::vector<std::string> ten(std::begin(kPackageNames), std::end(kPackageNames));
        std::sort(ten.begin(), ten.end());
        EXPECT_EQ(names, ten) << c.what;
    }
}

// A file in DEST whose name is near the copy's own: only a name the copy
// makes (".NAME.DIGITS[-DIGITS].part" or ".kept" of one of the ten names,
// ".copy.DIGITS[-DIGITS].undo") is a leftover, named by gen-check DEST and
// taken away by the next copy; any other is the setter's, left alone.
TEST_F(Package, OnlyTheCopysOwnNamesAreLeftovers)
{
    struct Name {
        const char* name;
        bool own;
    };
    const Name names[] = {
        {".96.in.123.part", true},  {".100.ans.7-2.kept", true}, {".copy.42.undo", true},
        {".copy.42-1.undo", true},  {".96.in.old.part", false},  {".96.in.12a.kept", false},
        {".96.in.-1.part", false},  {".96.in.1-.part", false},   {".96.in.1-x.part", false},
        {".notes.42.undo", false},  {".96.in.42.undo", false},   {".copy.42.part", false},
        {".96.out.42.part", false}, {".96.in.part", false},      {"96.in.42.part", false},
        {".96.in.42.parts", false}, {".96.in.42.Part", false},
    };
    // All in one folder: gen-check names the copy's own, the next copy takes them away.
    Sandbox box;
    const fs::path dest = box.work() / "P";
    link_all(package(), kPackageNames, dest);
    std::vector<std::string> own;
    for (const Name& n : names) {
        write_file(dest / n.name, "the setter's");
        if (n.own)
            own.push_back(n.name);
    }
    std::sort(own.begin(), own.end());
    std::string listed;
    for (const std::string& name : own)
        listed += (listed.empty() ? "" : ", ") + name;
    const Outcome checked = run_check(box, dest);
    EXPECT_EQ(checked.status, 1) << checked.err;
    EXPECT_NE(checked.out.find("\nleft by an interrupted copy: " + listed + "; "), std::string::npos)
        << checked.out;
    const Outcome copied = run_in(box, {GEN_CHECK_PATH, "--copy-to", "P", run().string()});
    EXPECT_EQ(copied.status, 0) << copied.err;
    for (const Name& n : names) {
        EXPECT_EQ(fs::exists(fs::symlink_status(dest / n.name)), !n.own) << n.name;
        if (!n.own) {
            EXPECT_EQ(read_file(dest / n.name), "the setter's") << n.name;
        }
    }
}

// A folder at one of the copy's own names is no file a copy leaves: gen-check
// does not name it as such, and a copy leaves it where it is, with what it
// holds.
TEST_F(Package, FolderAtACopysOwnNameIsLeftAlone)
{
    Sandbox box;
    const fs::path dest = box.work() / "P";
    link_all(package(), kPackageNames, dest);
    for (const char* name : {".96.in.1.kept", ".96.ans.1.part", ".copy.1.undo"}) {
        fs::create_directory(dest / name);
        write_file(dest / name / "notes.txt", "the setter's");
    }
    const Outcome checked = run_check(box, dest);
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_EQ(checked.out.find("interrupted"), std::string::npos) << checked.out;
    const Outcome copied = run_in(box, {GEN_CHECK_PATH, "--copy-to", "P", run().string()});
    EXPECT_EQ(copied.status, 0) << copied.err;
    EXPECT_EQ(copied.out, checked_ok() + "copied the ten files to P" +
                              std::string(kCopiedAs, std::strlen(kCopiedAs) - 1) +
                              ", replacing the files of second 12345 (1970-01-01 03:25:45 UTC)\n");
    for (const char* name : {".96.in.1.kept", ".96.ans.1.part", ".copy.1.undo"})
        EXPECT_EQ(read_file(dest / name / "notes.txt"), "the setter's") << name;
}

// However many files killed copies left, gen-check names the first few of
// them (as many as one copy can leave), counts the rest, and holds no more
// of them than that: under the smallest address space gen-check(1) names,
// the ten files' verdicts are given beside 100,000 leftovers.
TEST_F(Package, LeftoversNamedFirstAndCounted)
{
    struct Case {
        int count;
        rlim_t address_space;  // 0 for none
    };
    std::vector<Case> cases = {{21, 0}, {22, 0}};
#if !defined(__SANITIZE_ADDRESS__)  // which needs more address space than this
    cases.push_back({100000, 8192u << 10});
#endif
    for (const Case& c : cases) {
        Sandbox box;
        const fs::path dest = box.work() / "P";
        link_all(package(), kPackageNames, dest);
        std::vector<std::string> names;
        for (int i = 0; i < c.count; ++i) {
            names.push_back(".96.in." + std::to_string(i) + ".part");
            const int fd = open((dest / names.back()).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(fd, 0) << names.back();
            close(fd);
        }
        std::sort(names.begin(), names.end());
        const std::size_t named = std::min<std::size_t>(names.size(), 21);
        std::string line = "left by an interrupted copy: ";
        for (std::size_t i = 0; i < named; ++i)
            line += (i > 0 ? ", " : "") + names[i];
        if (names.size() > named)
            line += " and " + std::to_string(names.size() - named) + " more";
        line += "; the next gen-check --copy-to into this folder removes them" + recovering(dest, false, false) + "\n";
        const Outcome r = c.address_space ? run_in(box, {GEN_CHECK_PATH, "P"}, address_space(c.address_space))
                                          : run_in(box, {GEN_CHECK_PATH, "P"});
        EXPECT_EQ(r.status, 1) << c.count << ": " << r.err;
        EXPECT_EQ(r.out.substr(0, kOk12345.size()), kOk12345) << c.count << ": " << r.err;
        EXPECT_GE(r.out.size(), line.size()) << c.count;
        if (r.out.size() >= line.size()) {
            EXPECT_EQ(r.out.substr(r.out.size() - line.size()), line) << c.count;
        }
    }
}

// A file that changes after the check and before the copy reads it (a byte
// more, gone, grown past any valid file): no verdict of the check is kept
// for it, nothing is copied, and the copy holds no more of a file than any
// valid one.
enum class How { byte_more, removed, grown };

struct Change {
    const char* name;
    const char* file;
    How how;
    const char* told;
};

class ChangedAfterTheCheck : public Package, public testing::WithParamInterface<Change> {};

TEST_P(ChangedAfterTheCheck, NothingIsCopied)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    {
        const Change& c = GetParam();
        Sandbox box;
        const fs::path src = box.work() / "src";
        fs::create_directory(src);
        for (const char* name : kTen) {
            fs::copy_file(run() / name, src / name);
            set_modified(src / name, 12346);
        }
        // The copy begins by making P: stopped there, after the check has
        // printed its lines, until the file is changed.
        const fs::path out = box.root() / "stdout", trace = box.root() / "trace";
        std::atomic<bool> ended(false);
        std::thread change([&] {
            const pid_t copier = strace::stopped_in(trace, [&ended] { return ended.load(); });
            if (copier == 0)
                return;
            EXPECT_NE(read_file(out).find(kSecond12345), std::string::npos) << "stopped before the check's lines";
            if (c.how == How::removed)
                fs::remove(src / c.file);
            else
                std::ofstream(src / c.file, std::ios::binary | std::ios::app)
                    << (c.how == How::grown ? std::string(3u << 20, '7') : std::string("1"));
            kill(copier, SIGCONT);
        });
        const Outcome r = run_in(box,
                                 {"strace", "-f", "-qq", "-o", trace.string(), "-e", "trace=mkdir,mkdirat", "-e",
                                  "inject=mkdir,mkdirat:signal=STOP:when=1", GEN_CHECK_PATH, "--copy-to", "P",
                                  "src"},
                                 no_leak_check);
        ended = true;
        change.join();
        EXPECT_EQ(r.status, 1) << c.file << ": " << r.err;
        EXPECT_EQ(r.out, checked_ok()) << c.file;
        EXPECT_EQ(r.err, std::string("gen-check: nothing copied to P: a file changed after the check: ") + c.told +
                             "; P, made for it, is removed\n")
            << c.file;
        EXPECT_FALSE(fs::exists(box.work() / "P")) << c.file;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Package, ChangedAfterTheCheck,
    testing::Values(Change{"AByteMore", ".97.out", How::byte_more,
                           ".97.out: 382381, but the recount of its input file gives 38238"},
                    Change{"Removed", ".98.in", How::removed, ".98.in is missing"},
                    Change{"InputLineMore", ".99.in", How::byte_more,
                           ".99.in line 99964: a line after the header's n = 99962 points"},
                    Change{"GrownPastAnyValidFile", ".96.in", How::grown, ".96.in is longer than any valid file"}),
    [](const testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

// A copy that fails: status 2, the check on standard output as ever, one
// line on standard error, and the folders as that line says.
struct Failure {
    const char* what;
    void (*prepare)(const fs::path& work);  // what stands in the working directory beside src
    const char* dest;
    std::string err;                          // with the process id in a temporary name as PID
    std::map<std::string, std::string> left;  // the working directory but src afterwards
};

const std::map<std::string, std::string> kOldFiles = {
    {"old", "/"},         {"old/keep", "kept"},  {"old/96.in", "old"},  {"old/96.ans", "old"},
    {"old/97.in", "old"}, {"old/97.ans", "old"}, {"old/98.in", "old"},  {"old/98.ans", "old"},
    {"old/99.in", "old"}, {"old/99.ans", "old"}, {"old/100.in", "old"}, {"old/100.ans", "old"},
};

void make_old(const fs::path& work)
{
    for (const auto& [path, content] : kOldFiles)
        if (content == "/")
            fs::create_directories(work / path);
        else
            write_file(work / path, content);
}

// As nobody, gen-check and gen-at are run from copies in the box.
void expect_failures(const std::vector<Failure>& cases, const std::vector<std::string>& prefix,
                     void (*in_child)(), const fs::path& run)
{
    for (const Failure& c : cases) {
        Sandbox box;
        fs::permissions(box.root(), fs::perms(0711));
        std::string gen_check = GEN_CHECK_PATH, checked = checked_ok();
        if (in_child == as_nobody) {
            const std::string why = sandbox::programs_for_others(box, {GEN_CHECK_PATH, GEN_AT_PATH});
            if (!why.empty())
                GTEST_SKIP() << "gen-check cannot be run as nobody here: " << why;
            gen_check = (box.root() / "bin" / "gen-check").string();
            checked = kOk12345 + kSecond12345 +
                      "all ten files; to write them again: " + (box.root() / "bin" / "gen-at").string() +
                      " 12345\n";
        }
        const fs::path src = box.work() / "src";
        fs::create_directory(src);
        for (const char* name : kTen)
            fs::create_hard_link(run / name, src / name);
        c.prepare(box.work());
        std::vector<std::string> argv = prefix;
        for (const std::string& arg :
             {gen_check, std::string("--copy-to"), std::string(c.dest), std::string("src")})
            argv.push_back(arg);
        const Outcome r = run_in(box, argv, in_child);
        if (r.status == 125)
            GTEST_SKIP() << "gen-check cannot be run as nobody here: " << r.err;
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(r.out, checked) << c.what;
        EXPECT_EQ(without_pid(r.err), c.err) << c.what;
        fs::remove_all(src);
        EXPECT_EQ(tree(box.work()), c.left) << c.what;
    }
}

TEST_F(Package, CopyThatCannotBeMadeOrWritten)
{
    const auto read_only = [](const fs::path& work) {
        fs::create_directory(work / "ro");
        fs::permissions(work / "ro", fs::perms(0555));
    };
    // As an ordinary user, for whom permissions hold.
    expect_failures(
        {
            {"a folder above that may not be written",
             read_only,
             "ro/pkg/secret",
             "gen-check: cannot copy to ro/pkg/secret: cannot make ro/pkg: Permission denied; nothing "
             "copied\n",
             {{"ro", "/"}}},
            {"the folder itself may not be written",
             read_only,
             "ro",
             "gen-check: cannot copy to ro: cannot create ro/.96.in.PID.part: Permission denied; nothing "
             "copied: ro is as it was\n",
             {{"ro", "/"}}},
        },
        {}, as_nobody, run());
    expect_failures(
        {
            {"a file where a folder above should be",
             [](const fs::path& work) { write_file(work / "P", "a file"); },
             "P/data/secret",
             "gen-check: cannot copy to P/data/secret: cannot make P/data/secret: P is not a directory; "
             "nothing copied\n",
             {{"P", "a file"}}},
            {"DEST a symbolic link to nothing",
             [](const fs::path& work) { fs::create_symlink("gone", work / "P"); },
             "P",
             "gen-check: cannot copy to P: cannot make P: P is a symbolic link to gone, which does not exist; "
             "nothing copied\n",
             {{"P", "-> gone"}}},
            {"a folder above a symbolic link to nothing",
             [](const fs::path& work) { fs::create_symlink("gone/deeper", work / "P"); },
             "P/data/secret",
             "gen-check: cannot copy to P/data/secret: cannot make P/data/secret: P is a symbolic link to "
             "gone/deeper, which does not exist; nothing copied\n",
             {{"P", "-> gone/deeper"}}},
            // A rename onto a folder fails: the files it replaced are put back.
            {"a folder at one of the names",
             [](const fs::path& work) {
                 make_old(work);
                 fs::remove(work / "old/98.in");
                 fs::create_directory(work / "old/98.in");
             },
             "old",
             "gen-check: cannot copy to old: cannot rename old/.98.in.PID.part to old/98.in: Is a directory; "
             "nothing copied: old is as it was\n",
             [] {
                 std::map<std::string, std::string> left = kOldFiles;
                 left["old/98.in"] = "/";
                 return left;
             }()},
        },
        {}, nullptr, run());
    // A file-size limit fails a write, which must not end gen-check by a signal.
    expect_failures(
        {{"a file-size limit",
          [](const fs::path&) {},
          "P",
          "gen-check: cannot copy to P: cannot write P/.96.in.PID.part: File too large; nothing "
          "copied: P, made for it, is removed\n",
          {}}},
        {},
        [] {
            const rlimit limit{300 * 1024, 300 * 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
        },
        run());
}

// How many calls of `syscall` the thread that makes the one naming `target`
// has made up to it, from a trace of `strace -f -y`, whose lines begin with
// the thread's id; 0 if there is none.
int calls_through(const std::vector<strace::Call>& trace, const std::string& syscall, const std::string& target)
{
    std::map<std::string, int> count;  // by thread
    for (const strace::Call& call : trace) {
        if (!strace::begins(call, syscall))
            continue;
        ++count[call.thread];
        if (call.text.find(target) != std::string::npos)
            return count[call.thread];
    }
    return 0;
}

TEST_F(Package, CopyFailingPartWay)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    // Which calls to fail is read off a trace of a copy like those below.
    Sandbox traced;
    make_old(traced.work());
    const fs::path src = traced.work() / "src";
    link_all(run(), kTen, src);
    const Outcome t = run_in(
        traced,
        {"strace", "-f", "-qq", "-y", "-o", "../trace", "-e",
         "trace=write,fsync,close,rename,renameat,renameat2", GEN_CHECK_PATH, "--copy-to", "old", "src"},
        no_leak_check);
    ASSERT_EQ(t.status, 0) << t.err;
    const std::vector<strace::Call> trace = strace::calls_in(traced.root() / "trace");
    std::string rename_call;
    for (const char* name : {"rename", "renameat", "renameat2"})
        if (calls_through(trace, name, "old/97.in") > 0)
            rename_call = name;
    ASSERT_NE(rename_call, "") << "no rename in the trace";

    struct Injected {
        std::string syscall;
        std::string target;
        const char* error;
        Failure failure;
    };
    const auto keep = [](const fs::path&) {};
    const std::vector<Injected> cases = {
        {"write",
         "/.98.in.",
         "ENOSPC",
         {"a write",
          keep,
          "P/data/secret",
          "gen-check: cannot copy to P/data/secret: cannot write P/data/secret/.98.in.PID.part: No space "
          "left "
          "on device; nothing copied: P, made for it, is removed\n",
          {}}},
        {"fsync",
         "/.97.in.",
         "EIO",
         {"the sync of a file", make_old, "old",
          "gen-check: cannot copy to old: cannot write old/.97.in.PID.part: Input/output error; nothing "
          "copied: old is as it was\n",
          kOldFiles}},
        {"close",
         "/.97.ans.",
         "EIO",
         {"a close", make_old, "old",
          "gen-check: cannot copy to old: cannot close old/.97.ans.PID.part: Input/output error; nothing "
          "copied: old is as it was\n",
          kOldFiles}},
        {rename_call,
         "old/97.in\"",
         "EIO",
         {"a rename", make_old, "old",
          "gen-check: cannot copy to old: cannot rename old/.97.in.PID.part to old/97.in: Input/output "
          "error; nothing copied: old is as it was\n",
          kOldFiles}},
    };
    for (const Injected& c : cases) {
        const int when = calls_through(trace, c.syscall, c.target);
        ASSERT_GT(when, 0) << "no " << c.syscall << " of " << c.target << " in the trace";
        expect_failures({c.failure},
                        {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + c.syscall, "-e",
                         "inject=" + c.syscall + ":error=" + c.error + ":when=" + std::to_string(when)},
                        no_leak_check, run());
    }
}

// The trace of `strace -f -y` of the `calls` of a copy from the folder src
// into `dest`, which is to succeed.
std::vector<strace::Call> traced_copy(const Sandbox& box, const std::string& calls, const std::string& dest)
{
    const Outcome t = run_in(box,
                             {"strace", "-f", "-qq", "-y", "-o", "../trace", "-e", "trace=" + calls,
                              GEN_CHECK_PATH, "--copy-to", dest, "src"},
                             no_leak_check);
    EXPECT_EQ(t.status, 0) << t.err;
    return strace::calls_in(box.root() / "trace");
}

// The copy's own files are named by its process, as its line and a later
// check name what a kill leaves.
TEST_F(Package, CopyNamesItsFilesByItsProcess)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    Sandbox box;
    make_old(box.work());
    link_all(run(), kTen, box.work() / "src");
    const std::vector<strace::Call> calls =
        traced_copy(box, "execve,rename,renameat,renameat2,unlink,unlinkat", "old");
    ASSERT_FALSE(calls.empty());
    ASSERT_TRUE(strace::begins(calls[0], "execve")) << calls[0].text;
    const std::string pid = calls[0].thread;
    const auto is = strace::begins;
    int renamed = 0;
    bool record_gone = false;
    for (const strace::Call& call : calls) {
        const std::string& line = call.text;
        if ((is(call, "rename") || is(call, "renameat") || is(call, "renameat2")) &&
            std::any_of(std::begin(kPackageNames), std::end(kPackageNames), [&](const char* name) {
                return line.find("\"old/" + std::string(name) + "\"") != std::string::npos;
            })) {
            ++renamed;
            EXPECT_NE(line.find("." + pid + ".part\""), std::string::npos)
                << "not named by the copy's process " << pid << ": " << line;
        }
        if ((is(call, "unlink") || is(call, "unlinkat")) &&
            line.find("/.copy." + pid + ".undo\"") != std::string::npos)
            record_gone = true;
    }
    EXPECT_EQ(renamed, 10) << "renames into place";
    EXPECT_TRUE(record_gone) << "no removal of the record .copy." << pid << ".undo";
}

// The folders a copy makes for DEST are each synced into the one above it
// before any file goes into place, or a power loss after the copy's line
// could take DEST away; where that sync fails, the copy ends and takes
// them back.
TEST_F(Package, FoldersTheCopyMakesAreSyncedIntoTheOnesAboveThem)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    Sandbox box;
    link_all(run(), kTen, box.work() / "src");
    const std::vector<strace::Call> lines =
        traced_copy(box, "mkdir,mkdirat,fsync,rename,renameat,renameat2", "P/data/secret");
    const std::string work = fs::canonical(box.work()).string();
    const auto of = [](const strace::Call& call, const char* calls) { return call.name.rfind(calls, 0) == 0; };
    std::size_t first_rename = lines.size();
    for (std::size_t i = 0; i < lines.size() && first_rename == lines.size(); ++i)
        if (of(lines[i], "rename") && lines[i].text.find(".part\"") != std::string::npos)
            first_rename = i;
    ASSERT_LT(first_rename, lines.size()) << "no rename into place";
    for (const std::string made : {"P", "P/data", "P/data/secret"}) {
        std::size_t mkdir = lines.size();
        for (std::size_t i = 0; i < lines.size() && mkdir == lines.size(); ++i)
            if (of(lines[i], "mkdir") && lines[i].text.find("\"" + made + "\"") != std::string::npos)
                mkdir = i;
        ASSERT_LT(mkdir, lines.size()) << "no mkdir of " << made;
        const fs::path above = (fs::path(work) / made).parent_path();
        bool synced = false;
        for (std::size_t i = mkdir + 1; i < first_rename; ++i)
            synced = synced || (strace::begins(lines[i], "fsync") &&
                                lines[i].text.find("<" + above.string() + ">)") != std::string::npos);
        EXPECT_TRUE(synced) << above << " not synced after " << made << " was made";
    }

    Sandbox failing;
    link_all(run(), kTen, failing.work() / "src");
    const Outcome f = run_in(failing,
                             {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                              "inject=fsync:error=EIO:when=1", GEN_CHECK_PATH, "--copy-to", "P/data/secret",
                              "src"},
                             no_leak_check);
    EXPECT_EQ(f.status, 2) << f.err;
    EXPECT_NE(f.err.find("cannot sync "), std::string::npos) << f.err;
    EXPECT_FALSE(fs::exists(failing.work() / "P")) << f.err;
}

// ---- a copy that ends early: DEST the old package or the new, never a mixture

// The names a copy gives its own files in DEST, which only a kill may leave.
bool copy_own(const std::string& name)
{
    static const std::regex own(
        R"(\.(9[6-9]|100)\.(in|ans)\.[0-9]+(-[0-9]+)?\.(part|kept)|\.copy\.[0-9]+(-[0-9]+)?\.undo)");
    return std::regex_match(name, own);
}

std::vector<std::string> own_files_in(const fs::path& dir)
{
    std::vector<std::string> found;
    if (fs::exists(dir))
        for (const fs::directory_entry& e : fs::directory_iterator(dir))
            if (copy_own(e.path().filename().string()))
                found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// A DEST that holds an old package, the run of another second (54321), and a
// file of the setter's, or none; and copies of the run of 12345 into it that
// a signal, a failed call or a kill ends at each step.
class Interrupted : public Package {
protected:
    // The end of the line of a copy done into a `fresh` DEST or over the old package.
    static std::string copied_as(bool fresh)
    {
        return fresh ? std::string(kCopiedAs)
                     : std::string(kCopiedAs, std::strlen(kCopiedAs) - 1) +
                           ", replacing the files of second 54321 (1970-01-01 15:05:21 UTC)\n";
    }

    static void SetUpTestSuite()
    {
        Package::SetUpTestSuite();
        const fs::path other = base_->root() / "run54321";
        write_drawn_run(other, 54321);
        fs::create_directory(old_package());
        for (int i = 0; i < 10; ++i) {
            const fs::path file = old_package() / kPackageNames[i];
            write_file(file, read_file(other / kTen[i]) + (i % 2 == 1 ? "\n" : ""));
            set_modified(file, 54322);
        }
    }
    static fs::path old_package() { return base_->root() / "old-package"; }

    // DEST in `box`: the old package and the setter's notes, or nothing.
    static void prepare(const Sandbox& box, bool fresh)
    {
        if (fresh)
            return;
        fs::create_directory(box.work() / "DEST");
        // Links: a copy never writes a file it replaces, and DEST's files are
        // compared with the old package's bytes as first read.
        for (const char* name : kPackageNames)
            fs::create_hard_link(old_package() / name, box.work() / "DEST" / name);
        write_file(box.work() / "DEST/notes.txt", "the setter's");
        set_modified(box.work() / "DEST/notes.txt", 1000);
    }

    // What DEST holds, by name (with the process id in the copy's own names
    // as PID): each file "old NAME" or "new NAME" where its bytes are those of
    // that package's file, else its size, and its modification time.
    static std::map<std::string, std::string> state_of(const fs::path& dest)
    {
        static const std::map<std::string, std::string> known = [] {
            std::map<std::string, std::string> by_bytes;
            for (const char* name : kPackageNames) {
                by_bytes[read_file(old_package() / name)] = std::string("old ") + name;
                by_bytes[read_file(package() / name)] = std::string("new ") + name;
            }
            return by_bytes;
        }();
        std::map<std::string, std::string> found;
        if (!fs::exists(dest))
            return found;
        for (const fs::directory_entry& e : fs::directory_iterator(dest)) {
            const std::string bytes = read_file(e.path());
            const auto it = known.find(bytes);
            found[without_pid(e.path().filename().string())] =
                (e.is_directory()    ? std::string("a folder")
                 : it != known.end() ? it->second
                                     : std::to_string(bytes.size()) + " bytes") +
                " @" + std::to_string(mtime_of(e.path()));
        }
        return found;
    }

    static std::map<std::string, std::string> old_state(bool fresh)
    {
        Sandbox box;
        prepare(box, fresh);
        return state_of(box.work() / "DEST");
    }
    static std::map<std::string, std::string> new_state(bool fresh)
    {
        std::map<std::string, std::string> state = old_state(fresh);
        for (const char* name : kPackageNames)
            state[name] = std::string("new ") + name + " @12346";
        return state;
    }

    // gen-check --copy-to DEST from the run of 12345, after `prefix`.
    static Outcome copy_into(const Sandbox& box, std::vector<std::string> prefix = {},
                             void (*in_child)() = nullptr)
    {
        for (const std::string& arg :
             {std::string(GEN_CHECK_PATH), std::string("--copy-to"), std::string("DEST"), run().string()})
            prefix.push_back(arg);
        return run_in(box, prefix, in_child);
    }

    // A copy that fails at its first write, after it has taken back what a
    // killed copy left: DEST then shows what that was.
    static Outcome failing_copy(const Sandbox& box)
    {
        return copy_into(box, {}, [] {
            const rlimit limit{4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
    }

    // The calls of a copy into DEST, in order: each the K-th call of its
    // kind by the thread that copies, to be interrupted with strace.
    struct Step {
        std::string syscall;
        int when = 0;
        std::string line;
        std::string target;  // its first path in DEST, with PID for the process id
    };
    static std::string target_of(const std::string& line)
    {
        static const std::regex path(R"(DEST[^"<>)]*)");
        std::smatch m;
        return std::regex_search(line, m, path) ? without_pid(m.str()) : std::string();
    }
    // The targets of the calls of `syscall` by the thread that copies, in a trace of `strace -f -y`.
    static std::vector<std::string> targets_in(const fs::path& trace, const std::string& syscall)
    {
        std::string copier;
        std::map<std::string, std::vector<std::string>> calls;  // by thread
        for (const strace::Call& call : strace::calls_in(trace)) {
            if (call.thread.empty())
                continue;
            static const std::regex in_dest(R"((/|")DEST(/|>|"))");
            if (copier.empty() && std::regex_search(call.text, in_dest))
                copier = call.thread;
            if (strace::begins(call, syscall))
                calls[call.thread].push_back(call.text);
        }
        std::vector<std::string> targets;
        for (const std::string& call : calls[copier])
            targets.push_back(target_of(call));
        return targets;
    }
    struct Steps {
        std::vector<Step> steps;
        std::size_t commit = 0;  // the step that removes the copy's record: from it on, the copy is done
    };
    // `before`, where given, does more to DEST first.
    static Steps steps_of_a_copy(bool fresh, void (*before)(const Sandbox&) = nullptr)
    {
        Sandbox traced;
        prepare(traced, fresh);
        if (before)
            before(traced);
        const Outcome t = copy_into(traced,
                                    {"strace", "-f", "-qq", "-y", "-o", "../trace", "-e",
                                     "trace=write,fsync,link,linkat,rename,renameat,renameat2,"
                                     "unlink,unlinkat,mkdir,mkdirat"},
                                    no_leak_check);
        EXPECT_EQ(t.status, 0) << t.err;
        const std::vector<strace::Call> calls = strace::calls_in(traced.root() / "trace");
        std::string copier;
        for (const strace::Call& call : calls)
            if (!call.resumed && call.name.rfind("rename", 0) == 0 &&
                call.text.find("DEST/") != std::string::npos)
                copier = call.thread;
        Steps found;
        std::map<std::string, int> count;
        for (const strace::Call& call : calls) {
            if (call.thread != copier || call.name.empty() || call.resumed)
                continue;
            const std::string& syscall = call.name;
            const std::string& line = call.text;
            ++count[syscall];
            // A close is left out: strace counts each thread's calls apart,
            // and the check's threads close files too, so that a close of
            // the copy's would be interrupted on one of them as well (a
            // failing close is tried in CopyFailingPartWay).
            static const std::regex in_dest(R"((/|")DEST(/|>|"))");
            if (!std::regex_search(line, in_dest) || syscall == "close")
                continue;
            if (syscall.rfind("unlink", 0) == 0 && line.find(".copy.") != std::string::npos)
                found.commit = found.steps.size();
            found.steps.push_back({syscall, count[syscall], line.substr(0, 100), target_of(line)});
        }
        return found;
    }
    // The steps of a copy but its writes, each as "CALL TARGET".
    static std::vector<std::string> order_of(const std::vector<Step>& steps)
    {
        std::vector<std::string> order;
        for (const Step& step : steps) {
            if (step.syscall == "write")
                continue;
            std::string call = step.syscall;
            for (const char* base : {"mkdir", "link", "rename", "unlink"})
                if (call.rfind(base, 0) == 0)
                    call = base;
            order.push_back(call + " " + step.target);
        }
        return order;
    }
};

// Under the sanitizers a run takes a second or more: there every kSampled-th
// step is tried, for the sanitizers to see each kind of step taken back, and
// an ending's steps are split between twice the instances; the plain build
// tries every step.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kSampled = 5;
constexpr int kSplit = 2;
#else
constexpr std::size_t kSampled = 1;
constexpr int kSplit = 1;
#endif

struct Interruption {
    const char* name;
    const char* inject;  // strace's, e.g. "signal=INT", "error=EIO"
    int status;          // a signal's 128+N, or 0 for the rest
    bool fresh;
    int part, parts;  // the steps i with i % parts == part
};

void PrintTo(const Interruption& p, std::ostream* os)
{
    *os << p.name << (p.fresh ? " into a new folder" : " over an old package") << ", steps " << p.part + 1
        << " of every " << p.parts;
}

class InterruptedAtEachStep : public Interrupted, public testing::WithParamInterface<Interruption> {};

TEST_P(InterruptedAtEachStep, LeavesTheOldPackageOrTheNew)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    const Interruption& p = GetParam();
    const std::string inject = p.inject;
    const bool killed = inject == "signal=KILL";
    const std::map<std::string, std::string> before = old_state(p.fresh);
    const std::map<std::string, std::string> after = new_state(p.fresh);
    const std::string copied = "copied the ten files to DEST" + copied_as(p.fresh);
    const Steps traced = steps_of_a_copy(p.fresh);
    ASSERT_GT(traced.commit, 0u) << "no removal of the copy's record in the trace";
    ASSERT_GT(traced.steps.size(), 30u) << "too few steps found in the trace";

    for (std::size_t i = p.part * kSampled; i < traced.steps.size(); i += p.parts * kSampled) {
        const Step& step = traced.steps[i];
        const std::string what = step.line;
        Sandbox box;
        prepare(box, p.fresh);
        const Outcome r =
            copy_into(box,
                      {"strace", "-f", "-qq", "-y", "-o", "../trace", "-e", "trace=" + step.syscall, "-e",
                       "inject=" + step.syscall + ":" + inject + ":when=" + std::to_string(step.when)},
                      no_leak_check);
        // strace counts each thread's calls apart: the one meant is the copying thread's.
        const std::vector<std::string> targets = targets_in(box.root() / "trace", step.syscall);
        ASSERT_GE(targets.size(), static_cast<std::size_t>(step.when))
            << what << ": the copy ended before it";
        ASSERT_EQ(targets[step.when - 1], step.target) << what << ": another call was interrupted";
        const std::map<std::string, std::string> state = state_of(box.work() / "DEST");
        if (killed) {
            // The kill may come before the call or after it: at the step that
            // ends the copy, either is what DEST may hold.
            const bool done = i > traced.commit;
            EXPECT_NE(r.status, 0) << what;
            const std::vector<std::string> left = own_files_in(box.work() / "DEST");
            const Outcome checked = run_check(box, box.work() / "DEST");
            if (!left.empty()) {
                EXPECT_EQ(checked.status, 1) << what;
                // Where the copy's record stands, the next copy puts back what it replaced.
                const bool record = std::any_of(left.begin(), left.end(), [](const std::string& name) {
                    return name.find(".undo") != std::string::npos;
                });
                const std::string line =
                    "\nleft by an interrupted copy: " + joined(left) +
                    "; the next gen-check --copy-to into this folder " +
                    (record ? "puts back what the folder held before that copy and removes " : "removes ") +
                    (left.size() == 1 ? "it" : "them") +
                    recovering(box.work() / "DEST", record, left.size() == 1) + "\n";
                // After the verdicts, or alone where the refusal of a folder of none of the ten went to stderr.
                EXPECT_NE(("\n" + checked.out).find(line), std::string::npos) << what << ": " << checked.out;
            } else if (state == before || state == after) {
                EXPECT_EQ(checked.status, p.fresh && state.empty() ? 2 : 0) << what << ": " << checked.out;
            } else {
                ADD_FAILURE() << what << ": DEST neither the old package nor the new, with no leftovers";
            }
            // The next copy takes back what the killed one left, before it writes.
            const Outcome failed = failing_copy(box);
            EXPECT_EQ(failed.status, 2) << what << ": " << failed.err;
            const std::map<std::string, std::string> mended = state_of(box.work() / "DEST");
            if (i == traced.commit)
                EXPECT_TRUE(mended == before || mended == after) << what;
            else
                EXPECT_EQ(mended, done ? after : before) << what;
            const Outcome again = copy_into(box);
            EXPECT_EQ(again.status, 0) << what << ": " << again.err;
            EXPECT_EQ(state_of(box.work() / "DEST"), after) << what;
            continue;
        }
        const bool signal = p.status != 0;
        if (i >= traced.commit + (signal ? 0 : 1)) {
            // The copy is done: a signal changes nothing; a failed call is told.
            EXPECT_EQ(r.out, checked_ok() + (signal ? copied : "")) << what;
            if (signal) {
                EXPECT_EQ(r.status, 0) << what << ": " << r.err;
                EXPECT_EQ(r.err, "") << what;
                EXPECT_EQ(state, after) << what;
                continue;
            }
            EXPECT_EQ(r.status, 2) << what;
            std::map<std::string, std::string> expected = after;
            if (step.syscall.rfind("unlink", 0) == 0) {
                const std::string name = step.line.substr(step.line.find(".") + 1);
                const std::string of = name.substr(0, name.find(".", name.find(".") + 1));
                expected["." + of + ".PID.kept"] = "old " + of + " @54322";
                EXPECT_EQ(without_pid(r.err),
                          "gen-check: copied the ten files to DEST" +
                              std::string(kCopiedAs).substr(0, std::strlen(kCopiedAs) - 1) +
                              ", but the files it replaced stay beside them, as DEST/." + of +
                              ".PID.kept (Input/output error); the next copy into DEST removes them\n")
                    << what;
            } else {
                EXPECT_EQ(r.err, "gen-check: copied the ten files to DEST" +
                                     std::string(kCopiedAs).substr(0, std::strlen(kCopiedAs) - 1) +
                                     ", but DEST cannot be synced: Input/output error\n")
                    << what;
            }
            EXPECT_EQ(state, expected) << what;
            continue;
        }
        // Taken back: DEST as it was, with one line saying why.
        const std::string tail = p.fresh ? (step.syscall.rfind("mkdir", 0) == 0 && !signal
                                                ? "; nothing copied\n"
                                                : "; nothing copied: DEST, made for it, is removed\n")
                                         : "; nothing copied: DEST is as it was\n";
        const std::string why = signal ? std::string("stopped by SIG") + (inject.c_str() + 7) : "";
        EXPECT_EQ(r.status, signal ? p.status : 2) << what << ": " << r.err;
        EXPECT_EQ(r.out, checked_ok()) << what;
        const std::string head = "gen-check: cannot copy to DEST: ";
        EXPECT_EQ(r.err.substr(0, head.size()), head) << what << ": " << r.err;
        EXPECT_GE(r.err.size(), tail.size()) << what << ": " << r.err;
        if (r.err.size() >= tail.size()) {
            EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << what << ": " << r.err;
        }
        EXPECT_NE(r.err.find(signal ? why : std::string(": Input/output error;")), std::string::npos)
            << what << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
        EXPECT_EQ(state, before) << what;
    }
}

std::vector<Interruption> interruptions()
{
    std::vector<Interruption> all;
    struct Ending {
        const char* name;
        const char* inject;
        int status;
        int parts;
    };
    const Ending endings[] = {
        {"SIGINT", "signal=INT", 130, 4}, {"SIGTERM", "signal=TERM", 143, 4},
        {"SIGHUP", "signal=HUP", 129, 4}, {"SIGQUIT", "signal=QUIT", 131, 4},
        {"EIO", "error=EIO", 0, 4},       {"SIGKILL", "signal=KILL", 0, 10},
    };
    for (const bool fresh : {false, true})
        for (const Ending& e : endings)
            for (int part = 0; part < e.parts * kSplit; ++part)
                all.push_back({e.name, e.inject, e.status, fresh, part, e.parts * kSplit});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Copy, InterruptedAtEachStep, testing::ValuesIn(interruptions()),
                         [](const testing::TestParamInfo<Interruption>& info) {
                             return std::string(info.param.name) +
                                    (info.param.fresh ? "_IntoANewFolder" : "_OverAnOldPackage") + "_Part" +
                                    std::to_string(info.param.part + 1) + "of" +
                                    std::to_string(info.param.parts);
                         });

// The order of the copy's calls on DEST, each of which a power loss may
// end: every file synced before the record names what it replaces, the
// record synced, and DEST with its name, before any file is put aside
// (else a file renamed aside could outlive a power loss that the record's
// name does not), the folder synced before the
// ten are renamed into place, and the record's removal, which decides
// between the old package and the new, with DEST synced before it and
// after it.
TEST_F(Interrupted, CallsOnDestInAnOrderThatAPowerLossCannotMix)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    for (const bool fresh : {false, true}) {
        std::vector<std::string> expected;
        if (fresh)
            expected.push_back("mkdir DEST");
        for (const char* name : kPackageNames)
            expected.push_back("fsync DEST/." + std::string(name) + ".PID.part");
        expected.insert(expected.end(), {"fsync DEST/.copy.PID.undo", "fsync DEST"});
        if (!fresh)
            for (const char* name : kPackageNames)
                expected.push_back("link DEST/" + std::string(name));
        expected.push_back("fsync DEST");
        for (const char* name : kPackageNames)
            expected.push_back("rename DEST/." + std::string(name) + ".PID.part");
        expected.insert(expected.end(), {"fsync DEST", "unlink DEST/.copy.PID.undo", "fsync DEST"});
        if (!fresh)
            for (const char* name : kPackageNames)
                expected.push_back("unlink DEST/." + std::string(name) + ".PID.kept");
        EXPECT_EQ(order_of(steps_of_a_copy(fresh).steps), expected)
            << (fresh ? "into a new folder" : "over an old package");
    }
}

// After a copy killed at the rename of 97.in, the next takes back what it
// left before it writes, its record removed between two syncs of DEST too.
TEST_F(Interrupted, CallsOnDestAfterAKillInAnOrderThatAPowerLossCannotMix)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    for (const bool fresh : {false, true}) {
        const std::vector<std::string> order =
            order_of(steps_of_a_copy(fresh, [](const Sandbox& box) {
                         // Not -f: the thread that copies is the first; its third rename is 97.in's.
                         const Outcome killed =
                             copy_into(box,
                                       {"strace", "-qq", "-o", "/dev/null", "-e", "trace=rename", "-e",
                                        "inject=rename:signal=KILL:when=3"},
                                       no_leak_check);
                         EXPECT_EQ(killed.status, -1) << killed.err;
                     }).steps);
        const std::string what =
            fresh ? "into a new folder, after a kill" : "over an old package, after a kill";
        std::vector<std::size_t> records;
        for (std::size_t i = 0; i < order.size(); ++i)
            if (order[i] == "unlink DEST/.copy.PID.undo")
                records.push_back(i);
        ASSERT_EQ(records.size(), 2u) << what << ": " << joined(order);
        for (const std::size_t i : records) {
            EXPECT_TRUE(i > 0 && order[i - 1] == "fsync DEST") << what << ": " << joined(order);
            EXPECT_TRUE(i + 1 < order.size() && order[i + 1] == "fsync DEST")
                << what << ": " << joined(order);
        }
        // What the killed copy left is taken back first: the first file of the new copy comes after.
        const auto first_part = std::find(order.begin(), order.end(), "fsync DEST/.96.in.PID.part");
        EXPECT_GT(first_part - order.begin(), static_cast<std::ptrdiff_t>(records[0]))
            << what << ": " << joined(order);
    }
}

// Calls on DEST that fail before any file is put aside, each ending the
// copy with status 2, its reason, and DEST as it was: the look at one of
// the ten names (its status failing other than as missing) and the setting
// of a temporary's modification time.
TEST_F(Interrupted, CallFailingBeforeAnyFileIsPutAside)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    struct Case {
        bool fresh;
        std::vector<std::string> strace;  // after "-e trace=..."
        std::string err;
    };
    const std::vector<std::string> look = {"-e", "trace=newfstatat,lstat,statx", "-e",
                                           "inject=newfstatat,lstat,statx:error=EIO"};
    const auto look_at = [&look](const char* name) {
        std::vector<std::string> args = {"-P", name};
        args.insert(args.end(), look.begin(), look.end());
        return args;
    };
    const Case cases[] = {
        {false, look_at("DEST/96.in"),
         "cannot look at DEST/96.in: Input/output error; nothing copied: DEST is as it was"},
        {true, look_at("DEST/100.ans"),
         "cannot look at DEST/100.ans: Input/output error; nothing copied: DEST, made for it, is removed"},
        {false,
         {"-e", "trace=utimensat", "-e", "inject=utimensat:error=EIO:when=1"},
         "cannot set the modification time of DEST/.96.in.PID.part: Input/output error; nothing copied: DEST "
         "is as it was"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        prepare(box, c.fresh);
        // Not -f: the thread that copies is the first.
        std::vector<std::string> strace = {"strace", "-qq", "-o", "/dev/null"};
        strace.insert(strace.end(), c.strace.begin(), c.strace.end());
        const Outcome r = copy_into(box, strace, no_leak_check);
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.out, checked_ok()) << c.err;
        std::string err = r.err;  // strace tells where -P's path leads, where it stands
        if (err.rfind("strace: Requested path", 0) == 0)
            err.erase(0, err.find('\n') + 1);
        EXPECT_EQ(without_pid(err), "gen-check: cannot copy to DEST: " + c.err + "\n");
        EXPECT_EQ(state_of(box.work() / "DEST"), old_state(c.fresh)) << c.err;
    }
}

// A copy that fails part-way and is taken back syncs DEST after the files
// it put back and the names it freed, before it ends, so that a power loss
// then does not bring back what it took away.
TEST_F(Interrupted, CopyTakenBackSyncsDestLast)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    for (const bool fresh : {false, true}) {
        Sandbox box;
        prepare(box, fresh);
        // Not -f: the thread that copies is the first; its third rename is 97.in's.
        const Outcome r =
            copy_into(box,
                      {"strace", "-qq", "-y", "-o", "../trace", "-e",
                       "trace=fsync,link,linkat,rename,renameat,renameat2,unlink,unlinkat,rmdir", "-e",
                       "inject=rename,renameat,renameat2:error=EIO:when=3"},
                      no_leak_check);
        const std::string what = fresh ? "into a new folder" : "over an old package";
        EXPECT_EQ(r.status, 2) << what << ": " << r.err;
        EXPECT_EQ(state_of(box.work() / "DEST"), old_state(fresh)) << what;
        std::vector<std::string> calls;  // on DEST, after the failed rename
        bool failed = false;
        static const std::regex in_dest(R"((/|")DEST(/|>|"))");
        for (const strace::Call& call : strace::calls_in(box.root() / "trace")) {
            if (call.text.find("(INJECTED)") != std::string::npos)
                failed = true;
            else if (failed && std::regex_search(call.text, in_dest))
                calls.push_back(call.name + " " + target_of(call.text));
        }
        ASSERT_TRUE(failed) << what << ": no rename failed";
        const std::string sync = "fsync DEST";
        const auto last_sync = std::find(calls.rbegin(), calls.rend(), sync);
        ASSERT_NE(last_sync, calls.rend()) << what << ": " << joined(calls);
        // After the last sync, only the folder made for the copy goes.
        for (auto it = calls.rbegin(); it != last_sync; ++it)
            EXPECT_EQ(it->substr(it->find(' ')), " DEST") << what << ": " << joined(calls);
    }
}

// A failure whose taking back fails too: the line lists what DEST holds,
// gen-check DEST names what is left, and the next copy takes it back
// before it writes (here failing at its first write, to show what it took
// back to), and then copies.
struct DoubleFault {
    const char* what;
    bool fresh;
    std::vector<std::string> also;  // strace's injections, of the calls that take the copy back too
    std::string err;
    std::map<std::string, std::string> left;  // besides what DEST held before
};
const DoubleFault kDoubleFaults[] = {
    {"over an old package, the rename of 97.in and every rename after it failing",
     false,
     {"-e", "inject=rename:error=EIO:when=3+"},
     "gen-check: cannot copy to DEST: cannot rename DEST/.97.in.PID.part to DEST/97.in: Input/output error; "
     "not all is taken back: DEST holds the new 96.in, 96.ans and the rest of the ten as they were; beside "
     "them DEST/.96.in.PID.kept (Input/output error), DEST/.96.ans.PID.kept (Input/output error), "
     "DEST/.copy.PID.undo, for the next copy into DEST to take the copy back\n",
     {{"96.in", "new 96.in @12346"},
      {"96.ans", "new 96.ans @12346"},
      {".96.in.PID.kept", "old 96.in @54322"},
      {".96.ans.PID.kept", "old 96.ans @54322"},
      {".copy.PID.undo", "0 bytes @"}}},
    {"into a new folder, the rename of 97.in and every removal failing",
     true,
     {"-e", "inject=rename:error=EIO:when=3", "-e", "inject=unlink:error=EIO"},
     "gen-check: cannot copy to DEST: cannot rename DEST/.97.in.PID.part to DEST/97.in: Input/output error; "
     "not all is taken back: DEST holds the new 96.in (Input/output error), 96.ans (Input/output error) and "
     "the rest of the ten as they were; beside them DEST/.97.in.PID.part (Input/output error), "
     "DEST/.97.ans.PID.part (Input/output error), DEST/.98.in.PID.part (Input/output error), "
     "DEST/.98.ans.PID.part (Input/output error), DEST/.99.in.PID.part (Input/output error), "
     "DEST/.99.ans.PID.part (Input/output error), DEST/.100.in.PID.part (Input/output error), "
     "DEST/.100.ans.PID.part (Input/output error), DEST/.copy.PID.undo, for the next copy into DEST to take "
     "the copy back\n",
     {}},
};

void PrintTo(const DoubleFault& c, std::ostream* os) { *os << c.what; }

class DoubleFaulted : public Interrupted, public testing::WithParamInterface<DoubleFault> {};

TEST_P(DoubleFaulted, ToldAsItIsAndMendedByTheNextCopy)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    const DoubleFault& c = GetParam();
    {
        Sandbox box;
        prepare(box, c.fresh);
        // Not -f: the thread that copies is the first, the check's threads stay untouched.
        std::vector<std::string> strace = {"strace", "-qq", "-o", "/dev/null", "-e", "trace=rename,unlink"};
        strace.insert(strace.end(), c.also.begin(), c.also.end());
        const Outcome r = copy_into(box, strace, no_leak_check);
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(r.out, checked_ok()) << c.what;
        EXPECT_EQ(without_pid(r.err), c.err) << c.what;
        std::map<std::string, std::string> state = state_of(box.work() / "DEST");
        if (c.fresh) {
            // What stays is what the line says: the new files at two names, the others' temporaries, the
            // record.
            std::vector<std::string> names;
            for (const auto& entry : state)
                names.push_back(entry.first);
            EXPECT_EQ(names, (std::vector<std::string>{
                                 ".100.ans.PID.part", ".100.in.PID.part", ".97.ans.PID.part",
                                 ".97.in.PID.part", ".98.ans.PID.part", ".98.in.PID.part", ".99.ans.PID.part",
                                 ".99.in.PID.part", ".copy.PID.undo", "96.ans", "96.in"}))
                << c.what;
            EXPECT_EQ(state["96.in"], "new 96.in @12346") << c.what;
        } else {
            std::map<std::string, std::string> expected = old_state(false);
            for (const auto& [name, label] : c.left)
                expected[name] = label;
            state[".copy.PID.undo"] = state[".copy.PID.undo"].substr(0, 9);  // its time is now's
            EXPECT_EQ(state, expected) << c.what;
        }
        const Outcome checked = run_check(box, box.work() / "DEST");
        EXPECT_EQ(checked.status, 1) << c.what;
        EXPECT_NE(
            checked.out.find("\nleft by an interrupted copy: " + joined(own_files_in(box.work() / "DEST"))),
            std::string::npos)
            << c.what << ": " << checked.out;
        const Outcome failed = failing_copy(box);
        EXPECT_EQ(failed.status, 2) << c.what;
        EXPECT_EQ(without_pid(failed.err),
                  "gen-check: cannot copy to DEST: cannot write DEST/.96.in.PID.part: File too large; "
                  "nothing copied: "
                  "DEST holds what it held before an interrupted copy, whose leftovers are removed\n")
            << c.what;
        EXPECT_EQ(state_of(box.work() / "DEST"), old_state(c.fresh)) << c.what;
        const Outcome again = copy_into(box);
        EXPECT_EQ(again.status, 0) << c.what << ": " << again.err;
        EXPECT_EQ(state_of(box.work() / "DEST"), new_state(c.fresh)) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Copy, DoubleFaulted, testing::ValuesIn(kDoubleFaults),
                         [](const testing::TestParamInfo<DoubleFault>& info) {
                             return std::string(info.param.fresh ? "IntoANewFolder" : "OverAnOldPackage");
                         });

// A file system with no hard links (FAT, some shares): each file the copy
// replaces is renamed aside instead, so that a failure part-way puts each
// back at its name, and a copy that is done removes them.
TEST_F(Interrupted, FileSystemWithoutHardLinks)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    // Not -f: the thread that copies is the first. Its renames: the ten
    // files aside, then the new ones into place, the third of them 97.in.
    const std::vector<std::string> no_links = {"strace", "-qq", "-o", "/dev/null", "-e",
                                               "trace=link,linkat,rename", "-e",
                                               "inject=link,linkat:error=EPERM"};
    {
        Sandbox box;
        prepare(box, false);
        std::vector<std::string> failing = no_links;
        failing.insert(failing.end(), {"-e", "inject=rename:error=EIO:when=13"});
        const Outcome r = copy_into(box, failing, no_leak_check);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, checked_ok());
        EXPECT_EQ(without_pid(r.err),
                  "gen-check: cannot copy to DEST: cannot rename DEST/.97.in.PID.part to DEST/97.in: "
                  "Input/output error; nothing copied: DEST is as it was\n");
        EXPECT_EQ(state_of(box.work() / "DEST"), old_state(false));
    }
    Sandbox box;
    prepare(box, false);
    const Outcome r = copy_into(box, no_links, no_leak_check);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, checked_ok() + "copied the ten files to DEST" + copied_as(false));
    EXPECT_EQ(state_of(box.work() / "DEST"), new_state(false));
}

// A backup that no journal names, as a power loss may leave one before a
// copy that renamed it aside had its journal kept: where its name is free,
// it is the only copy of that file, and the next copy puts it back; where
// the name holds a file, the copy it was made for was done, and it goes.
TEST_F(Interrupted, BackupWithoutAJournal)
{
    struct Case {
        const char* what;
        bool name_free;
        const char* promise;
    };
    const Case cases[] = {
        {"its name free", true, "puts back what the folder held before that copy and removes it"},
        {"its name taken", false, "removes it"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        prepare(box, false);
        const fs::path dest = box.work() / "DEST";
        if (c.name_free)
            fs::rename(dest / "96.ans", dest / ".96.ans.4242.kept");
        else
            fs::create_hard_link(dest / "96.ans", dest / ".96.ans.4242.kept");
        const Outcome checked = run_check(box, dest);
        EXPECT_EQ(checked.status, 1) << c.what;
        EXPECT_NE(checked.out.find("\nleft by an interrupted copy: .96.ans.4242.kept; the next gen-check "
                                   "--copy-to into this folder " +
                                   std::string(c.promise) + recovering(dest, c.name_free, true) + "\n"),
                  std::string::npos)
            << c.what << ": " << checked.out;
        const Outcome failed = failing_copy(box);
        EXPECT_EQ(failed.status, 2) << c.what << ": " << failed.err;
        const std::string told =
            "; nothing copied: DEST holds what it held before an interrupted copy, whose leftovers are removed\n";
        EXPECT_EQ(failed.err.substr(failed.err.size() - std::min(failed.err.size(), told.size())), told)
            << c.what << ": " << failed.err;
        EXPECT_EQ(state_of(dest), old_state(false)) << c.what;
    }
}

// gen-check --recover puts DEST back as the next copy would, without a new
// copy, and says what it did: after a copy killed part-way, the old
// package; after one killed once it was done, the new one, its leftovers
// removed; with nothing left, it says so.
TEST_F(Interrupted, RecoverPutsDestBackAndSaysWhatItDid)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    struct Case {
        const char* what;
        const char* trace;   // the call of the copy killed, with -e trace
        const char* inject;  // and -e inject; empty for no copy
        bool done;           // the copy was done before it was killed
        std::string line;
    };
    const Case cases[] = {
        // Its third rename is 97.in's into place: 96.in and 96.ans are new.
        {"killed as it placed the files", "trace=rename", "inject=rename:signal=KILL:when=3", false,
         "put back what DEST held before an interrupted copy (2 put back, 17 removed)\n"},
        // Its second unlink is the first backup's, after the journal's.
        {"killed as it removed the backups", "trace=unlink", "inject=unlink:signal=KILL:when=2", true,
         "removed the 10 files an interrupted copy left in DEST\n"},
        {"no copy", "", "", false, "nothing to recover in DEST: no interrupted copy left files there\n"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        prepare(box, false);
        if (*c.inject) {
            const Outcome killed =
                copy_into(box, {"strace", "-qq", "-o", "/dev/null", "-e", c.trace, "-e", c.inject}, no_leak_check);
            EXPECT_EQ(killed.status, -1) << c.what << ": " << killed.err;
        }
        const Outcome r = run_in(box, {GEN_CHECK_PATH, "--recover", "DEST"});
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(without_pid(r.out), c.line) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(state_of(box.work() / "DEST"), c.done ? new_state(false) : old_state(false)) << c.what;
        EXPECT_TRUE(own_files_in(box.work() / "DEST").empty()) << c.what;
    }
}

// A recovery that cannot be made, as another run holds DEST or a backup
// cannot be put back, says so with status 2 and leaves what it found for
// the next: a plain --recover after it puts back the old package.
TEST_F(Interrupted, RecoverThatCannotBeMadeLeavesDestForTheNext)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    struct Case {
        const char* what;
        const char* trace;
        const char* inject;  // into the recovery
        const char* err;     // a pattern: which backup comes first is the file system's order
    };
    const Case cases[] = {
        {"lock refused", "trace=flock", "inject=flock:error=EAGAIN",
         "gen-check: cannot recover DEST: another run is writing this folder\n"},
        {"backup not put back", "trace=rename", "inject=rename:error=EIO",
         "gen-check: cannot recover DEST: cannot put DEST/\\.(9[6-9]|100)(\\.in|\\.ans)\\.PID\\.kept back as "
         "DEST/\\1\\2, left by an interrupted copy: Input/output error; DEST still holds what an interrupted "
         "copy left\n"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        prepare(box, false);
        const Outcome killed = copy_into(
            box, {"strace", "-qq", "-o", "/dev/null", "-e", "trace=rename", "-e", "inject=rename:signal=KILL:when=3"},
            no_leak_check);
        ASSERT_EQ(killed.status, -1) << c.what << ": " << killed.err;
        const std::vector<std::string> left = own_files_in(box.work() / "DEST");
        const Outcome r = run_in(box,
                                 {"strace", "-f", "--seccomp-bpf", "-qq", "-o", "/dev/null", "-e", c.trace, "-e",
                                  c.inject, GEN_CHECK_PATH, "--recover", "DEST"},
                                 no_leak_check);
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_TRUE(std::regex_match(without_pid(r.err), std::regex(c.err))) << c.what << ": " << r.err;
        EXPECT_EQ(own_files_in(box.work() / "DEST"), left) << c.what;
        const Outcome next = run_in(box, {GEN_CHECK_PATH, "--recover", "DEST"});
        EXPECT_EQ(next.status, 0) << c.what << ": " << next.err;
        EXPECT_EQ(state_of(box.work() / "DEST"), old_state(false)) << c.what;
        EXPECT_TRUE(own_files_in(box.work() / "DEST").empty()) << c.what;
    }
}

// ---- crash states: what a power loss may leave of a copy

// The calls a copy makes on DEST's names and files, read from a trace of
// `strace -y`, and the states a power loss may leave of them. A file's bytes
// are kept once it is synced, else lost (an empty file); DEST's names once
// DEST is synced. Between two syncs of DEST the file system may keep any of
// the name operations made since: those of one kind (the temporaries made,
// the journal, the backups, the files placed, ...) in the order made, the
// kinds in any mix.
class CrashStates {
public:
    // `trace` of a copy into DEST, which held `old` (each name its own file).
    CrashStates(const std::string& trace, const std::vector<std::string>& old)
    {
        for (const std::string& name : old) {
            files_.push_back({name, true});
            names_[name] = files_.size() - 1;
        }
        for (const strace::Call& call : strace::calls(trace))
            if (!call.resumed)
                add_call(call);
    }

    std::size_t calls() const { return ops_.size(); }

    // Every state a power loss may leave: each name in DEST and what it holds
    // ("T" the old file of that name, "new T", "journal", or "empty"), the
    // names of one file with one number. `count` is the number of crash
    // states, the set the distinct ones.
    std::set<std::map<std::string, std::string>> all(std::size_t& count) const
    {
        std::set<std::map<std::string, std::string>> found;
        count = 0;
        std::size_t synced = 0;  // the calls before it are kept
        for (std::size_t end = 0; end <= ops_.size(); ++end) {
            if (end > 0 && ops_[end - 1].call == Call::sync_dest)
                synced = end;
            std::map<std::string, std::vector<std::size_t>> by_kind;
            for (std::size_t i = synced; i < end; ++i)
                if (!ops_[i].kind.empty())
                    by_kind[ops_[i].kind].push_back(i);
            // How many of each kind are kept, in every mix.
            std::vector<std::size_t> kept(by_kind.size(), 0);
            for (bool more = true; more;) {
                std::vector<bool> take(end, false);
                std::size_t k = 0;
                for (const auto& kind : by_kind) {
                    for (std::size_t j = 0; j < kept[k]; ++j)
                        take[kind.second[j]] = true;
                    ++k;
                }
                found.insert(state(end, synced, take));
                ++count;
                more = false;
                k = 0;
                for (const auto& kind : by_kind) {
                    if (kept[k] < kind.second.size()) {
                        ++kept[k];
                        more = true;
                        break;
                    }
                    kept[k++] = 0;
                }
            }
        }
        return found;
    }

private:
    enum class Call { create, sync_file, sync_dest, link, rename, unlink };
    struct Op {
        Call call;
        std::string from, to;  // names in DEST
        std::string kind;      // for a name operation, what it does
    };
    struct File {
        std::string bytes;
        bool synced;
    };

    static std::string kind_of(const std::string& name)
    {
        for (const char* suffix : {".part", ".kept", ".undo"})
            if (name.size() > 5 && name.compare(name.size() - 5, 5, suffix) == 0)
                return suffix + 1;
        return "name";
    }

    // The first name in DEST in `text` from `from` on.
    static std::string in_dest(const std::string& text, std::size_t from = 0)
    {
        const std::size_t at = std::min(text.find("\"DEST/", from), text.find("/DEST/", from));
        if (at == std::string::npos)
            return {};
        return text.substr(at + 6, text.find_first_of("\">", at + 1) - at - 6);
    }

    void add_call(const strace::Call& traced)
    {
        const std::string& call = traced.text;
        const std::size_t result = call.rfind(" = ");
        if (result == std::string::npos || call.compare(result + 3, 2, "-1") == 0)
            return;
        const std::string name = in_dest(call);
        const std::string& syscall = traced.name;
        if (syscall == "openat" && call.find("O_CREAT") != std::string::npos && !name.empty())
            ops_.push_back({Call::create, name, "", "create " + kind_of(name)});
        else if (syscall == "fsync" && !name.empty())
            ops_.push_back({Call::sync_file, name, "", ""});
        else if (syscall == "fsync" && call.find("/DEST>") != std::string::npos)
            ops_.push_back({Call::sync_dest, "", "", ""});
        else if ((syscall == "link" || syscall == "rename") && !name.empty()) {
            const std::string to = in_dest(call, call.find(','));
            ops_.push_back({syscall == "link" ? Call::link : Call::rename, name, to,
                            syscall + " " + kind_of(name) + " " + kind_of(to)});
        } else if (syscall == "unlink" && !name.empty())
            ops_.push_back({Call::unlink, name, "", "unlink " + kind_of(name)});
    }

    // DEST after the first `end` calls, those from `synced` on kept only
    // where `take` says.
    std::map<std::string, std::string> state(std::size_t end, std::size_t synced,
                                             const std::vector<bool>& take) const
    {
        std::map<std::string, std::size_t> names = names_;
        std::vector<File> files = files_;
        for (std::size_t i = 0; i < end; ++i) {
            const Op& op = ops_[i];
            const bool kept = i < synced || take[i];
            const bool from = names.count(op.from) != 0;
            if (op.call == Call::create && kept) {
                check::OwnName own;
                check::own_name(op.from, own);
                files.push_back(
                    {own.kind == check::OwnName::Kind::journal ? "journal" : "new " + own.of, false});
                names[op.from] = files.size() - 1;
            } else if (op.call == Call::sync_file && from) {
                files[names[op.from]].synced = true;  // the bytes are kept whether the name is or not
            } else if (op.call == Call::link && kept && from && !names.count(op.to)) {
                names[op.to] = names[op.from];
            } else if (op.call == Call::rename && kept && from) {
                names[op.to] = names[op.from];
                names.erase(op.from);
            } else if (op.call == Call::unlink && kept) {
                names.erase(op.from);
            }
        }
        std::map<std::string, std::string> held;
        std::map<std::size_t, std::size_t> numbers;
        for (const auto& [name, file] : names) {
            const std::size_t number = numbers.emplace(file, numbers.size()).first->second;
            held[name] = (files[file].synced ? files[file].bytes : "empty") + " #" + std::to_string(number);
        }
        return held;
    }

    std::vector<Op> ops_;
    std::vector<File> files_;
    std::map<std::string, std::size_t> names_;
};

struct PowerLoss {
    const char* name;
    bool no_links;  // link refused, as on a file system with none
    bool fresh;
};

void PrintTo(const PowerLoss& p, std::ostream* os) { *os << p.name; }

class PowerLostInACopy : public Interrupted, public testing::WithParamInterface<PowerLoss> {
protected:
    // Makes `dest` hold `state` (of CrashStates), of the old package's files
    // and the new.
    static void make(const fs::path& dest, const fs::path& old,
                     const std::map<std::string, std::string>& state, const std::string& journal)
    {
        fs::create_directories(dest);
        std::map<std::string, fs::path> made;  // by number
        for (const auto& [name, held] : state) {
            const std::size_t hash = held.rfind(" #");
            const std::string bytes = held.substr(0, hash);
            const auto first = made.find(held.substr(hash));
            if (first != made.end()) {
                fs::create_hard_link(first->second, dest / name);
                continue;
            }
            made[held.substr(hash)] = dest / name;
            if (bytes.rfind("new ", 0) == 0)
                fs::create_hard_link(package() / bytes.substr(4), dest / name);
            else if (bytes == "journal")
                write_file(dest / name, journal);
            else if (bytes == "empty")
                write_file(dest / name, "");
            else
                fs::create_hard_link(old / bytes, dest / name);
        }
    }
};

// Every state a power loss may leave of a copy is the old package, the new
// one, or has leftovers that gen-check names and that the next copy's
// recovery takes back to the old package or the new.
TEST_P(PowerLostInACopy, LeavesTheOldPackageTheNewOrLeftoversTheNextCopyTakesBack)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    const PowerLoss& p = GetParam();
    Sandbox traced;
    prepare(traced, p.fresh);
    Sandbox was;  // the old package's files, to make each state of
    prepare(was, false);
    std::vector<std::string> trace = {
        "strace", "-f",
        "-qq",    "-y",
        "-o",     "../trace",
        "-e",     "trace=openat,fsync,link,linkat,rename,renameat,renameat2,unlink,unlinkat"};
    if (p.no_links)
        trace.insert(trace.end(), {"-e", "inject=link,linkat:error=EPERM"});
    const Outcome t = copy_into(traced, trace, no_leak_check);
    ASSERT_EQ(t.status, 0) << t.err;
    std::vector<std::string> old;
    std::string journal;  // the names that were free
    for (const char* name : kPackageNames)
        if (p.fresh)
            journal += std::string(name) + '\n';
    if (!p.fresh) {
        old.assign(std::begin(kPackageNames), std::end(kPackageNames));
        old.push_back("notes.txt");
    }
    const CrashStates crashes(read_file(traced.root() / "trace"), old);
    ASSERT_GT(crashes.calls(), 30u) << "too few calls found in the trace";
    std::size_t count = 0;
    const std::set<std::map<std::string, std::string>> states = crashes.all(count);
    std::cout << p.name << ": " << count << " crash states, " << states.size() << " distinct, of "
              << crashes.calls() << " calls\n";

    const std::map<std::string, std::string> before = old_state(p.fresh);
    const std::map<std::string, std::string> after = new_state(p.fresh);
    int faults = 0;
    for (const std::map<std::string, std::string>& state : states) {
        std::string what;
        for (const auto& [name, held] : state)
            what += " " + name + "=" + held;
        Sandbox box;
        const fs::path dest = box.work() / "DEST";
        make(dest, was.work() / "DEST", state, journal);
        const std::map<std::string, std::string> found = state_of(dest);
        const bool whole = found == before || found == after;
        if (!whole && check::copy_leftovers(dest).empty()) {
            if (++faults <= 3)
                ADD_FAILURE() << "DEST neither the old package nor the new, with no leftovers:" << what;
            continue;
        }
        check::Recovery recovered;
        const check::Fault fault = check::recover(dest, recovered);
        const std::map<std::string, std::string> recovered_state = state_of(dest);
        if (fault || !(recovered_state == before || recovered_state == after)) {
            if (++faults <= 3)
                ADD_FAILURE() << "recovered to neither the old package nor the new (" << fault.why()
                              << "):" << what << "\nleft:" << joined(own_files_in(dest)) << " "
                              << recovered_state.size() << " names";
        }
    }
    EXPECT_EQ(faults, 0) << "of " << states.size() << " distinct crash states";
}

INSTANTIATE_TEST_SUITE_P(Copy, PowerLostInACopy,
                         testing::Values(PowerLoss{"OverAnOldPackage", false, false},
                                         PowerLoss{"OverAnOldPackageWithoutLinks", true, false},
                                         PowerLoss{"IntoANewFolder", false, true}),
                         [](const testing::TestParamInfo<PowerLoss>& info) { return info.param.name; });

// A signal the copy was started ignoring (nohup) stays ignored: the copy
// goes on to the end.
TEST_F(Interrupted, SignalIgnoredFromTheStartEndsNothing)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    for (const bool fresh : {false, true}) {
        Sandbox box;
        prepare(box, fresh);
        // At the first sync of a file, by the thread that copies.
        const Outcome r = copy_into(box,
                                    {"strace", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                                     "inject=fsync:signal=HUP:when=1"},
                                    [] {
                                        no_leak_check();
                                        signal(SIGHUP, SIG_IGN);
                                    });
        EXPECT_EQ(r.status, 0) << fresh << ": " << r.err;
        EXPECT_EQ(r.out, checked_ok() + "copied the ten files to DEST" + copied_as(fresh)) << fresh;
        EXPECT_EQ(state_of(box.work() / "DEST"), new_state(fresh)) << fresh;
    }
}

// What a killed copy left that the next cannot take away: the next copy
// writes nothing, and says that DEST still holds it.
TEST_F(Interrupted, LeftoversThatCannotBeRemoved)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    Sandbox box;
    prepare(box, false);
    write_file(box.work() / "DEST/.96.in.1234.part", "half a file");
    const Outcome r = copy_into(
        box, {"strace", "-qq", "-o", "/dev/null", "-e", "trace=unlink", "-e", "inject=unlink:error=EIO"},
        no_leak_check);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, checked_ok());
    EXPECT_EQ(r.err,
              "gen-check: cannot copy to DEST: cannot remove DEST/.96.in.1234.part, left by an interrupted "
              "copy: Input/output error; nothing copied: DEST still holds what an interrupted copy left\n");
    std::map<std::string, std::string> expected = old_state(false);
    const fs::path left = box.work() / "DEST/.96.in.1234.part";
    expected[".96.in.PID.part"] = "11 bytes @" + std::to_string(mtime_of(left));
    EXPECT_EQ(state_of(box.work() / "DEST"), expected);
}

// A copy that is done, but whose last line cannot be written: standard
// error says where the ten files are.
TEST_F(Interrupted, CopyDoneButItsLineCannotBeWritten)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    for (const bool fresh : {false, true}) {
        Sandbox box;
        prepare(box, fresh);
        // Which write of the first thread is the copy's line, from a trace of a copy like it.
        Sandbox traced;
        prepare(traced, fresh);
        const Outcome t = copy_into(
            traced, {"strace", "-f", "-qq", "-y", "-o", "../trace", "-e", "trace=write"}, no_leak_check);
        ASSERT_EQ(t.status, 0) << t.err;
        const int when = calls_through(strace::calls_in(traced.root() / "trace"), "write", "copied the ten files");
        ASSERT_GT(when, 0) << "the copy's line is not in the trace";
        const Outcome r = copy_into(box,
                                    {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=write", "-e",
                                     "inject=write:error=ENOSPC:when=" + std::to_string(when)},
                                    no_leak_check);
        EXPECT_EQ(r.status, 2) << fresh;
        EXPECT_EQ(r.out, checked_ok()) << fresh;
        EXPECT_EQ(
            r.err,
            "gen-check: cannot write the standard output, after the copy: copied the ten files to DEST" +
                copied_as(fresh))
            << fresh;
        EXPECT_EQ(state_of(box.work() / "DEST"), new_state(fresh)) << fresh;
    }
}

// A DEST whose listing fails (here every read of it, by strace) hides what
// a killed copy left from the next: where a name the copy would give its
// own file is taken, it takes the next free one, and copies all the same.
// The shell gives its own process id to gen-check, which it becomes.
TEST_F(Interrupted, NamesTakenInAFolderThatCannotBeListed)
{
    if (!have("strace"))
        GTEST_SKIP() << "strace is not installed";
    Sandbox box;
    prepare(box, false);
    // The name of a file, the first two of another, that of a file kept aside and that of the record.
    const std::string taken =
        "printf stale >.96.in.$$.part && printf stale >.97.ans.$$.part && "
        "printf stale >.97.ans.$$-1.part && printf stale >.98.in.$$.kept && "
        "printf stale >.copy.$$.undo";
    const std::string script = "cd DEST && " + taken + " && cd .. && exec \"$0\" --copy-to DEST \"$1\"";
    const Outcome r = run_in(box,
                             {"strace", "-f", "-qq", "-o", "/dev/null", "-P", (box.work() / "DEST").string(),
                              "-e", "trace=getdents64", "-e", "inject=getdents64:error=EIO", "sh", "-c",
                              script, GEN_CHECK_PATH, run().string()},
                             no_leak_check);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, checked_ok() + "copied the ten files to DEST" + copied_as(false));
    // The ten new files, and beside them the files that held the names.
    std::map<std::string, std::string> state = state_of(box.work() / "DEST");
    const std::vector<std::string> own = own_files_in(box.work() / "DEST");
    EXPECT_EQ(own.size(), 5u) << joined(own);
    for (const std::string& name : own) {
        EXPECT_EQ(read_file(box.work() / "DEST" / name), "stale") << name;
        state.erase(without_pid(name));
    }
    EXPECT_EQ(state, new_state(false));
}

// Once the copy is done, the signals it held off end gen-check again as
// they did before it: here SIGTERM, while the copy's line waits on a full
// pipe, ends gen-check by that signal, the ten files in place.
TEST_F(Interrupted, SignalsAreHeldOffOnlyWhileTheCopyRuns)
{
    Sandbox box;
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    if (fcntl(pipe_fds[1], F_SETPIPE_SZ, 4096) != 4096) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        GTEST_SKIP() << "a pipe of one page cannot be had here";
    }
    // Room for the check's lines, not for the copy's.
    const std::string fill(4096 - checked_ok().size() - 16, 'x');
    ASSERT_EQ(write(pipe_fds[1], fill.data(), fill.size()), static_cast<ssize_t>(fill.size()));
    const std::string dir = run().string();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (dup2(pipe_fds[1], 1) < 0 || chdir(box.work().c_str()) != 0)
            _exit(126);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        execl(GEN_CHECK_PATH, GEN_CHECK_PATH, "--copy-to", "DEST", dir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_fds[1]);
    // Until the copy is done and gen-check waits in its write of the line to
    // standard output; a run that hangs is killed, as run_in does.
    const std::string writing = std::to_string(SYS_write) + " 0x1 ";
    const fs::path syscall_of = "/proc/" + std::to_string(pid) + "/syscall";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool waiting = false, ended = false, traceable = true;
    int status = 0;
    while (!waiting && !ended && std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(syscall_of);
        std::string now;
        traceable = static_cast<bool>(std::getline(in, now));
        if (!traceable)
            break;
        waiting = now.rfind(writing, 0) == 0 && fs::exists(box.work() / "DEST/100.ans") &&
                  own_files_in(box.work() / "DEST").empty();
        ended = !waiting && waitpid(pid, &status, WNOHANG) == pid;
        if (!waiting && !ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, waiting ? SIGTERM : SIGKILL);
    std::string out;
    char buffer[4096];
    for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) != 0;)
        if (got > 0)
            out.append(buffer, static_cast<std::size_t>(got));
        else if (errno != EINTR)
            break;
    close(pipe_fds[0]);
    if (!ended)
        waitpid(pid, &status, 0);
    if (!traceable)
        GTEST_SKIP() << syscall_of << " cannot be read here";
    if (ended) {  // a pipe that took the line, so that nothing waited to be stopped
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out.substr(fill.size());
        GTEST_SKIP() << "a pipe of one page took the copy's line here";
    }
    ASSERT_TRUE(waiting) << "gen-check neither waited to write the copy's line nor ended; " << out;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
        << "status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ": " << out.substr(fill.size());
    EXPECT_EQ(state_of(box.work() / "DEST"), new_state(true));
}

// ---- checking a package's folder

TEST_F(Package, RulesOfAPackagesFiles)
{
    struct Case {
        const char* name;  // of the file replaced
        std::string text;
        std::string problem;
    };
    const std::string crlf_input = to_crlf(read_file(package() / "99.in"));
    // A package's file is the copy's, whole or not at all: one cut short is
    // no run's, not named as a run's cut short.
    const std::string input = read_file(package() / "96.in");
    const std::string cut = input.substr(0, sandbox::first_lines_size(input, 1000) + 2);
    const Case cases[] = {
        {"96.ans", "48239",
         "96.ans: \"48239\" has no line feed at its end, but a package's answer file ends in one"},
        {"97.ans", "38238\n\n",
         "97.ans: \"38238\\n\\n\" has more than one line, but a package's answer file has one"},
        {"97.ans", "3823\n8\n",
         "97.ans: \"3823\\n8\\n\" has more than one line, but a package's answer file has one"},
        {"98.ans", "47416\r\n",
         "98.ans: \"47416\\r\\n\" ends in CR LF, but a package's answer file ends in a line feed alone"},
        {"99.ans", "\n", "99.ans: \"\\n\" holds no answer"},
        {"100.ans", "40607\n", "100.ans: 40607, but the recount of its input file gives 40608"},
        // The run's file in CR LF, as the Windows build writes it: the run is named.
        {"99.in", crlf_input,
         "99.in line 1: ends in CR LF, but a package's input file has LF line endings only"},
        {"96.in", cut, "96.in line 1001: \"" + cut.substr(cut.size() - 2) + "\" has no line ending"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        for (const char* name : kPackageNames)
            if (std::string(name) != c.name)
                fs::create_hard_link(package() / name, box.work() / name);
        write_file(box.work() / c.name, c.text);
        set_modified(box.work() / c.name, 12346);
        const Outcome r = run_check(box, box.work());
        const int test = std::stoi(c.name);
        EXPECT_EQ(r.status, 1) << c.problem;
        // Mended by the copy of a run written elsewhere, never by gen-at here.
        const bool runs = c.text == crlf_input;
        EXPECT_EQ(r.out, ok_lines_but(test, std::to_string(test) + " bad: " + c.problem + "\n") +
                             kSecond12345 +
                             (runs ? std::string("all ten files; to write them again")
                                   : "9 of the ten files, not " + std::string(c.name) + "; to write its run again") +
                             ", in a new folder: " + kIntoNewFolder + again("12345") + " && " + GEN_CHECK_PATH +
                             " --copy-to " + box.work().string() + "\n");
        EXPECT_EQ(r.err, "") << c.problem;
    }
}

// The end of the refusal of `dir`, of both forms: how the run's files
// `moved` go into a folder of their own, and are checked there.
std::string both_forms_mend(const fs::path& dir, const std::string& moved)
{
    return ": neither is checked; to move the run's files into a folder of their own and check them there: "
           "d=$(mktemp -d) && cd " +
           dir.string() + " && mv " + moved + " \"$d\" && cd \"$d\" && " + GEN_CHECK_PATH;
}

// A folder holding names of both forms is checked as neither, whatever the
// files are, and nothing is copied from it; one holding none of the twenty
// names gets one line, not ten verdicts of missing files.
TEST_F(Package, FolderOfBothFormsOrOfNeither)
{
    Sandbox other;
    ASSERT_NO_FATAL_FAILURE(make_run(other, other.work(), "777"));
    const std::string both_forms = ")";
    const std::string all_run = "all ten, .96.in ... .100.out";
    const std::string all_package = "all ten, 96.in ... 100.ans";
    const char* const ten_moved = ".96.in .96.out .97.in .97.out .98.in .98.out .99.in .99.out .100.in .100.out";
    struct Case {
        const char* what;
        void (*fill)(const fs::path& dir, const fs::path& other_run);
        std::string line;  // after the folder's name, to the command
        const char* moved = nullptr;  // the run's files the command moves out
    };
    const Case cases[] = {
        {"the same run in both forms",
         [](const fs::path& d, const fs::path&) {
             link_all(run(), kTen, d);
             link_all(package(), kPackageNames, d);
         },
         " holds both a run's files (" + all_run + ") and a package's (" + all_package + both_forms, ten_moved},
        {"a whole run beside a whole package of another run",
         [](const fs::path& d, const fs::path& o) {
             link_all(o, kTen, d);
             link_all(package(), kPackageNames, d);
         },
         " holds both a run's files (" + all_run + ") and a package's (" + all_package + both_forms, ten_moved},
        {"a whole package and one stray file of a run",
         [](const fs::path& d, const fs::path&) {
             link_all(package(), kPackageNames, d);
             fs::create_hard_link(run() / ".96.in", d / ".96.in");
         },
         " holds both a run's files (.96.in) and a package's (" + all_package + both_forms, ".96.in"},
        {"a whole run and two stray files of a package, one a link to nothing",
         [](const fs::path& d, const fs::path&) {
             link_all(run(), kTen, d);
             fs::create_hard_link(package() / "97.ans", d / "97.ans");
             fs::create_symlink("nowhere", d / "100.in");
         },
         " holds both a run's files (" + all_run + ") and a package's (97.ans, 100.in" + both_forms, ten_moved},
        {"an empty folder", [](const fs::path&, const fs::path&) {},
         " holds none of the ten files, neither a run's .96.in ... .100.out nor a package's 96.in ... "
         "100.ans: "
         "it may be the wrong folder"},
        {"a folder of other files, the run one level down",
         [](const fs::path& d, const fs::path&) {
             link_all(run(), kTen, d / "secret");
             write_file(d / "96", "");
             write_file(d / ".96.ans", "");
             write_file(d / "96.out", "");
         },
         " holds none of the ten files, neither a run's .96.in ... .100.out nor a package's 96.in ... "
         "100.ans: "
         "it may be the wrong folder"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        const fs::path dir = box.work() / "dir";
        fs::create_directories(dir);
        c.fill(dir, other.work());
        const std::string line = "gen-check: dir" + c.line + (c.moved ? both_forms_mend(dir, c.moved) : "") + "\n";
        const Outcome r = run_in(box, {GEN_CHECK_PATH, "dir"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, line) << c.what;
        const Outcome copy = run_in(box, {GEN_CHECK_PATH, "--copy-to", "P", "dir"});
        EXPECT_EQ(copy.status, 1) << c.what;
        EXPECT_EQ(copy.out, "") << c.what;
        EXPECT_EQ(copy.err, line + "gen-check: nothing copied to P: dir does not hold ten valid files\n") << c.what;
        EXPECT_FALSE(fs::exists(box.work() / "P")) << c.what;
    }
}

// The list of each form's names in a folder of both: every name there, in
// their order, for one, nine or ten names of either form; "all ten" for ten
// alone.
TEST(BothForms, EachFormsNamesListedForEachCount)
{
    struct Names {
        std::vector<int> at;  // of the ten names
        const char* run;      // the list of a run's names
        const char* package;  // and of a package's
    };
    const Names counts[] = {
        {{0}, ".96.in", "96.in"},
        {{9}, ".100.out", "100.ans"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9},
         ".96.out, .97.in, .97.out, .98.in, .98.out, .99.in, .99.out, .100.in, .100.out",
         "96.ans, 97.in, 97.ans, 98.in, 98.ans, 99.in, 99.ans, 100.in, 100.ans"},
        {{0, 1, 2, 3, 4, 6, 7, 8, 9},
         ".96.in, .96.out, .97.in, .97.out, .98.in, .99.in, .99.out, .100.in, .100.out",
         "96.in, 96.ans, 97.in, 97.ans, 98.in, 99.in, 99.ans, 100.in, 100.ans"},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8},
         ".96.in, .96.out, .97.in, .97.out, .98.in, .98.out, .99.in, .99.out, .100.in",
         "96.in, 96.ans, 97.in, 97.ans, 98.in, 98.ans, 99.in, 99.ans, 100.in"},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "all ten, .96.in ... .100.out", "all ten, 96.in ... 100.ans"},
    };
    Sandbox box;
    int folder = 0;
    for (const Names& run : counts)
        for (const Names& package : counts) {
            const std::string name = "dir" + std::to_string(folder++);
            const fs::path dir = box.work() / name;
            fs::create_directories(dir);
            for (const int i : run.at)
                write_file(dir / kTen[i], "");
            for (const int i : package.at)
                write_file(dir / kPackageNames[i], "");
            const std::string what = std::to_string(run.at.size()) + " of a run's names, " +
                                     std::to_string(package.at.size()) + " of a package's";
            const Outcome r = run_in(box, {GEN_CHECK_PATH, name});
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_EQ(r.out, "") << what;
            std::string moved;
            for (const int i : run.at)
                moved += (moved.empty() ? "" : " ") + std::string(kTen[i]);
            EXPECT_EQ(r.err, "gen-check: " + name + " holds both a run's files (" + run.run + ") and a package's (" +
                                 package.package + ")" + both_forms_mend(dir, moved) + "\n")
                << what;
        }
}

// ---- too little address space for the copy

// A copy short of memory: of a run found near its time into a folder of
// its own, and of one searched for into two.
struct ShortCopy {
    const char* name;
    bool dated;      // found near its time; else all streams are searched
    const char* to;  // in the box
    const char* made;  // the first folder the copy makes for it
};

class TooLittleForTheCopy : public testing::TestWithParam<ShortCopy> {};

TEST_P(TooLittleForTheCopy, TakesBackWhatItMadeAndSaysOutOfMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limits leave";
#endif
    // The copy holds a file whole, so between the limit a copy fits in and
    // the one the check no longer fits in lies one where the check is told
    // and the copy fails: there the folders it made must go again, and its
    // line says why. Down from a limit the check and copy fit in.
    const ShortCopy& c = GetParam();
    Sandbox box;
    const fs::path run = box.root() / "run", dest = box.root() / c.to, made = box.root() / c.made;
    if (c.dated) {
        ASSERT_NO_FATAL_FAILURE(make_dated_run(box, run));
    } else {
        ASSERT_NO_FATAL_FAILURE(make_run(box, run));
    }
    // Coarse steps to the last limit the copy fits in, then every fine one
    // below it.
    constexpr rlim_t kCoarse = 256, kFine = 64;
    rlim_t step = kCoarse;
    bool copy_failed = false;
    for (rlim_t kib = 7 << 10; kib >= 1 << 10; kib -= step) {
        const Outcome r = sandbox::run_in(box, {GEN_CHECK_PATH, "--copy-to", dest.string(), run.string()},
                                          address_space(kib << 10));
        const std::string what = std::to_string(kib) + " KiB";
        if (r.status == 0) {
            fs::remove_all(made);
            continue;
        }
        if (step == kCoarse) {
            fs::remove_all(made);
            kib += kCoarse;
            step = kFine;
            continue;
        }
        EXPECT_EQ(r.status, 2) << what << " (-1: a signal): " << r.err;
        EXPECT_FALSE(fs::exists(made)) << what << ": " << r.err;
        EXPECT_NE(r.err.find("out of memory"), std::string::npos) << what << ": " << r.err;
        EXPECT_EQ(r.err.find("bad_alloc"), std::string::npos) << what << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
        EXPECT_EQ(r.err.rfind("gen-check: cannot ", 0), 0u) << what << ": " << r.err;
        if (r.out.empty())
            break;  // the check itself no longer fits
        EXPECT_EQ(r.err, "gen-check: cannot copy to " + dest.string() + ": out of memory; nothing copied: " +
                             made.string() + ", made for it, is removed\n")
            << what;
        copy_failed = true;
    }
    EXPECT_TRUE(copy_failed) << "no limit where the check fits and the copy does not";
}

INSTANTIATE_TEST_SUITE_P(Package, TooLittleForTheCopy,
                         testing::Values(ShortCopy{"IntoAFolderOfItsOwn", true, "package", "package"},
                                         ShortCopy{"IntoTwoFoldersOfARunSearchedFor", false, "made/pkg", "made"}),
                         [](const testing::TestParamInfo<ShortCopy>& info) { return std::string(info.param.name); });

}  // namespace
