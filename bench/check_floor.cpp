// gen-check on a fresh run's folder against check_pass, a plain single pass
// of the same work per byte and per draw, and against the run itself
// (`gen-at 12345`), in interleaved rounds on the cores it is given; then,
// where valgrind is on the PATH, the instructions each check takes, a line
// of the five input files.
//
//   check_floor [ROUNDS]             by default 21 rounds
//   taskset -c 0 check_floor         on one core
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "programs.h"

namespace fs = std::filesystem;

namespace {

using bench::Times;

// Ends the whole program when a run fails, so callers always get a time and no median is taken
// over a missing one.
Times run_in(const fs::path& dir, const std::vector<std::string>& args, const fs::path& out)
{
    const std::optional<Times> t = bench::time_run(dir, args, 0, stdout, out);
    if (!t) {
        std::fprintf(stderr, "check_floor: %s failed\n", args[0].c_str());
        std::exit(1);
    }
    return *t;
}

// The instructions `args` takes under callgrind, or 0 where it cannot be counted.
double instructions(const fs::path& dir, const std::vector<std::string>& args, const fs::path& scratch)
{
    // The shell takes the first word after the script as $0 and the rest as "$@": valgrind's
    // messages go to the scratch file named there, while `args`, appended below, is the command it
    // runs. That command's own output is dropped.
    std::vector<std::string> counted = {
        "/bin/sh", "-c",
        "exec valgrind --tool=callgrind --callgrind-out-file=/dev/null \"$@\" "
        ">/dev/null 2>\"$0\"",
        (scratch / "callgrind").string()};
    counted.insert(counted.end(), args.begin(), args.end());
    // Without valgrind the shell's exec fails with a nonzero status, which ends here as 0.
    if (!bench::time_run(dir, counted))
        return 0;
    std::smatch m;
    const std::string said = bench::read_file(scratch / "callgrind");
    return std::regex_search(said, m, std::regex("Collected : ([0-9]+)")) ? std::stod(m[1]) : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
    std::string pattern = (fs::temp_directory_path() / "check-floor-XXXXXX").string();
    // atoi gives 0 for a word that is no number, so that is refused too, before any folder is
    // made. mkdtemp fills in the X's in place, so `pattern` then names the new folder.
    if (rounds < 1 || !mkdtemp(pattern.data())) {
        std::fprintf(stderr, "usage: check_floor [ROUNDS]\n");
        return 2;
    }
    const fs::path scratch = pattern, dir = scratch / "run", out = scratch / "out";
    fs::create_directory(dir);
    run_in(dir, {GEN_AT_PATH, "12345"}, out);
    long long lines = 0;
    for (const char* name : {".96.in", ".97.in", ".98.in", ".99.in", ".100.in"})
        for (const char c : bench::read_file(dir / name))
            lines += c == '\n';

    const std::vector<std::string> check = {GEN_CHECK_PATH, dir.string()},
                                   pass = {CHECK_PASS_PATH, dir.string()};
    // Both the timing and the ratio need a pass that went through all five test cases, as one that
    // stops early would set too low a floor. check_pass looks only within two days of .96.in's
    // time, so this also needs that time to lie near second 12345.
    run_in(dir, pass, out);
    const std::string passed = bench::read_file(out);
    if (passed != "ok 12345\n") {
        std::fprintf(stderr, "check_floor: check_pass says %s", passed.c_str());
        return 1;
    }
    std::vector<Times> gen_at, checks, passes;
    for (int r = 0; r < rounds; ++r) {
        gen_at.push_back(run_in(dir, {GEN_AT_PATH, "12345"}, out));
        // The two swap places each round, so neither always comes first after the files are
        // rewritten: of 21 rounds, gen-check leads in 11.
        if (r % 2 == 0) {
            checks.push_back(run_in(dir, check, out));
            passes.push_back(run_in(dir, pass, out));
        } else {
            passes.push_back(run_in(dir, pass, out));
            checks.push_back(run_in(dir, check, out));
        }
    }

    cpu_set_t cpus;
    // Counts the cores this process may use, not those of the machine: 1 under `taskset -c 0`.
    const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    const double run = bench::median(gen_at, &Times::wall_ms);
    std::printf("%d rounds on %d cores, a fresh run's folder of %lld lines; medians:\n", rounds, cores,
                lines);
    std::printf("  %-12s %8s %9s %8s\n", "", "wall ms", "of gen-at", "user ms");
    const auto row = [&](const char* what, const std::vector<Times>& t) {
        const double wall = bench::median(t, &Times::wall_ms);
        std::printf("  %-12s %8.2f %9.3f %8.2f\n", what, wall, wall / run, bench::median(t, &Times::user_ms));
    };
    row("gen-at 12345", gen_at);
    row("gen-check", checks);
    row("check_pass", passes);
    std::printf("  gen-check / check_pass: %.2f (wall)\n",
                bench::median(checks, &Times::wall_ms) / bench::median(passes, &Times::wall_ms));
    // Counted after the timed rounds, so callgrind's slow runs stay out of the medians. 50 million
    // instructions over 500000 lines would print as 100 a line.
    const double check_count = instructions(dir, check, scratch),
                 pass_count = instructions(dir, pass, scratch);
    if (check_count > 0 && pass_count > 0)
        std::printf(
            "instructions (callgrind): gen-check %.1f M, %.0f a line; check_pass %.1f M, %.0f a line\n",
            check_count / 1e6, check_count / static_cast<double>(lines), pass_count / 1e6,
            pass_count / static_cast<double>(lines));
    else
        std::printf("instructions: not counted (no valgrind on the PATH)\n");
    fs::remove_all(scratch);
    return 0;
}
