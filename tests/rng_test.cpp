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

TEST(Rng, StaysWithinFifteenBits)
{
    gen::Rng rng(12345);
    int lowest = 32767, highest = 0;
    for (int i = 0; i < 1000000; ++i) {
        const int r = rng();
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 32767);
}

}  // namespace
