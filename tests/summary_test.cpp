// The summary's line of a copy over a package: the seconds whose runs wrote
// the files that stood there, or files of no run, and a killed copy's
// leftovers taken back first.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "runs.h"
#include "sandbox.h"

namespace fs = std::filesystem;
using sandbox::Outcome;
using sandbox::run_in;
using sandbox::Sandbox;
using sandbox::write_file;
using namespace runs;

namespace {

// The line of a copy over a package names what it replaced: the seconds
// whose runs wrote the files that stood there, or files of no run.
TEST(CopyOver, NamesWhatItReplaced)
{
    Sandbox box;
    const fs::path w = box.work();
    ASSERT_NO_FATAL_FAILURE(make_run(box, w / "a", "12345"));
    ASSERT_NO_FATAL_FAILURE(make_run(box, w / "b", "777"));
    for (const char* run : {"a", "b"})
        ASSERT_EQ(run_in(box, {GEN_CHECK_PATH, "--copy-to", std::string("pkg-") + run, run}).status, 0);
    const std::vector<std::string> ten = {"96.in", "96.ans", "97.in", "97.ans", "98.in",
                                          "98.ans", "99.in", "99.ans", "100.in", "100.ans"};
    const std::string of_a = "second 12345 (1970-01-01 03:25:45 UTC)", of_b = "second 777 (1970-01-01 00:12:57 UTC)";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // name, and the package it is taken from or "junk"
        std::string replaced;
        // A killed copy's leftovers beside them, which the copy first takes
        // back: its journal, and its backups of pkg-b's files.
        bool killed = false;
    };
    const auto all_of = [&ten](const std::string& from) {
        std::vector<std::pair<std::string, std::string>> files;
        for (const std::string& name : ten)
            files.emplace_back(name, from);
        return files;
    };
    std::vector<std::pair<std::string, std::string>> mixed = all_of("pkg-b"), junk_first = all_of("pkg-b");
    for (int i = 0; i < 4; ++i)
        mixed[i].second = "pkg-a";
    junk_first[0].second = "junk";
    const Case cases[] = {
        {"a new folder", {}, ""},
        {"a folder of other files", {{"notes.txt", "junk"}}, ""},
        {"the package of the same run", all_of("pkg-a"), ", replacing the files of " + of_a},
        {"the package of another run", all_of("pkg-b"), ", replacing the files of " + of_b},
        {"two of its files", {{"99.in", "pkg-b"}, {"99.ans", "pkg-b"}}, ", replacing the files of " + of_b},
        {"a package of two runs", mixed,
         ", replacing the files of seconds 12345 (1970-01-01 03:25:45 UTC) and 777 (1970-01-01 00:12:57 UTC)"},
        {"files of no run", all_of("junk"), ", replacing files of no run"},
        {"a run's files and one of no run", junk_first, ", replacing the files of " + of_b + " and files of no run"},
        // What DEST holds once they are taken back is not known before: not
        // the files that stand there, so nothing is said of it.
        {"a killed copy's files over a package", all_of("pkg-a"), "", true},
    };
    const std::string copied = "copied the ten files to DEST as 96.in, 96.ans, 97.in, 97.ans, 98.in, 98.ans, 99.in, "
                               "99.ans, 100.in, 100.ans";
    for (const Case& c : cases) {
        fs::remove_all(w / "DEST");
        if (!c.files.empty())
            fs::create_directory(w / "DEST");
        for (const auto& [name, from] : c.files) {
            if (from == "junk")
                write_file(w / "DEST" / name, "7\n");
            else {
                fs::copy_file(w / from / name, w / "DEST" / name);
                set_modified(w / "DEST" / name, mtime_of(w / from / name));
            }
        }
        if (c.killed) {
            for (const std::string& name : ten)
                fs::copy_file(w / "pkg-b" / name, w / "DEST" / ("." + name + ".4242.kept"));
            write_file(w / "DEST" / ".copy.4242.undo", "");
        }
        const Outcome r = run_in(box, {GEN_CHECK_PATH, "--copy-to", "DEST", "a"});
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        const std::size_t last = r.out.rfind('\n', r.out.size() - 2) + 1;
        const std::string recovered =
            c.killed ? "put back what DEST held before an interrupted copy (10 put back, 1 removed), then " : "";
        EXPECT_EQ(r.out.substr(last), recovered + copied + c.replaced + "\n") << c.what;
    }
}

}  // namespace
