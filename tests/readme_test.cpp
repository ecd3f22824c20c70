// The README's examples, run as they stand and compared with what it shows.
//
// An example is a fenced block whose first line begins with "$ ": each such
// line is a command, and the lines up to the next are what it prints, its
// standard output and error together. The commands of a block run one after
// another, each with /bin/sh, in a fresh folder of the block's own, with the
// build's programs first on PATH. The README's build folder,
// /home/me/gen/build, stands for the build's: in the commands it is replaced
// by the folder of the programs, in what they print by how gen-check names
// a program there.
//
// For the Windows build under wine (.ci/windows), three variables change
// that: README_BIN, a folder of programs of the same names to run instead;
// README_SHOWN, how gen-check names a program, "%s" for its name (e.g.
// "Z:\\build-win\\%s.exe"); README_CRLF=1, to drop the CR of each CR LF the
// programs print.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "sandbox.h"

namespace fs = std::filesystem;
using sandbox::Outcome;
using sandbox::Sandbox;

namespace {

const std::string kShownBuild = "/home/me/gen/build/";

struct Command {
    std::string line;      // without the "$ "
    std::string expected;  // each line with its line feed
    int readme_line = 0;
};

struct Example {
    int readme_line = 0;
    std::vector<Command> commands;
};

std::vector<Example> examples_in(const std::string& path)
{
    std::ifstream in(path);
    std::vector<Example> examples;
    enum { kOutside, kOpened, kExample, kOther } where = kOutside;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.rfind("```", 0) == 0) {
            where = where == kOutside ? kOpened : kOutside;
            continue;
        }
        const bool command = line.rfind("$ ", 0) == 0;
        if (where == kOpened) {
            where = command ? kExample : kOther;
            if (command)
                examples.push_back({number, {}});
        }
        if (where != kExample)
            continue;
        if (command)
            examples.back().commands.push_back({line.substr(2), "", number});
        else
            examples.back().commands.back().expected += line + "\n";
    }
    return examples;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The README's build folder in what a program prints, as gen-check names a
// program there: each "/home/me/gen/build/NAME" by `shown` with NAME for %s.
std::string as_shown(std::string text, const std::string& shown)
{
    for (std::size_t at = text.find(kShownBuild); at != std::string::npos;) {
        std::size_t end = at + kShownBuild.size();
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-'))
            ++end;
        const std::string name = text.substr(at + kShownBuild.size(), end - at - kShownBuild.size());
        const std::string by = replaced(shown, "%s", name);
        text.replace(at, end - at, by);
        at = text.find(kShownBuild, at + by.size());
    }
    return text;
}

std::string env_or(const char* name, const std::string& otherwise)
{
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : otherwise;
}

// For the child, which a plain function pointer sets up.
std::string child_path, child_home;

void example_surroundings()
{
    setenv("PATH", child_path.c_str(), 1);
    setenv("HOME", child_home.c_str(), 1);
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C", 1);
    // What it prints to either stream, in the order printed.
    if (dup2(1, 2) != 2)
        _exit(125);
}

TEST(Readme, HoldsExamples)
{
    EXPECT_FALSE(examples_in(README_PATH).empty()) << "no example in " << README_PATH;
}

void PrintTo(const Example& example, std::ostream* os)
{
    *os << "the example at README.md:" << example.readme_line;
}

// Each example a test of its own, for each takes seconds under the
// sanitizers.
class ReadmeExample : public testing::TestWithParam<Example> {};

TEST_P(ReadmeExample, PrintsWhatTheReadmeShows)
{
    const std::string bin = env_or("README_BIN", fs::path(GEN_CHECK_PATH).parent_path().string());
    const std::string shown = env_or("README_SHOWN", bin + "/%s");
    const bool crlf = env_or("README_CRLF", "") == "1";
    child_path = bin + ":" + env_or("PATH", "/usr/bin:/bin");
    const Example& example = GetParam();
    Sandbox box;
    child_home = box.root().string();
    for (const Command& c : example.commands) {
        const std::string command = replaced(replaced(c.line, kShownBuild, bin + "/"), "./build/", bin + "/");
        const Outcome r = sandbox::run_in(box, {"/bin/sh", "-c", command}, example_surroundings);
        std::string printed = r.out;
        if (crlf)
            printed = replaced(printed, "\r\n", "\n");
        EXPECT_FALSE(r.timed_out) << "README.md:" << c.readme_line << ": " << c.line;
        EXPECT_TRUE(sandbox::same_text(printed, as_shown(c.expected, shown)))
            << "README.md:" << c.readme_line << ": " << c.line << "\nprinted:\n"
            << printed.substr(0, 2000);
    }
}

INSTANTIATE_TEST_SUITE_P(Readme, ReadmeExample, testing::ValuesIn(examples_in(README_PATH)),
                         [](const testing::TestParamInfo<Example>& info) {
                             return "Example" + std::to_string(info.index + 1);
                         });

}  // namespace
