// Following a test case back over the earlier ones of its run, at the real
// test cases nearest the bounds of stepping back: the search finds where
// each begins, and gen-check the run that wrote it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "census.h"
#include "direction_counter.h"
#include "generator.h"
#include "rng.h"
#include "runs.h"
#include "sandbox.h"
#include "seeds.h"
#include "streams.h"

using sandbox::Outcome;
using sandbox::Sandbox;
using sandbox::write_file;

namespace {

// ---- stepping back over earlier test cases

// A real test case and what it takes. Found with tests/seed_scan.cpp over
// the runs of the seconds 1797000000 to 1797299999 (1.5 million test cases,
// 1497 of them with a centre that sticks), as those nearest the bounds of
// stepping back: the fewest draws, the most redraws, the most points drawn
// anew, the most draws of any test case that another follows, an odd count
// of extra draws where the centre sticks, and the fewest points drawn anew.
struct Nearest {
    const char* what;
    long long second;
    int test;  // 96 to 99: a test case follows it
    int n;
    bool sticks;
    int redraws;
    int anew;
};

class SteppingBack : public testing::TestWithParam<Nearest> {};

TEST_P(SteppingBack, FindsTheStartOfARealTestCaseNearABound)
{
    const Nearest c = GetParam();
    const std::vector<census::TestCase> run = census::run_of(static_cast<std::uint32_t>(c.second));
    const census::TestCase& it = run[static_cast<std::size_t>(c.test - 96)];
    // Still the test case it was found as.
    ASSERT_EQ(it.header.n, c.n);
    ASSERT_EQ(it.sticks, c.sticks);
    ASSERT_EQ(it.redraws, c.redraws);
    ASSERT_EQ(it.anew, c.anew);
    const std::uint32_t next = run[static_cast<std::size_t>(c.test - 95)].start;
    ASSERT_EQ(gen::Rng::forward(it.start, it.draws), next) << "the draws counted one by one";
    ASSERT_EQ(it.draws, gen::kHeaderDraws + gen::kPointDraws * static_cast<std::uint64_t>(c.n) +
                            gen::kRedrawDraws * static_cast<std::uint64_t>(c.redraws) +
                            gen::kAnewDraws * static_cast<std::uint64_t>(c.anew));

    const std::vector<std::uint32_t> found = check::earlier_starts(next);
    EXPECT_NE(std::find(found.begin(), found.end(), it.start & check::kStreamMask), found.end())
        << it.draws << " draws";
    // Every start found begins a test case that ends exactly where the next begins.
    for (const std::uint32_t s : found) {
        gen::Rng rng(s);
        gen::skip_test_case(rng);
        EXPECT_EQ(rng.state() & check::kStreamMask, next & check::kStreamMask) << s;
    }
    // One draw off, the test case does not end there.
    const std::vector<std::uint32_t> off = check::earlier_starts(gen::Rng::next(next));
    EXPECT_EQ(std::find(off.begin(), off.end(), it.start & check::kStreamMask), off.end());

    // And gen-check, given only the files of the test case after it, finds
    // the run back over it and all before.
    Sandbox box;
    const std::string stem = "." + std::to_string(c.test + 1);
    gen::Rng rng(next);
    gen::DirectionCounter counter;
    gen::StringSink sink;
    const int best = gen::write_input(sink, rng, counter);
    write_file(box.work() / (stem + ".in"), sink.text);
    write_file(box.work() / (stem + ".out"), std::to_string(best));
    runs::set_modified(box.work() / (stem + ".in"), c.second + 1);
    const Outcome r = runs::run_check(box, box.work());
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string named = "second " + std::to_string(c.second) + " (";
    EXPECT_NE(r.out.find("\n" + named), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("writes 2 of the ten files"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(RealTestCases, SteppingBack,
                         testing::Values(
                             // n = 99900 and nothing drawn again: the fewest draws a test case takes.
                             Nearest{"fewest_draws", 1797000036, 96, 99900, false, 0, 0},
                             // n = 100000 and 3 redraws: the most redraws the scan found, and the
                             // most draws of a test case whose centre does not stick.
                             Nearest{"most_redraws_at_n_100000", 1797061249, 96, 100000, false, 3, 0},
                             // The most points drawn anew, and a redraw beside them.
                             Nearest{"most_anew_and_a_redraw", 1797061564, 99, 99918, true, 1, 74},
                             // 71 points drawn anew: an odd count of extra draws, and the most
                             // draws of any test case that another follows.
                             Nearest{"most_draws_odd_extra", 1797299724, 96, 99992, true, 0, 71},
                             // n = 100000 where the centre sticks.
                             Nearest{"sticks_at_n_100000", 1797186330, 99, 100000, true, 0, 58},
                             // The fewest points drawn anew where the centre sticks, an odd count.
                             Nearest{"fewest_anew", 1797042995, 97, 99958, true, 0, 27}),
                         [](const testing::TestParamInfo<Nearest>& info) {
                             return std::string(info.param.what);
                         });

}  // namespace
