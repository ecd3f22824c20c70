// A whole run of `gen-at SECOND` against the bare-write floor (write_floor)
// writing the same ten files' lines, in interleaved pairs, each program in a
// folder of its own in the temporary directory, the order within a pair
// alternating so that neither always runs on a warmer file system.
//
//   whole_run [PAIRS [SECOND]]     by default 31 pairs of the second 12345
//
// Prints the medians of wall, user and system time, the ratio of the wall
// medians and the median of the pairs' ratios, then what one bare write
// costs here, timed by the floor itself around its writes.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "programs.h"

namespace fs = std::filesystem;

namespace {

using bench::median;
using bench::read_file;
using bench::Times;

// Runs `args` in `dir`, its standard error to `err` if given; exits on failure.
Times run_in(const fs::path& dir, const std::vector<std::string>& args, const fs::path& err = {})
{
    const std::optional<Times> t = bench::time_run(dir, args, 0, err.empty() ? nullptr : stderr, err);
    if (!t) {
        std::fprintf(stderr, "whole_run: %s failed\n", args[0].c_str());
        std::exit(1);
    }
    return *t;
}

}  // namespace

int main(int argc, char** argv)
{
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 31;
    const std::string second = argc > 2 ? argv[2] : "12345";
    std::string pattern = (fs::temp_directory_path() / "whole-run-XXXXXX").string();
    if (pairs < 1 || !mkdtemp(pattern.data())) {
        std::fprintf(stderr, "usage: whole_run [PAIRS [SECOND]]\n");
        return 2;
    }
    const fs::path scratch = pattern;
    const fs::path source = scratch / "source", gen = scratch / "gen", floor = scratch / "floor";
    for (const fs::path& dir : {source, gen, floor})
        fs::create_directory(dir);
    const std::string image = (scratch / "image").string();
    run_in(source, {GEN_AT_PATH, second});
    run_in(scratch, {WRITE_FLOOR_PATH, "pack", source.string(), image});

    std::vector<Times> gen_times, floor_times;
    const auto run_gen = [&] { return run_in(gen, {GEN_AT_PATH, second}); };
    const auto run_floor = [&] { return run_in(floor, {WRITE_FLOOR_PATH, image}); };
    run_gen();
    run_floor();
    for (int i = 0; i < pairs; ++i) {
        if (i % 2 == 0) {
            gen_times.push_back(run_gen());
            floor_times.push_back(run_floor());
        } else {
            floor_times.push_back(run_floor());
            gen_times.push_back(run_gen());
        }
    }
    for (const fs::directory_entry& file : fs::directory_iterator(source)) {
        const fs::path name = file.path().filename();
        const std::string bytes = read_file(file.path());
        if (bytes != read_file(gen / name) || bytes != read_file(floor / name)) {
            std::fprintf(stderr, "whole_run: %s differs between the runs\n", name.c_str());
            return 1;
        }
    }

    std::vector<double> ratios;
    for (int i = 0; i < pairs; ++i)
        ratios.push_back(gen_times[i].wall_ms / floor_times[i].wall_ms);
    std::printf("%d pairs of gen-at %s, medians    wall ms   user ms   system ms\n", pairs, second.c_str());
    for (const auto& [name, t] :
         {std::make_pair("gen-at", &gen_times), std::make_pair("floor ", &floor_times)})
        std::printf("  %s                           %7.1f   %7.1f   %7.1f\n", name,
                    median(*t, &Times::wall_ms), median(*t, &Times::user_ms),
                    median(*t, &Times::system_ms));
    std::printf("gen-at / floor: ratio of wall medians %.3f, median of the pairs' ratios %.3f\n",
                median(gen_times, &Times::wall_ms) / median(floor_times, &Times::wall_ms), median(ratios));

    const fs::path err = scratch / "timed";
    run_in(floor, {WRITE_FLOOR_PATH, "--time", image}, err);
    std::printf("a bare write here: %s", read_file(err).c_str());
    fs::remove_all(scratch);
    return 0;
}
