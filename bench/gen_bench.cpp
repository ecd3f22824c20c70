// A whole test case against the floor it stands on: the same lines written
// and flushed one by one with no drawing and no counting.
#include <benchmark/benchmark.h>

#include <ext/stdio_sync_filebuf.h>  // what std::cout writes through, beside stdio

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "direction_counter.h"
#include "generator.h"
#include "rng.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kSeed = 12345;

const fs::path& scratch_file()
{
    static const fs::path path = [] {
        std::string pattern = (fs::temp_directory_path() / "gen-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        return fs::path(pattern) / ".96.in";
    }();
    return path;
}

// The lines of the test case the benchmarks write, line endings included.
const std::vector<std::string>& test_case_lines()
{
    static const std::vector<std::string> lines = [] {
        std::ostringstream text;
        gen::Rng rng(kSeed);
        gen::DirectionCounter counter;
        gen::write_input(text, rng, counter);
        std::vector<std::string> split;
        std::istringstream in(text.str());
        for (std::string line; std::getline(in, line);)
            split.push_back(line + '\n');
        return split;
    }();
    return lines;
}

FILE* open_scratch(benchmark::State& state)
{
    FILE* file = std::fopen(scratch_file().c_str(), "w");
    if (!file)
        state.SkipWithError("cannot create the scratch file");
    return file;
}

// As the program writes it: through an ostream on a C stdio stream.
void BM_TestCase(benchmark::State& state)
{
    gen::DirectionCounter counter;
    for (auto _ : state) {
        FILE* file = open_scratch(state);
        if (!file)
            break;
        __gnu_cxx::stdio_sync_filebuf<char> buf(file);
        std::ostream out(&buf);
        gen::Rng rng(kSeed);
        benchmark::DoNotOptimize(gen::write_input(out, rng, counter));
        std::fclose(file);
    }
    state.counters["lines"] = static_cast<double>(test_case_lines().size());
}

void BM_Floor(benchmark::State& state)
{
    const std::vector<std::string>& lines = test_case_lines();
    for (auto _ : state) {
        FILE* file = open_scratch(state);
        if (!file)
            break;
        for (const std::string& line : lines) {
            std::fwrite(line.data(), 1, line.size(), file);
            std::fflush(file);
        }
        std::fclose(file);
    }
    state.counters["lines"] = static_cast<double>(lines.size());
}

void BM_Add(benchmark::State& state)
{
    // The offsets of a real test case, in order.
    std::vector<std::pair<int, int>> offsets;
    {
        std::istringstream in(test_case_lines()[0]);
        int x0 = 0, y0 = 0;
        in >> x0 >> y0;
        for (std::size_t i = 1; i < test_case_lines().size(); ++i) {
            std::istringstream point(test_case_lines()[i]);
            int x = 0, y = 0;
            point >> x >> y;
            offsets.emplace_back(x - x0, y - y0);
        }
    }
    gen::DirectionCounter counter;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(counter.add(offsets[i].first, offsets[i].second));
        if (++i == offsets.size()) {
            i = 0;
            counter.clear();
        }
    }
}

BENCHMARK(BM_TestCase)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Add);

// Keeps the median real time of each benchmark, to set them side by side.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                median[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> median;
};

}  // namespace

int main(int argc, char** argv)
{
    // The file system drifts over a run: taking the repetitions of the test
    // case and the floor in turn keeps the drift out of the ratio. A flag on
    // the command line still overrides this.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    fs::remove_all(scratch_file().parent_path());

    const auto whole = reporter.median.find("BM_TestCase");
    const auto floor = reporter.median.find("BM_Floor");
    if (whole != reporter.median.end() && floor != reporter.median.end())
        std::cout << "test case / floor (medians): " << whole->second / floor->second << '\n';
    return 0;
}
