// Scans the test cases of a range of seconds' runs for states where many
// streams meet: for the state a test case begins in, the states each earlier
// test case can have begun in, found by gen-check's own stepping back. Prints
// each state whose tree holds more states than any found before it at its
// level. The converging folders of check_folders were made of what it found;
// it is no benchmark itself.
//
//   converge_scan FIRST COUNT [THREADS]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "seeds.h"
#include "test_case.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: converge_scan FIRST COUNT [THREADS]\n");
        return 2;
    }
    const long long first = std::atoll(argv[1]);
    const long long count = std::atoll(argv[2]);
    const int threads = argc > 3 ? std::atoi(argv[3]) : 8;
    std::mutex print;
    std::size_t best[5] = {};
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; ++k)
        pool.emplace_back([&, k] {
            for (long long s = first + k; s < first + count; s += threads) {
                const std::array<std::uint32_t, 5> starts = check::starts_of(static_cast<std::uint32_t>(s));
                // Test 100's start followed back, level by level, counting
                // the states found there.
                for (std::size_t test = 1; test < 5; ++test) {
                    std::vector<std::uint32_t> level{starts[test] & check::kStreamMask};
                    std::size_t states = 0;
                    for (std::size_t back = 0; back < test && !level.empty(); ++back) {
                        std::vector<std::uint32_t> earlier;
                        for (const std::uint32_t state : level)
                            for (const std::uint32_t e : check::earlier_starts(state))
                                earlier.push_back(e);
                        level = earlier;
                        states += level.size();
                    }
                    const std::lock_guard<std::mutex> lock(print);
                    if (states > best[test]) {
                        best[test] = states;
                        std::printf("second %lld test %zu: start %u, %zu states back to test 96, %zu there\n",
                                    s, 96 + test, starts[test] & check::kStreamMask, states, level.size());
                        std::fflush(stdout);
                    }
                }
            }
        });
    for (std::thread& t : pool)
        t.join();
}
