/*
 * Pins down gen::gcd on signs and zeroes, and a counter whose add returns how many offsets, the
 * new one included, have pointed the same way since the start or the last clear, opposite ways
 * counted apart.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "direction_counter.h"

namespace {

TEST(Gcd, IsNonNegativeAndTakesZeroes)
{
    struct Case {
        int a, b, expected;
    };
    const Case cases[] = {
        {-4, 6, 2},       {0, -7, 7}, {12, 0, 12}, {0, 0, 0},         {-2000, -2000, 2000},
        {1999, -2000, 1}, {6, 4, 2},  {4, 6, 2},   {-1000, 750, 250}, {2000, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gen::gcd(c.a, c.b), c.expected) << c.a << ", " << c.b;
}

TEST(DirectionCounter, CountsPerReducedDirection)
{
    struct Add {
        int dx, dy, expected;
    };
    // One counter takes the rows in turn, so each expected value rests on the rows above it: (7,
    // 0) gives 2 because (3, 0) came first.
    const Add adds[] = {
        {3, 0, 1},     {0, 5, 1},  {7, 0, 2},               // the axes apart
        {6, 0, 3},     {1, 0, 4},                           // one key (1, 0)
        {-6, 0, 1},    {-1, 0, 2},                          // the opposite key
        {4, -6, 1},    {2, -3, 2}, {-2, 3, 1}, {-4, 6, 2},  // (2, -3) and (-2, 3)
        {0, -2000, 1}, {0, 1, 2},
    };
    gen::DirectionCounter counter;
    for (const Add& a : adds)
        EXPECT_EQ(counter.add(a.dx, a.dy), a.expected) << a.dx << ", " << a.dy;
}

TEST(DirectionCounter, ClearStartsEveryDirectionFromZero)
{
    gen::DirectionCounter counter;
    counter.add(1, 0);
    counter.add(2, 0);
    counter.add(2, 3);
    // Counts kept past this call would make the adds below give 3 and 2, as (4, 6) reduces to (2,
    // 3).
    counter.clear();
    EXPECT_EQ(counter.add(5, 0), 1);
    EXPECT_EQ(counter.add(4, 6), 1);
}

TEST(DirectionCounter, RefusesTheZeroOffset)
{
    gen::DirectionCounter counter;
    EXPECT_THROW(counter.add(0, 0), std::invalid_argument);
    // The counter must still work after the throw, with nothing counted on either axis.
    EXPECT_EQ(counter.add(0, 3), 1);
    EXPECT_EQ(counter.add(-3, 0), 1);
}

}  // namespace
