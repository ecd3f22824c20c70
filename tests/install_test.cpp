// The programs as `cmake --install` puts them, run from other folders: every
// file where the README says, and gen-check naming the installed gen-at in
// the command it prints, which the shell runs as printed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "runs.h"
#include "sandbox.h"

namespace fs = std::filesystem;
using sandbox::Outcome;
using sandbox::read_file;
using sandbox::run_in;
using sandbox::same_text;
using sandbox::Sandbox;

namespace {

// Every file under `root`, by its path from there.
std::set<std::string> files_under(const fs::path& root)
{
    std::set<std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory())
            files.insert(fs::relative(e.path(), root).string());
    return files;
}

TEST(Install, TheThreeProgramsInBinRunFromAnotherFolder)
{
    Sandbox box;
    // A prefix the shell must be given quoted, as a user's may be.
    const fs::path prefix = box.root() / "pre fix's";
    const Outcome installed =
        run_in(box, {CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix.string()});
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    EXPECT_EQ(files_under(prefix), (std::set<std::string>{"bin/gen", "bin/gen-at", "bin/gen-check"}));
    for (const char* name : {"gen", "gen-at", "gen-check"}) {
        struct stat st {};
        ASSERT_EQ(stat((prefix / "bin" / name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0111, 0111u) << name << ": not executable by all";
    }
    const std::string bin = (prefix / "bin").string();

    // gen in a folder of its own, and gen-check from a third naming the
    // installed gen-at, whose command the shell runs as printed.
    const fs::path tests = box.root() / "tests";
    const fs::path checks = box.root() / "checks";
    const fs::path again = box.root() / "again";
    for (const fs::path& dir : {tests, checks, again})
        fs::create_directory(dir);
    const Outcome made = run_in(box, tests, {bin + "/gen"});
    ASSERT_EQ(made.status, 0) << made.err;
    const Outcome checked = run_in(box, checks, {bin + "/gen-check", tests.string()});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    const std::string quoted_at = "'" + bin.substr(0, bin.find('\'')) + "'\\''" + bin.substr(bin.find('\'') + 1) +
                                  "/gen-at' ";
    const std::size_t at = checked.out.find("; to write them again: " + quoted_at);
    ASSERT_NE(at, std::string::npos) << checked.out;
    std::string command = checked.out.substr(at + std::string("; to write them again: ").size());
    ASSERT_EQ(command.back(), '\n') << command;
    command.pop_back();
    const Outcome rewritten = run_in(box, again, {"/bin/sh", "-c", command});
    ASSERT_EQ(rewritten.status, 0) << command << ": " << rewritten.err;
    for (const char* name : runs::kTen)
        EXPECT_TRUE(same_text(read_file(again / name), read_file(tests / name))) << name;

    // gen-check --help and gen-at --help from there too.
    EXPECT_EQ(run_in(box, checks, {bin + "/gen-check", "--help"}).status, 0);
    EXPECT_EQ(run_in(box, checks, {bin + "/gen-at", "--help"}).status, 0);
}

}  // namespace
