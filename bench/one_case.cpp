// One test case, `gen-at SECOND T --answer FILE` with its input on standard
// output into a file, against a whole `gen-at SECOND` run, each in a folder
// of its own in the temporary directory; the runs of a round interleaved,
// the whole run's place in it moving on each round, so that none always
// runs on a warmer file system.
//
//   one_case [ROUNDS [SECOND]]     by default 21 rounds of the second 12345
//
// Prints for each T and for the whole run the medians of wall, user and
// system time, and each T's share of the whole run's wall median.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "programs.h"

namespace fs = std::filesystem;

namespace {

using bench::median;
using bench::Times;

Times timed(const fs::path& dir, const std::vector<std::string>& args, const fs::path& out = {})
{
    const std::optional<Times> t = bench::time_run(dir, args, 0, out.empty() ? nullptr : stdout, out);
    if (!t) {
        std::fprintf(stderr, "one_case: %s %s failed\n", args[0].c_str(),
                     args.size() > 2 ? args[2].c_str() : "");
        std::exit(1);
    }
    return *t;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
    const std::string second = argc > 2 ? argv[2] : "12345";
    std::string pattern = (fs::temp_directory_path() / "one-case-XXXXXX").string();
    if (rounds < 1 || !mkdtemp(pattern.data())) {
        std::fprintf(stderr, "usage: one_case [ROUNDS [SECOND]]\n");
        return 2;
    }
    const fs::path scratch = pattern, whole = scratch / "whole", one = scratch / "one";
    fs::create_directory(whole);
    fs::create_directory(one);

    // Index 0..4 the test cases 96..100, 5 the whole run.
    const auto run = [&](int which) {
        if (which == 5)
            return timed(whole, {GEN_AT_PATH, second});
        const std::string t = std::to_string(96 + which);
        return timed(one, {GEN_AT_PATH, second, t, "--answer", t + ".ans"}, one / (t + ".in"));
    };
    for (int which = 0; which < 6; ++which)
        run(which);
    std::vector<Times> times[6];
    for (int round = 0; round < rounds; ++round)
        for (int k = 0; k < 6; ++k) {
            const int which = (k + round) % 6;
            times[which].push_back(run(which));
        }
    for (int t = 96; t <= 100; ++t)
        for (const char* ext : {".in", ".ans"}) {
            const std::string name = std::to_string(t) + ext;
            const std::string dotted = "." + std::to_string(t) + (ext[1] == 'i' ? ".in" : ".out");
            std::string expected = bench::read_file(whole / dotted);
            if (ext[1] == 'a')
                expected += '\n';
            if (bench::read_file(one / name) != expected) {
                std::fprintf(stderr, "one_case: %s differs from the whole run's %s\n", name.c_str(),
                             dotted.c_str());
                return 1;
            }
        }

    const double whole_wall = median(times[5], &Times::wall_ms);
    std::printf("%d rounds of gen-at %s, medians    wall ms   user ms   system ms   of the whole run\n",
                rounds, second.c_str());
    for (int which = 0; which < 6; ++which) {
        const std::string name = which == 5 ? "whole run" : "T = " + std::to_string(96 + which);
        const double wall = median(times[which], &Times::wall_ms);
        std::printf("  %-9s                           %7.1f   %7.1f   %7.1f     %5.1f %%\n", name.c_str(),
                    wall, median(times[which], &Times::user_ms), median(times[which], &Times::system_ms),
                    100 * wall / whole_wall);
    }
    fs::remove_all(scratch);
    return 0;
}
