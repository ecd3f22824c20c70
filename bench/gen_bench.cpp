// A whole test case against the floors it stands on: the same lines written
// one by one, with no drawing and no counting, by a bare system write each
// and through C stdio with a flush each.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "direction_counter.h"
#include "generator.h"
#include "medians.h"
#include "output.h"
#include "rng.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kSeed = 12345;

const fs::path& scratch_file()
{
    static const fs::path path = bench::make_scratch("gen-bench") / ".96.in";
    return path;
}

// The lines of the test case the benchmarks write, line endings included.
const std::vector<std::string>& test_case_lines()
{
    static const std::vector<std::string> lines = [] {
        gen::StringSink text;
        gen::Rng rng(kSeed);
        gen::DirectionCounter counter;
        gen::write_input(text, rng, counter);
        std::vector<std::string> split;
        std::istringstream in(text.text);
        for (std::string line; std::getline(in, line);)
            split.push_back(line + '\n');
        return split;
    }();
    return lines;
}

// Times `write_file(fd)` on the scratch file, created anew each iteration;
// `write_file` closes the descriptor.
template <class WriteFile>
void on_scratch_file(benchmark::State& state, WriteFile write_file)
{
    const std::size_t lines = test_case_lines().size();  // made before the clock runs
    for (auto _ : state) {
        const int fd = open(scratch_file().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) {
            state.SkipWithError("cannot create the scratch file");
            break;
        }
        write_file(fd);
    }
    state.counters["lines"] = static_cast<double>(lines);
}

// As the program writes it.
void BM_TestCase(benchmark::State& state)
{
    gen::DirectionCounter counter;
    on_scratch_file(state, [&](int fd) {
        gen::OutputFile out(fd);
        gen::Rng rng(kSeed);
        benchmark::DoNotOptimize(gen::write_input(out, rng, counter));
        if (out.write_failed() || !out.close())
            state.SkipWithError("cannot write the scratch file");
    });
}

// The program's own work alone: the same test case drawn, formatted and
// counted, its lines handed to a sink that keeps nothing.
void BM_Unwritten(benchmark::State& state)
{
    struct Nowhere {
        bool put(std::string_view line)
        {
            benchmark::DoNotOptimize(line.data());
            return true;
        }
    };
    gen::DirectionCounter counter;
    for (auto _ : state) {
        Nowhere nowhere;
        gen::Rng rng(kSeed);
        benchmark::DoNotOptimize(gen::write_input(nowhere, rng, counter));
    }
    state.counters["lines"] = static_cast<double>(test_case_lines().size());
}

void BM_BareFloor(benchmark::State& state)
{
    on_scratch_file(state, [](int fd) {
        for (const std::string& line : test_case_lines())
            benchmark::DoNotOptimize(write(fd, line.data(), line.size()));
        close(fd);
    });
}

void BM_StdioFloor(benchmark::State& state)
{
    on_scratch_file(state, [](int fd) {
        FILE* file = fdopen(fd, "w");
        for (const std::string& line : test_case_lines()) {
            std::fwrite(line.data(), 1, line.size(), file);
            std::fflush(file);
        }
        std::fclose(file);
    });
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

#define GEN_FILE_BENCHMARK(name) \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true)
GEN_FILE_BENCHMARK(BM_TestCase);
GEN_FILE_BENCHMARK(BM_BareFloor);
GEN_FILE_BENCHMARK(BM_StdioFloor);
BENCHMARK(BM_Unwritten)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Add);

}  // namespace

int main(int argc, char** argv)
{
    // The file system drifts over a run: taking the repetitions of the test
    // case and the floors in turn keeps the drift out of the ratios. A flag on
    // the command line still overrides this.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    fs::remove_all(scratch_file().parent_path());

    reporter.print_ratio("test case / bare-write floor", "BM_TestCase", "BM_BareFloor");
    reporter.print_ratio("stdio floor / bare-write floor", "BM_StdioFloor", "BM_BareFloor");
    return 0;
}
