// gen-check as a program on the kinds of folder it meets, against a run of
// `gen-at` on the same cores, in interleaved rounds: a fresh run's folder,
// five test cases from five seconds' runs with times far from them (each
// found by a search of all streams, then followed back), and folders of
// test cases from states where many streams meet (found with
// converge_scan), whose stepping back follows many states.
//
//   check_folders [ROUNDS [GEN_CHECK...]]   by default 15 rounds of the one built
//   taskset -c 0 check_folders               the same on one core
//
// Given several gen-check programs (another build), each round runs each.
// Prints the medians of wall and user time and each median's ratio to
// gen-at's; checks that every round's verdict and summary are the first's.
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "programs.h"

namespace fs = std::filesystem;

namespace {

using bench::median;
using bench::read_file;
using bench::Times;

// Runs `args` in `dir`, its output to `out`; exits unless it ends with a
// status of at most `most`.
Times run_in(const fs::path& dir, const std::vector<std::string>& args, const fs::path& out, int most = 0)
{
    const std::optional<Times> t = bench::time_run(dir, args, most, stdout, out);
    if (!t) {
        std::fprintf(stderr, "check_folders: %s %s failed\n", args[0].c_str(), args.back().c_str());
        std::exit(1);
    }
    return *t;
}

// A test case of a second's run: 96 to 100.
struct Piece {
    long long second;
    int test;
};

struct Folder {
    const char* name;
    std::vector<Piece> pieces;  // empty: a fresh run's folder, written each round
};

// Five seconds that lie some ten days before the benchmark's files are
// written; the converging states were found with converge_scan over the
// seconds from 1797000000.
const Folder kFolders[] = {
    {"fresh", {}},
    {"five seconds, far",
     {{1797000101, 96}, {1797000202, 97}, {1797000303, 98}, {1797000404, 99}, {1797000505, 100}}},
    {"converging, .100 alone", {{1797000139, 100}}},
    {"converging, .97 to .100", {{1797000035, 98}, {1797000115, 99}, {1797000139, 100}, {1797000074, 97}}},
};

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    std::string pattern = (fs::temp_directory_path() / "check-folders-XXXXXX").string();
    if (rounds < 1 || !mkdtemp(pattern.data())) {
        std::fprintf(stderr, "usage: check_folders [ROUNDS]\n");
        return 2;
    }
    const fs::path scratch = pattern;
    double load_before = 0;
    getloadavg(&load_before, 1);
    const fs::path out = scratch / "out";
    const auto gen_at = [&](const fs::path& dir, long long second) {
        fs::remove_all(dir);
        fs::create_directory(dir);
        return run_in(dir, {GEN_AT_PATH, std::to_string(second)}, out);
    };

    std::vector<fs::path> dirs;
    for (const Folder& f : kFolders) {
        const fs::path dir = scratch / ("folder-" + std::to_string(dirs.size()));
        dirs.push_back(dir);
        fs::create_directory(dir);
        for (const Piece& p : f.pieces) {
            const fs::path run = scratch / ("run-" + std::to_string(p.second));
            if (!fs::exists(run))
                gen_at(run, p.second);
            for (const char* ending : {".in", ".out"}) {
                const std::string file = "." + std::to_string(p.test) + ending;
                fs::copy_file(run / file, dir / file);
            }
        }
    }

    std::vector<std::string> programs;
    for (int i = 2; i < argc; ++i)
        programs.push_back(argv[i]);
    if (programs.empty())
        programs.push_back(GEN_CHECK_PATH);
    const fs::path fresh = scratch / "fresh";
    const std::size_t kinds = std::size(kFolders);
    std::vector<Times> gen_times;
    std::vector<std::vector<std::vector<Times>>> times(programs.size(),
                                                       std::vector<std::vector<Times>>(kinds));
    std::vector<std::string> first(kinds);
    const auto check = [&](std::size_t p, std::size_t k) {
        const fs::path dir = kFolders[k].pieces.empty() ? fresh : dirs[k];
        const Times t = run_in(dir, {programs[p], dir.string()}, out, 1);
        // The command printed names the program's own gen-at.
        std::string said = read_file(out);
        for (std::size_t at;
             (at = said.find(fs::path(programs[p]).parent_path().string())) != std::string::npos;)
            said.replace(at, fs::path(programs[p]).parent_path().string().size(), "BIN");
        if (first[k].empty()) {
            first[k] = said;
        } else if (said != first[k]) {
            std::fprintf(stderr, "check_folders: %s's check of %s differs:\n%s", programs[p].c_str(),
                         kFolders[k].name, said.c_str());
            std::exit(1);
        }
        return t;
    };
    gen_at(fresh, 12345);
    for (std::size_t p = 0; p < programs.size(); ++p)
        for (std::size_t k = 0; k < kinds; ++k)
            check(p, k);
    for (int r = 0; r < rounds; ++r) {
        gen_times.push_back(gen_at(fresh, 12345));
        // The checks in an order that turns each round.
        const std::size_t all = kinds * programs.size();
        for (std::size_t i = 0; i < all; ++i) {
            const std::size_t j = (i + static_cast<std::size_t>(r)) % all;
            times[j % programs.size()][j / programs.size()].push_back(
                check(j % programs.size(), j / programs.size()));
        }
    }

    cpu_set_t cpus;
    const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    double load[3] = {};
    getloadavg(load, 3);
    const double gen_wall = median(gen_times, &Times::wall_ms);
    const double gen_user = median(gen_times, &Times::user_ms);
    std::printf("%d rounds on %d cores (load average %.1f before, %.1f after), medians:\n", rounds, cores,
                load_before, load[0]);
    std::printf("  %-26s  wall ms  of gen-at   user ms  of gen-at\n", "");
    std::printf("  %-26s %8.1f          %8.1f\n", "gen-at 12345", gen_wall, gen_user);
    for (std::size_t p = 0; p < programs.size(); ++p) {
        std::printf("%s\n", programs[p].c_str());
        for (std::size_t k = 0; k < kinds; ++k) {
            const double wall = median(times[p][k], &Times::wall_ms),
                         user = median(times[p][k], &Times::user_ms);
            std::printf("  %-26s %8.1f  %7.3f  %8.1f  %7.3f\n", kFolders[k].name, wall, wall / gen_wall, user,
                        user / gen_user);
        }
    }
    for (std::size_t k = 0; k < kinds; ++k)
        std::printf("%s:\n%s", kFolders[k].name, first[k].c_str());
    fs::remove_all(scratch);
    return 0;
}
