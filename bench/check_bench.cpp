// gen-check against the run it checks: a whole check of a fresh run, with
// the second found near the files' modification time or only by searching
// all streams, and of folders whose runs are found back over earlier test
// cases, beside the time gen takes to write a run; and the search of all
// 2^31 streams alone.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "check_report.h"
#include "direction_counter.h"
#include "generator.h"
#include "medians.h"
#include "output.h"
#include "calendar.h"
#include "provenance.h"
#include "seeds.h"
#include "streams.h"
#include "test_case.h"
#include "summary.h"
#include "rng.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kSeed = 12345;

const fs::path& scratch()
{
    static const fs::path path = bench::make_scratch("gen-check-bench");
    return path;
}

void set_modified(const fs::path& file, long long second)
{
    using namespace std::chrono;
    const auto target = system_clock::time_point(seconds(second));
    fs::last_write_time(file, fs::file_time_type::clock::now() +
                                  duration_cast<fs::file_time_type::duration>(target - system_clock::now()));
}

// The run of `seed` in a folder of its own, written as gen writes it: one
// system write a line.
bool write_run(const fs::path& dir, std::uint32_t seed = kSeed)
{
    gen::Rng rng(seed);
    gen::DirectionCounter counter;
    for (int t = 96; t <= 100; ++t) {
        const std::string stem = (dir / ("." + std::to_string(t))).string();
        int fd = open((stem + ".in").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        gen::OutputFile in(fd);
        const std::string answer = std::to_string(gen::write_input(in, rng, counter));
        if (in.write_failed() || !in.close())
            return false;
        fd = open((stem + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        gen::OutputFile out(fd);
        if (!out.put(answer) || !out.close())
            return false;
    }
    return true;
}

const fs::path& run_dir(long long modified)
{
    static std::map<long long, fs::path> dirs;
    fs::path& dir = dirs[modified];
    if (dir.empty()) {
        dir = scratch() / std::to_string(modified);
        fs::create_directory(dir);
        if (!write_run(dir)) {
            std::perror("writing the run");
            std::exit(1);
        }
        set_modified(dir / ".96.in", modified);
    }
    return dir;
}

// A folder of the files `from` gives, each from the run of its seed, as
// written by that second's gen.
const fs::path& mixed_dir(const std::string& name, const std::vector<std::pair<std::uint32_t, int>>& from)
{
    static std::map<std::string, fs::path> dirs;
    fs::path& dir = dirs[name];
    if (dir.empty()) {
        dir = scratch() / name;
        fs::create_directory(dir);
        for (const auto& [seed, test] : from) {
            const fs::path run = scratch() / ("run-" + std::to_string(seed));
            if (!fs::exists(run)) {
                fs::create_directory(run);
                if (!write_run(run, seed)) {
                    std::perror("writing a run");
                    std::exit(1);
                }
            }
            for (const char* ending : {".in", ".out"}) {
                const std::string file = "." + std::to_string(test) + ending;
                fs::copy_file(run / file, dir / file);
                set_modified(dir / file, seed + 1LL);
            }
        }
    }
    return dir;
}

void check_dir(benchmark::State& state, const fs::path& dir, const char* expected)
{
    std::ostringstream out;
    for (auto _ : state) {
        out.str({});
        check::check_folder(dir, out, "gen-at");
    }
    if (out.str().find(expected) == std::string::npos)
        state.SkipWithError("the runs were not found");
    state.counters["threads"] = std::thread::hardware_concurrency();
}

void check(benchmark::State& state, long long modified)
{
    check_dir(state, run_dir(modified), "writes all ten files");
}

// Test cases 97 to 100 of one run: found from .97.in, back over test 96.
void BM_CheckWithout96(benchmark::State& state)
{
    check_dir(state, mixed_dir("without-96", {{kSeed, 97}, {kSeed, 98}, {kSeed, 99}, {kSeed, 100}}),
              "writes 8 of the ten files");
}

// Three runs: the second and third found back over one and three test cases.
void BM_CheckThreeRuns(benchmark::State& state)
{
    check_dir(
        state,
        mixed_dir("three-runs",
                  {{kSeed, 96}, {1797000016, 97}, {1797000016, 98}, {1797000017, 99}, {1797000017, 100}}),
        "second 1797000017 (2026-12-11 14:40:17 UTC) writes .99.in, .99.out, .100.in, .100.out");
}

// Only test case 100: found back over all four before it.
void BM_CheckLastOnly(benchmark::State& state)
{
    check_dir(state, mixed_dir("last-only", {{1797000017, 100}}), "writes 2 of the ten files");
}

// The second a moment before the files were written: found near them.
void BM_CheckRun(benchmark::State& state) { check(state, kSeed + 1); }

// Far from every second of the stream: all streams are searched too.
void BM_CheckRunFar(benchmark::State& state) { check(state, kSeed + 30LL * 86400); }

// The costliest work the caps on following back allow a folder, on the
// thread it runs on: .96.in found by neither its time nor its run's other
// files, so by a search of all streams; and each later input file from a run
// no other file's is, searched for, then followed back through the most
// states the caps allow at each test case before it (1, then
// kMostCandidates each time), and each candidate drawn against the folder's
// files, every answer file one it may write, so that no drawing stops
// early: kMostCandidates distinct test cases before the file's, and those
// from it on once. No real folder comes near: where streams meet most, of
// the runs of some 40,000 seconds, some 67 states are followed in all. The
// states followed here are those of such a folder's (the test cases of
// 1797008278 from 100 back), taken in turn as often as the caps allow.
void BM_CostliestTheCapsAllow(benchmark::State& state)
{
    const fs::path& dir = run_dir(kSeed + 30LL * 86400);
    std::vector<std::uint32_t> tree;
    {
        std::vector<std::uint32_t> level{check::starts_of(1797008278u)[4] & check::kStreamMask};
        for (int back = 0; back < 4; ++back) {
            std::vector<std::uint32_t> earlier;
            for (const std::uint32_t s : level)
                for (const std::uint32_t e : check::earlier_starts(s))
                    earlier.push_back(e);
            tree.insert(tree.end(), level.begin(), level.end());
            level = earlier;
        }
    }
    check::Opening first;
    {
        gen::Rng rng(kSeed);
        gen::DirectionCounter counter;
        gen::StringSink sink;
        gen::write_input(sink, rng, counter);
        std::istringstream lines(sink.text);
        for (std::string line; first.lines.size() < 5 && std::getline(lines, line);)
            first.lines.push_back(line + "\n");
        first.header = check::Header{};
        std::istringstream(first.lines[0]) >> first.header.centre.x >> first.header.centre.y >> first.header.n;
        first.modified = kSeed + 30LL * 86400;
    }
    std::size_t followed = 0, drawn = 0;
    for (auto _ : state) {
        followed = drawn = 0;
        const std::vector<std::uint32_t> seeds = check::seeds_for(first, 0, {});
        const std::array<std::uint32_t, 5> starts = check::starts_of(seeds.at(0));
        std::vector<check::CaseReading> readings;
        for (std::size_t t = 0; t < 5; ++t)
            readings.push_back(check::read_case_from(dir, t, {starts[t]}, check::kRunLayout));
        for (std::size_t test = 1; test < 5; ++test) {
            benchmark::DoNotOptimize(check::search_all(first.header, 1));
            for (std::size_t level = 0; level < test; ++level)
                for (std::size_t i = 0; i < (level == 0 ? 1 : check::kMostCandidates); ++i)
                    benchmark::DoNotOptimize(check::earlier_starts(tree[followed++ % tree.size()]));
            for (std::size_t t = 0; t < 5; ++t)
                for (std::size_t c = 0; c < (t < test ? check::kMostCandidates : 1); ++c) {
                    long long modified = 0;
                    const std::uint32_t start = tree[(drawn++ * 7) % tree.size()];
                    benchmark::DoNotOptimize(
                        check::writes_case(dir, t, start, modified, check::kRunLayout, &readings[t]));
                }
        }
    }
    state.counters["states followed"] = static_cast<double>(followed);
    state.counters["test cases drawn"] = static_cast<double>(drawn);
}

void BM_WriteRun(benchmark::State& state)
{
    const fs::path dir = scratch() / "written";
    fs::create_directories(dir);
    for (auto _ : state)
        if (!write_run(dir))
            state.SkipWithError("cannot write the run");
}

void search(benchmark::State& state, unsigned threads)
{
    gen::Rng rng(kSeed);
    const int a = rng(), b = rng(), c = rng(), d = rng();
    const check::Header header{{gen::coordinate(10 * a + b), gen::coordinate(10 * c + d)}, 99900 + rng() % 101};
    std::size_t found = 0;
    for (auto _ : state) {
        const std::vector<std::uint32_t> streams = check::search_all(header, threads);
        found = streams.size();
        benchmark::DoNotOptimize(streams.data());
    }
    state.counters["threads"] = threads;
    state.counters["streams found"] = static_cast<double>(found);
}

void BM_SearchAll(benchmark::State& state)
{
    const unsigned cores = std::thread::hardware_concurrency();
    search(state, cores == 0 ? 1 : cores);
}

void BM_SearchAllOneThread(benchmark::State& state) { search(state, 1); }

#define CHECK_BENCHMARK(name)           \
    BENCHMARK(name)                     \
        ->Unit(benchmark::kMillisecond) \
        ->MeasureProcessCPUTime()       \
        ->UseRealTime()                 \
        ->Repetitions(10)               \
        ->ReportAggregatesOnly(true)
CHECK_BENCHMARK(BM_CheckRun);
CHECK_BENCHMARK(BM_CheckRunFar);
CHECK_BENCHMARK(BM_CheckWithout96);
CHECK_BENCHMARK(BM_CheckThreeRuns);
CHECK_BENCHMARK(BM_CheckLastOnly);
CHECK_BENCHMARK(BM_WriteRun);
BENCHMARK(BM_CostliestTheCapsAllow)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
CHECK_BENCHMARK(BM_SearchAll);
CHECK_BENCHMARK(BM_SearchAllOneThread);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    fs::remove_all(scratch());

    reporter.print_ratio("check / write of a run", "BM_CheckRun", "BM_WriteRun");
    return 0;
}
