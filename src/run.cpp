#include "run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "direction_counter.h"
#include "generator.h"
#include "rng.h"

namespace gen {

namespace {

// Reports the failure that errno holds, and detaches std::cout from stdout,
// which may be closed now, so that nothing is written to it any more.
int fail(const char* what, const char* name)
{
    const int err = errno;
    std::cout.rdbuf(nullptr);
    std::cerr << "gen: cannot " << what << ' ' << name << ": "
              << (err != 0 ? std::strerror(err) : "write failed") << '\n';
    return 1;
}

}  // namespace

int run(std::uint32_t seed)
{
    Rng rng(seed);
    DirectionCounter A;
    char infile[16];  // both names of a test case in turn; ".100.out" is the longest

    for (int t = 96; t <= 100; ++t) {
        std::snprintf(infile, sizeof infile, ".%d.in", t);
        errno = 0;
        if (!std::freopen(infile, "w", stdout))
            return fail("create", infile);
        const int best = write_input(std::cout, rng, A);
        if (!std::cout)
            return fail("write", infile);

        // Reopening closes the input file; every line of it is flushed already.
        std::snprintf(infile, sizeof infile, ".%d.out", t);
        if (!std::freopen(infile, "w", stdout))
            return fail("create", infile);
        std::cout << best << std::flush;
        if (!std::cout)
            return fail("write", infile);
    }

    errno = 0;
    if (std::fclose(stdout) != 0)
        return fail("write", infile);
    std::cout.rdbuf(nullptr);
    return 0;
}

}  // namespace gen
