#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "generator.h"
#include "sandbox.h"

namespace {

// The draw that gives coordinate c.
int at(int c) { return 1000 - c; }

// Hands out prepared draws in order.
struct Script {
    std::vector<int> draws;
    std::size_t next = 0;
    int operator()()
    {
        if (next == draws.size())
            throw std::out_of_range("script ran out of draws");
        return draws[next++];
    }
};

TEST(DrawPoint, FollowsTheDrawsToOneAxisLine)
{
    struct Case {
        const char* what;
        gen::Point centre;
        std::vector<int> draws;
        gen::Point expected;
    };
    const Case cases[] = {
        {"even p: vertical line", {3, -5}, {at(100), at(200), 2}, {3, 200}},
        {"odd p: horizontal line", {3, -5}, {at(100), at(200), 7}, {100, -5}},
        {"a draw over 2000 wraps", {3, -5}, {32767, 2001, 0}, {3, 1000}},
        {"on the centre: x rounds toward zero", {3, -5}, {at(3), at(7), 1}, {0, -5}},
        {"on the centre: x rounds up", {4, 7}, {at(1), at(7), 0}, {6, 7}},
        {"candidate on the centre is redrawn", {3, -5}, {at(3), at(-5), at(8), at(9), 0}, {3, 9}},
        {"candidate on the swapped centre is redrawn", {3, -5}, {at(-5), at(3), at(8), at(9), 1}, {8, -5}},
        {"stuck on centre (0, 0): drawn anew", {0, 0}, {at(0), at(7), 1, at(4), at(9), 0}, {0, 9}},
        {"stuck on centre (5, 4): drawn anew", {5, 4}, {at(5), at(100), 1, at(1), at(2), 1}, {1, 4}},
        {"stuck on centre (-3, -5): drawn anew", {-3, -5}, {at(-3), at(0), 1, at(2), at(2), 0}, {-3, 2}},
    };
    for (const Case& c : cases) {
        Script script{c.draws};
        const gen::Point p = gen::draw_point(c.centre, script);
        EXPECT_EQ(p.x, c.expected.x) << c.what;
        EXPECT_EQ(p.y, c.expected.y) << c.what;
        EXPECT_EQ(script.next, c.draws.size()) << c.what << ": every draw used, in order";
    }
}

TEST(DrawPoint, NeverReturnsTheCentre)
{
    // Centres from each family where moving x cannot leave the centre, and one where it can.
    const gen::Point centres[] = {{0, 0}, {1000, 1000}, {5, 4}, {-999, -1000}, {-3, -5}, {0, -2}, {3, -5}};
    for (const gen::Point centre : centres) {
        gen::Rng rng(7);
        for (int i = 0; i < 20000; ++i) {
            const gen::Point p = gen::draw_point(centre, rng);
            ASSERT_FALSE(p == centre) << centre.x << ", " << centre.y;
            ASSERT_TRUE(p.x == centre.x || p.y == centre.y);
        }
    }
}

TEST(DrawPoint, TheRandomSourceDrawsAsOneDrawAtATime)
{
    // The random source takes a point's draws at once; through a plain draw
    // function the same stream must give the same points and end alike,
    // redraws and points drawn anew included, as (5, 4) and (0, 0) stick,
    // and the first candidate is the centre, or the centre swapped, of the last two.
    gen::Rng first(12345);
    const int x = gen::coordinate(first()), y = gen::coordinate(first());
    const gen::Point centres[] = {{5, 4}, {0, 0}, {-754, -756}, {3, -5}, {1000, -1000}, {x, y}, {y, x}};
    for (const gen::Point centre : centres) {
        gen::Rng fast(12345), slow(12345);
        auto one_at_a_time = [&slow] { return slow(); };
        for (int i = 0; i < 200000; ++i) {
            const gen::Point a = gen::draw_point(centre, fast);
            const gen::Point b = gen::draw_point(centre, one_at_a_time);
            ASSERT_TRUE(a == b) << centre.x << ", " << centre.y << ": point " << i;
            ASSERT_EQ(fast.state(), slow.state()) << centre.x << ", " << centre.y << ": point " << i;
        }
    }
}

TEST(WriteInput, StopsAtTheLineItsSinkRefuses)
{
    // The points are made 64 at a time ahead of the sink: lines 2 to 65, 66
    // to 129, and so on; a refusal anywhere in a batch must end the handing over.
    std::string whole;
    {
        gen::Rng rng(12345);
        gen::DirectionCounter counter;
        gen::StringSink sink;
        ASSERT_GT(gen::write_input(sink, rng, counter), 0);
        whole = sink.text;
    }
    const int lines = static_cast<int>(std::count(whole.begin(), whole.end(), '\n'));

    // Takes lines until the `refused`-th, counted from 1, and records every call.
    struct Refusing {
        int refused = 0;
        int calls = 0;
        std::string taken;
        bool put(std::string_view line)
        {
            if (++calls == refused)
                return false;
            taken.append(line);
            return true;
        }
    };
    for (const int refused : {1, 2, 64, 65, 66, 1001, lines}) {
        gen::Rng rng(12345);
        gen::DirectionCounter counter;
        Refusing sink;
        sink.refused = refused;
        EXPECT_EQ(gen::write_input(sink, rng, counter), -1) << "line " << refused << " refused";
        EXPECT_EQ(sink.calls, refused) << "line " << refused << " refused: lines offered after it";
        EXPECT_TRUE(sink.taken == whole.substr(0, sandbox::first_lines_size(whole, refused - 1)))
            << "line " << refused << " refused";
    }
}

TEST(CountTestCase, AnswersAndEndsAsWriteInput)
{
    // Runs whose test cases draw points anew where the centre sticks
    // (1766000688's 96, 1797061564's 99 beside a redraw, 1797186330's 99 at
    // n = 100000), redraw candidates (1797000016's 96 and 97, 1797001390's 96
    // at n = 100000), and points moved off the centre either way.
    struct Nowhere {
        bool put(std::string_view) { return true; }
    };
    for (const std::uint32_t second : {12345u, 1766000688u, 1797000016u, 1797001390u, 1797061564u, 1797186330u}) {
        gen::Rng written(second), counted(second);
        gen::DirectionCounter counter;
        for (int test = 96; test <= 100; ++test) {
            Nowhere sink;
            const int answer = gen::write_input(sink, written, counter);
            EXPECT_EQ(gen::count_test_case(counted), answer) << second << ", test " << test;
            ASSERT_EQ(counted.state(), written.state()) << second << ", test " << test;
        }
    }
}

TEST(Lines, EveryCoordinateInPlainDecimal)
{
    char line[gen::kLineRoom];
    for (int c = -1000; c <= 1000; ++c) {
        const std::string text = std::to_string(c);
        const gen::Point p{c, -c / 3};
        const std::string point = text + ' ' + std::to_string(p.y) + '\n';
        ASSERT_EQ(std::string(line, gen::point_line(line, p)), point);
        const std::string header =
            std::to_string(p.y) + ' ' + text + ' ' + std::to_string(99900 + (c + 1000) % 101) + '\n';
        ASSERT_EQ(std::string(line, gen::header_line(line, {{p.y, c}, 99900 + (c + 1000) % 101})), header);
    }
}

}  // namespace
