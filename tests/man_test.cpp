// The manual pages: each renders without a warning, and the options and exit
// statuses each lists are those the program's own --help gives, word for
// word, as is the version. And the install: programs and pages where the
// README says, the programs run from other folders, and its line for
// removing them removes every one.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "licence.h"
#include "runs.h"
#include "sandbox.h"

namespace fs = std::filesystem;
using sandbox::Outcome;
using sandbox::read_file;
using sandbox::run_in;
using sandbox::same_text;
using sandbox::Sandbox;

namespace {

// A term and what is said of it: an option or an exit status.
using Entry = std::pair<std::string, std::string>;
using Entries = std::vector<Entry>;

std::string squeezed(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n') {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The entries of the help's section headed `heading`: each begins two
// blanks in, its term ending at two blanks; deeper lines go on with it.
Entries help_entries(const std::string& help, const std::string& heading)
{
    std::istringstream in(help);
    Entries entries;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("  ", 0) != 0) {
            inside = line == heading;
            continue;
        }
        if (!inside)
            continue;
        if (line[2] != ' ') {
            const std::size_t gap = line.find("  ", 2);
            entries.emplace_back(line.substr(2, gap - 2), gap == std::string::npos ? "" : line.substr(gap));
        } else if (!entries.empty()) {
            entries.back().second += " " + line;
        }
    }
    for (Entry& e : entries)
        e.second = squeezed(e.second);
    return entries;
}

// Roff's escapes as the reader sees them, for the few the pages use.
std::string unescaped(const std::string& roff)
{
    std::string out;
    for (std::size_t i = 0; i < roff.size(); ++i) {
        if (roff[i] != '\\' || i + 1 == roff.size()) {
            out += roff[i];
            continue;
        }
        const char c = roff[++i];
        if (c == '-' || c == 'e')
            out += c == '-' ? '-' : '\\';
        else if (c == 'f' && i + 1 < roff.size())
            ++i;  // a font change
        else if (c == '(' && roff.compare(i + 1, 2, "aq") == 0)
            out += '\'', i += 2;
        else if (c != '&')
            out += std::string("\\") + c;
    }
    return out;
}

// A line of text as printed: a font macro's arguments, quoted or not, run
// together where it alternates fonts and with blanks between where not.
std::string as_text(const std::string& line)
{
    if (line.empty() || line[0] != '.')
        return unescaped(line);
    const std::size_t blank = line.find(' ');
    const std::string macro = line.substr(1, blank - 1);
    std::vector<std::string> args;
    for (std::size_t i = blank; i != std::string::npos && i < line.size();) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i == line.size())
            break;
        std::size_t end;
        if (line[i] == '"') {
            end = line.find('"', i + 1);
            args.push_back(line.substr(i + 1, end - i - 1));
            i = end == std::string::npos ? end : end + 1;
        } else {
            end = line.find(' ', i);
            args.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    // .BR, .BI, .IR and the like alternate two fonts.
    const bool alternates = macro.size() == 2 && std::string("BIR").find(macro[0]) != std::string::npos;
    std::string text;
    for (const std::string& a : args)
        text += (!alternates && !text.empty() ? " " : "") + a;
    return unescaped(text);
}

// The entries of the page's section named `heading`: one for each .TP, its
// term the line after it, what is said of it the text up to the next macro.
Entries man_entries(const std::string& page, const std::string& heading)
{
    std::istringstream in(page);
    Entries entries;
    bool inside = false, term = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".SH ", 0) == 0) {
            inside = as_text(line) == heading;
            continue;
        }
        if (!inside)
            continue;
        if (line == ".TP") {
            entries.emplace_back();
            term = true;
        } else if (term) {
            entries.back().first = squeezed(as_text(line));
            term = false;
        } else if (!entries.empty() && !line.empty() && line[0] != '.') {
            entries.back().second += " " + as_text(line);
        } else if (!entries.empty()) {
            // Another macro ends the list's text.
            inside = false;
        }
    }
    for (Entry& e : entries)
        e.second = squeezed(e.second);
    return entries;
}

std::string listed(const Entries& entries)
{
    std::string text;
    for (const auto& [term, said] : entries)
        text += "  [" + term + "] " + said + "\n";
    return text;
}

struct Page {
    const char* name;
    const char* program;
};

