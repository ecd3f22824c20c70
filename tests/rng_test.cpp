/*
 * Holds the generator to fixed streams of draws, then its jumps, steps back and look-ahead to a
 * walk recorded one step at a time, and last the range of its draws. The recorded walk is the
 * yardstick: each shortcut must land on the state that plain stepping reached.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "rng.h"

namespace {

TEST(Rng, GivesTheKnownStreams)
{
    struct Case {
        std::uint32_t seed;
        std::vector<int> draws;
    };
    // Besides 1, the seeds are the two ends of the 32-bit range.
    const Case cases[] = {
        {1, {41, 18467, 6334, 26500, 19169}},
        {0, {38, 7719, 21238, 2437, 8855}},
        {4294967295u, {35, 29739, 3374, 11141, 31308}},
    };
    for (const Case& c : cases) {
        gen::Rng rng(c.seed);
        std::vector<int> draws;
        for (std::size_t i = 0; i < c.draws.size(); ++i)
            draws.push_back(rng());
        EXPECT_EQ(draws, c.draws) << "seed " << c.seed;
    }
}

TEST(Rng, StepsBackAndJumpsAsOneStepAtATime)
{
    for (const std::uint32_t seed : {0u, 1u, 12345u, 0x80000000u, 4294967295u}) {
        gen::Rng rng(seed);
        EXPECT_EQ(rng.state(), seed);
        // states[k] is the state after k steps, the seed at 0; 1100 steps fill indices 0 to 1100,
        // so the largest k below, 1099, stays inside.
        std::vector<std::uint32_t> states = {seed};
        for (int i = 0; i < 1100; ++i) {
            rng();
            states.push_back(rng.state());
            ASSERT_EQ(gen::Rng::previous(states.back()), states[states.size() - 2]) << seed << ", step " << i;
        }
        // Counts with every bit pattern up to 2^10, and 0.
        for (const std::uint64_t k : {0u, 1u, 2u, 3u, 7u, 8u, 255u, 256u, 1023u, 1024u, 1099u}) {
            EXPECT_EQ(gen::Rng::forward(seed, k), states[k]) << seed << ", " << k;
            EXPECT_EQ(gen::Rng::backward(states[k], k), seed) << seed << ", " << k;
        }
        // The draws ahead, and a skip, as steps one at a time.
        gen::Rng ahead(seed);
        EXPECT_EQ(ahead.draw_ahead<1>(), gen::Rng::draw_of(states[1])) << seed;
        EXPECT_EQ(ahead.draw_ahead<2>(), gen::Rng::draw_of(states[2])) << seed;
        EXPECT_EQ(ahead.draw_ahead<3>(), gen::Rng::draw_of(states[3])) << seed;
        EXPECT_EQ(ahead.state(), seed) << seed << ": looking ahead does not step";
        ahead.skip<3>();
        EXPECT_EQ(ahead.state(), states[3]) << seed;
        // A state made from state() draws on alike.
        gen::Rng copy(rng.state());
        // Each side draws once, so both generators leave states[1100] together.
        EXPECT_EQ(copy(), rng()) << seed;
    }
    // Far jumps: the step's period is 2^32, and a jump there and back is none.
    const std::uint64_t far[] = {1ull << 32, 300000ull, 0xFFFFFFFFull, 1ull << 40, ~0ull};
    for (const std::uint64_t k : far) {
        EXPECT_EQ(gen::Rng::backward(gen::Rng::forward(12345u, k), k), 12345u) << k;
        // For k = ~0ull, k + 1 wraps to 0 and the left side is the seed itself; the right agrees
        // because 2^64 steps are whole periods of 2^32.
        EXPECT_EQ(gen::Rng::forward(12345u, k + 1), gen::Rng::next(gen::Rng::forward(12345u, k))) << k;
    }
    EXPECT_EQ(gen::Rng::forward(12345u, 1ull << 32), 12345u);
}

TEST(Rng, StaysWithinFifteenBits)
{
    gen::Rng rng(12345);
    int lowest = 32767, highest = 0;
    for (int i = 0; i < 1000000; ++i) {
        const int r = rng();
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    // Equality asks for both ends to be drawn, not just kept to: a million draws over 32768 values
    // give each about 30 chances, and the fixed seed makes the result repeatable.
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 32767);
}

}  // namespace
