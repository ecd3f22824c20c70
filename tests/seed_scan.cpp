// Scans the runs of a range of seconds for test cases near the bounds of
// stepping back over earlier test cases: n = 99900 with nothing drawn again,
// n = 100000 with redraws, the most redraws, and centres where points stick.
// The seeds the tests use were found with it; it is no test itself.
//
//   seed_scan FIRST COUNT [THREADS]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "census.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: seed_scan FIRST COUNT [THREADS]\n");
        return 2;
    }
    const long long first = std::atoll(argv[1]);
    const long long count = std::atoll(argv[2]);
    const int threads = argc > 3 ? std::atoi(argv[3]) : 8;
    std::mutex print;
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; ++k)
        pool.emplace_back([&, k] {
            for (long long s = first + k; s < first + count; s += threads) {
                const std::vector<census::TestCase> cases = census::run_of(static_cast<std::uint32_t>(s));
                for (std::size_t t = 0; t < cases.size(); ++t) {
                    const census::TestCase& c = cases[t];
                    const bool fewest = c.header.n == 99900 && c.redraws == 0 && c.anew == 0;
                    const bool full = c.header.n == 100000 && c.redraws >= 2;
                    if (fewest || full || c.redraws >= 3 || c.sticks) {
                        const std::lock_guard<std::mutex> lock(print);
                        std::printf(
                            "second %lld test %zu: centre %d %d n %d sticks %d redraws %d anew %d draws "
                            "%llu\n",
                            s, 96 + t, c.header.centre.x, c.header.centre.y, c.header.n, c.sticks ? 1 : 0,
                            c.redraws, c.anew, static_cast<unsigned long long>(c.draws));
                    }
                }
            }
        });
    for (std::thread& t : pool)
        t.join();
}