class ManPage : public testing::TestWithParam<Page> {};

TEST_P(ManPage, SaysWhatTheHelpSaysOfOptionsStatusesAndVersion)
{
    const Page p = GetParam();
    const std::string page = read_file(fs::path(MAN_DIR) / (std::string(p.name) + ".1"));
    ASSERT_NE(page, "") << p.name << ".1 is missing or empty";
    Sandbox box;
    const Outcome help = run_in(box, {p.program, "--help"});
    ASSERT_EQ(help.status, 0) << help.err;
    for (const auto& [in_help, in_man] :
         {std::pair<std::string, std::string>{"Options:", "OPTIONS"},
          std::pair<std::string, std::string>{"Exit status:", "EXIT STATUS"}}) {
        const Entries from_help = help_entries(help.out, in_help);
        const Entries from_man = man_entries(page, in_man);
        EXPECT_FALSE(from_help.empty()) << p.name << ": no entry under \"" << in_help << "\" in --help";
        EXPECT_EQ(from_man, from_help) << p.name << ".1, " << in_man << ":\n"
                                       << listed(from_man) << "--help, " << in_help << "\n"
                                       << listed(from_help);
    }
    EXPECT_NE(help.out.find("\nSee " + std::string(p.name) + "(1) for more.\n"), std::string::npos)
        << p.name << ": the help names no manual page:\n"
        << help.out;
    // The version in the page's title line, "gen VERSION", is the one
    // --version prints, and the licence after it.
    const std::string th = page.substr(0, page.find('\n'));
    const std::size_t at = th.find("\"gen ");
    ASSERT_NE(at, std::string::npos) << th;
    const std::string number = th.substr(at + 5, th.find('"', at + 5) - at - 5);
    const Outcome version = run_in(box, {p.program, "--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, std::string(p.name) + " " + number + "\n" + GEN_LICENCE) << th;
}

INSTANTIATE_TEST_SUITE_P(Programs, ManPage,
                         testing::Values(Page{"gen", GEN_PATH}, Page{"gen-at", GEN_AT_PATH},
                                         Page{"gen-check", GEN_CHECK_PATH}),
                         [](const testing::TestParamInfo<Page>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The licence --version names is the one shipped, with its copyright line.
TEST(Licence, VersionNamesTheOneInLicense)
{
    const std::string shipped = read_file(fs::path(README_PATH).parent_path() / "LICENSE");
    const std::string named = GEN_LICENCE;
    EXPECT_EQ(shipped.rfind("MIT License\n\n", 0), 0u) << shipped.substr(0, 80);
    EXPECT_NE(named.find("License MIT: "), std::string::npos) << named;
    const std::string copyright = named.substr(0, named.find('\n') + 1);
    EXPECT_NE(shipped.find("\n" + copyright), std::string::npos) << copyright;
}

bool on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((fs::path(dir) / program).c_str(), X_OK) == 0)
            return true;
    return false;
}

// Rendered by groff with all warnings on, or where it is missing linted by
// mandoc: a page with no fault prints nothing.
TEST(ManPages, RenderWithoutAWarning)
{
    std::vector<std::string> tool;
    if (on_path("groff"))
        tool = {"groff", "-man", "-ww", "-z"};
    else if (on_path("mandoc"))
        tool = {"mandoc", "-T", "lint", "-W", "warning"};
    else
        GTEST_SKIP() << "neither groff nor mandoc is installed (Debian: groff-base or mandoc)";
    Sandbox box;
    for (const char* name : {"gen", "gen-at", "gen-check"}) {
        const fs::path page = fs::path(MAN_DIR) / (std::string(name) + ".1");
        ASSERT_TRUE(fs::is_regular_file(page)) << page;
        std::vector<std::string> argv = tool;
        argv.push_back(page.string());
        const Outcome r = run_in(box, argv);
        EXPECT_EQ(r.status, 0) << tool[0] << " " << page << ": " << r.err;
        EXPECT_EQ(r.out + r.err, "") << tool[0] << " " << page;
    }
}

// The README's uninstall line: the span in backquotes that removes what the
// manifest lists.
std::string uninstall_line()
{
    std::ifstream in(README_PATH);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (std::size_t open = text.find('`'); open != std::string::npos;) {
        const std::size_t close = text.find('`', open + 1);
        if (close == std::string::npos)
            break;
        const std::string span = text.substr(open + 1, close - open - 1);
        if (span.find(" rm ") != std::string::npos && span.find("install_manifest.txt") != std::string::npos)
            return span;
        open = text.find('`', close + 1);
    }
    return {};
}

std::vector<std::string> files_under(const fs::path& dir)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (!it->is_directory())
            files.push_back(fs::relative(it->path(), dir).string());
    std::sort(files.begin(), files.end());
    return files;
}

// The installed programs from folders of their own: gen-check names the
// installed gen-at, and the shell runs its command as printed.
void expect_installed_programs_run(const Sandbox& box, const fs::path& prefix)
{
    for (const char* name : {"gen", "gen-at", "gen-check"}) {
        struct stat st {};
        ASSERT_EQ(stat((prefix / "bin" / name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0111, 0111u) << name << ": not executable by all";
    }
    const std::string bin = (prefix / "bin").string();
    const fs::path tests = box.root() / "tests";
    const fs::path checks = box.root() / "checks";
    const fs::path again = box.root() / "again";
    for (const fs::path& dir : {tests, checks, again})
        fs::create_directory(dir);
    const Outcome made = run_in(box, tests, {bin + "/gen"});
    ASSERT_EQ(made.status, 0) << made.err;
    const Outcome checked = run_in(box, checks, {bin + "/gen-check", tests.string()});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    // The prefix holds a quote, which the shell is given as '\''.
    const std::size_t quote = bin.find('\'');
    ASSERT_NE(quote, std::string::npos) << bin;
    const std::string quoted_at = "'" + bin.substr(0, quote) + "'\\''" + bin.substr(quote + 1) + "/gen-at' ";
    const std::string lead = "; to write them again: ";
    const std::size_t at = checked.out.find(lead + quoted_at);
    ASSERT_NE(at, std::string::npos) << checked.out;
    std::string command = checked.out.substr(at + lead.size());
    ASSERT_EQ(command.back(), '\n') << command;
    command.pop_back();
    const Outcome rewritten = run_in(box, again, {"/bin/sh", "-c", command});
    ASSERT_EQ(rewritten.status, 0) << command << ": " << rewritten.err;
    for (const char* name : runs::kTen)
        EXPECT_TRUE(same_text(read_file(again / name), read_file(tests / name))) << name;
}

TEST(Install, PlacesProgramsAndPagesThatRunFromElsewhereAndTheReadmesLineRemovesThem)
{
    std::string line = uninstall_line();
    ASSERT_NE(line, "") << "no uninstall line in " << README_PATH;
    const std::string shown = "build/install_manifest.txt";
    const std::size_t at = line.find(shown);
    ASSERT_NE(at, std::string::npos) << line;
    Sandbox box;
    // A prefix the shell must be given quoted; and the install script run
    // for the one component there is, so that its manifest is not the
    // build's own, which may list an install of the user's.
    const fs::path prefix = box.root() / "pre fix's";
    const Outcome installed = run_in(box, {CMAKE_COMMAND_PATH, "-DCMAKE_INSTALL_PREFIX=" + prefix.string(),
                                           "-DCMAKE_INSTALL_COMPONENT=Unspecified", "-P",
                                           (fs::path(BUILD_DIR) / "cmake_install.cmake").string()});
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    const std::vector<std::string> expected = {"bin/gen",
                                               "bin/gen-at",
                                               "bin/gen-check",
                                               "share/man/man1/gen-at.1",
                                               "share/man/man1/gen-check.1",
                                               "share/man/man1/gen.1"};
    EXPECT_EQ(files_under(prefix), expected);
    expect_installed_programs_run(box, prefix);
    const fs::path manifest = fs::path(BUILD_DIR) / "install_manifest_Unspecified.txt";
    line.replace(at, shown.size(), "'" + manifest.string() + "'");
    const Outcome removed = run_in(box, {"/bin/sh", "-c", line});
    EXPECT_EQ(removed.status, 0) << line << ": " << removed.err;
    EXPECT_EQ(removed.out + removed.err, "") << line;
    EXPECT_EQ(files_under(prefix), std::vector<std::string>{}) << line;
    fs::remove(manifest);
}

}  // namespace
