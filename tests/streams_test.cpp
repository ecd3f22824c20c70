// The search of all 2^31 streams for those that draw a header: the streams
// of the seconds, each slice found exactly, every draw of a header at both
// ends of its range, and headers at the edges of their ranges, on one thread,
// on many, and where no thread can be had.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "generator.h"
#include "rng.h"
#include "runs.h"
#include "sandbox.h"
#include "seeds.h"
#include "streams.h"
#include "workers.h"

using sandbox::in_child_process;
using namespace runs;

namespace {

// ---- the streams and the search

// The header the first draws of `seed` give, drawn by gen's own source.
check::Header header_of(std::uint32_t seed)
{
    gen::Rng rng(seed);
    check::Header h{};
    const int a = rng(), b = rng(), c = rng(), d = rng();
    h.centre.x = gen::coordinate(10 * a + b);
    h.centre.y = gen::coordinate(10 * c + d);
    h.n = 99900 + rng() % 101;
    return h;
}

bool same_header(check::Header a, check::Header b) { return a.centre == b.centre && a.n == b.n; }

std::string text_of(check::Header h)
{
    return std::to_string(h.centre.x) + " " + std::to_string(h.centre.y) + " " + std::to_string(h.n);
}

TEST(Streams, SeedAndSeedPlus2To31GiveTheSameDraws)
{
    for (const std::uint32_t s : {0u, 1u, 12345u, 1766000688u & 0x7FFFFFFFu, 0x7FFFFFFFu}) {
        gen::Rng low(s), high(s + 0x80000000u), other(s ^ 0x40000000u);
        bool differs = false;
        for (int i = 0; i < 1000; ++i) {
            const int d = low();
            ASSERT_EQ(d, high()) << "seed " << s << ", draw " << i;
            differs |= d != other();
        }
        // Bit 30 is the highest that matters.
        EXPECT_TRUE(differs) << "seed " << s;
        EXPECT_EQ(check::header_fits(s + 0x80000000u, header_of(s)), true) << s;
    }
}

TEST(Streams, OfSecondsAreThoseWhoseStreamDrawsTheHeader)
{
    // A second whose stream draws the header sought, and the seconds searched:
    // it at either end, in the last place of a block of 64 and the first of
    // the next, in two days either way, across laps of 2^31 and 2^32, below 0.
    struct Case {
        long long second, first, last;
    };
    const long long at = 1797746812;
    const Case cases[] = {
        {at, at, at},
        {at, at, at + 200},
        {at, at - 200, at},
        {at, at - 63, at + 70},
        {at, at - 64, at + 70},
        {at, at - 2 * 86400, at + 2 * 86400},
        {(1LL << 31) + 5, (1LL << 31) - 100, (1LL << 31) + 100},
        {(1LL << 32) - 3, (1LL << 32) - 100, (1LL << 32) + 100},
        {-12345, -20000, 0},
    };
    for (const Case& c : cases) {
        const std::uint32_t stream = static_cast<std::uint32_t>(c.second) & check::kStreamMask;
        const check::Header h = header_of(stream);
        std::vector<std::uint32_t> expected;
        for (long long t = c.first; t <= c.last; ++t)
            if (check::header_fits(static_cast<std::uint32_t>(t), h))
                expected.push_back(static_cast<std::uint32_t>(t) & check::kStreamMask);
        ASSERT_NE(std::find(expected.begin(), expected.end(), stream), expected.end()) << c.second;
        EXPECT_EQ(check::streams_of_seconds(h, c.first, c.last), expected)
            << c.second << " in " << c.first << " to " << c.last;
    }
    EXPECT_TRUE(check::streams_of_seconds(header_of(12345), at + 1, at).empty()) << "no seconds";
}

// 1 / A mod 2^32, as A^(2^31 - 1): the odd residues form a group of order 2^31.
std::uint32_t inverse_of_multiplier()
{
    std::uint32_t result = 1, base = 214013u;
    for (std::uint32_t e = 0x7FFFFFFFu; e != 0; e >>= 1) {
        if (e & 1)
            result *= base;
        base *= base;
    }
    return result;
}

TEST(Search, FindsExactlyTheStreamsOfAHeaderInASlice)
{
    const std::uint32_t inverse = inverse_of_multiplier();
    ASSERT_EQ(214013u * inverse, 1u);
    // Slices of first states a·2^16..: the lowest, one inside, the highest.
    for (const std::uint32_t first : {0u, 12001u, 32760u}) {
        const std::uint32_t end = first + 8;
        // Headers that occur in the slice, and one that hardly can.
        std::vector<check::Header> headers = {{1000, -1000, 100000}};
        std::vector<std::pair<std::uint32_t, check::Header>> all;
        for (std::uint32_t state = first << 16; state < end << 16; ++state) {
            const std::uint32_t seed = ((state - 2531011u) * inverse) & 0x7FFFFFFFu;
            all.emplace_back(seed, header_of(seed));
        }
        headers.push_back(all[300000].second);
        // And the states whose second state sits at either edge of its draw's
        // window of 2^16 states, where the search's bounds lie.
        for (const std::uint32_t low : {0u, 0xFFFFu}) {
            const auto edge = std::find_if(all.begin(), all.end(), [low](const auto& one) {
                const std::uint32_t second = ((one.first * 214013u + 2531011u) * 214013u + 2531011u);
                return (second & 0xFFFFu) == low;
            });
            ASSERT_NE(edge, all.end());
            headers.push_back(edge->second);
        }
        for (const check::Header h : headers) {
            std::vector<std::uint32_t> expected;
            for (const auto& [seed, header] : all)
                if (same_header(header, h))
                    expected.push_back(seed);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(check::streams_for_header(h, first, end), expected)
                << "slice " << first << ", header " << h.centre.x << " " << h.centre.y << " " << h.n;
        }
    }
}

TEST(Search, AllStreamsFindTheSeedWhateverItsHighBits)
{
    std::vector<std::uint32_t> seeds = {0u, 12345u, 1766000688u, 0x40000000u, 0x7FFFFFFFu, 3000000000u};
    // Seeds whose first states lie at the edges of seven threads' shares.
    const std::uint32_t inverse = inverse_of_multiplier();
    for (std::uint32_t share = 1; share < 7; ++share)
        for (const std::uint32_t a : {0x8000u * share / 7 - 1, 0x8000u * share / 7})
            seeds.push_back(((a << 16 | 0x1234u) - 2531011u) * inverse);
    // And seeds whose first state has the lowest and the highest draw and low bits the search solves for.
    for (const std::uint32_t first : {0x00000000u, 0x0000FFFFu, 0x7FFF0000u, 0x7FFFFFFFu, 0xFFFFFFFFu})
        seeds.push_back((first - 2531011u) * inverse);
    for (const std::uint32_t seed : seeds) {
        const check::Header h = header_of(seed);
        const std::vector<std::uint32_t> found = check::search_all(h, 7);
        EXPECT_TRUE(std::binary_search(found.begin(), found.end(), seed & 0x7FFFFFFFu)) << seed;
        for (const std::uint32_t s : found)
            EXPECT_TRUE(same_header(header_of(s), h)) << seed << ": stream " << s;
        EXPECT_EQ(check::search_all(h, 1), found) << seed;
    }
    EXPECT_TRUE(check::search_all({1001, 0, 99950}, 4).empty());
}

// ---- each draw of a header at both ends of its range

TEST(Search, EachDrawOfAHeaderAtBothEndsOfItsRange)
{
    // Streams whose header has one draw at 0 or 32767, and streams whose
    // first or second state is at either end of the low 16 bits the search
    // divides out: the search finds each once, in its own slice, and
    // stepping back over the test case it begins finds it.
    struct Edge {
        std::string what;
        std::uint32_t stream;
        bool whole;  // held against the search of all streams, else of the slices around it
    };
    std::vector<Edge> edges;
    for (int k = 0; k < gen::kHeaderDraws; ++k)
        for (const int end : {0, 32767}) {
            std::uint32_t s = 0;
            for (;; ++s) {
                gen::Rng rng(s);
                int draw = 0;
                for (int i = 0; i <= k; ++i)
                    draw = rng();
                if (draw == end)
                    break;
            }
            edges.push_back({"draw " + std::to_string(k + 1) + " = " + std::to_string(end), s, true});
        }
    for (const std::uint32_t low : {0x0000u, 0xFFFFu})
        for (const std::uint32_t high : {0x0000u, 0x4321u, 0x7FFFu}) {
            const std::uint32_t state = high << 16 | low;
            const std::uint32_t before = gen::Rng::previous(state);
            edges.push_back({"first state " + std::to_string(state), before & check::kStreamMask, false});
            edges.push_back(
                {"second state " + std::to_string(state), gen::Rng::previous(before) & check::kStreamMask, false});
        }
    for (const Edge& e : edges) {
        const check::Header h = header_of(e.stream);
        const std::uint32_t first = gen::Rng::next(e.stream) & check::kStreamMask;
        const std::uint32_t a = first >> 16;
        // The whole search for the draws; for the states, where the slice
        // is what matters, the slices beside the stream's own.
        const std::vector<std::uint32_t> all =
            e.whole ? check::search_all(h, 4)
                    : check::streams_for_header(h, a == 0 ? 0 : a - 1, std::min(a + 2, 0x8000u));
        EXPECT_EQ(std::count(all.begin(), all.end(), e.stream), 1) << e.what << ": " << e.stream << ", once";
        const std::vector<std::uint32_t> own = check::streams_for_header(h, a, a + 1);
        EXPECT_NE(std::find(own.begin(), own.end(), e.stream), own.end()) << e.what << ", its slice";
        gen::Rng whole(e.stream);
        gen::skip_test_case(whole);
        const std::vector<std::uint32_t> back = check::earlier_starts(whole.state());
        EXPECT_NE(std::find(back.begin(), back.end(), e.stream), back.end()) << e.what << ", stepped back";
    }
}

// ---- headers at the edges of their ranges

TEST(Search, HeadersAtTheEdgesOfTheirRanges)
{
    // Seeds found by drawing, one for each end of each range, and headers
    // at the corners of all three ranges at once, whose streams only the
    // search can find.
    struct Edge {
        const char* what;
        bool (*is)(check::Header);
    };
    const Edge edges[] = {
        {"x0 = -1000", [](check::Header h) { return h.centre.x == -1000; }},
        {"x0 = 1000", [](check::Header h) { return h.centre.x == 1000; }},
        {"y0 = -1000", [](check::Header h) { return h.centre.y == -1000; }},
        {"y0 = 1000", [](check::Header h) { return h.centre.y == 1000; }},
        {"n = 99900", [](check::Header h) { return h.n == 99900; }},
        {"n = 100000", [](check::Header h) { return h.n == 100000; }},
    };
    std::vector<check::Header> headers;
    std::vector<std::uint32_t> seeds;  // of the drawn headers, in the same order
    for (const Edge& edge : edges) {
        std::uint32_t seed = 0;
        while (seed < 1000000 && !edge.is(header_of(seed)))
            ++seed;
        ASSERT_LT(seed, 1000000u) << "no seed below a million gives " << edge.what;
        headers.push_back(header_of(seed));
        seeds.push_back(seed);
    }
    for (const int x0 : {-1000, 1000})
        for (const int y0 : {-1000, 1000})
            for (const int n : {99900, 100000})
                headers.push_back({x0, y0, n});

    // The whole search on the calling thread, without the workers.
    std::vector<std::vector<std::uint32_t>> expected;
    for (const check::Header h : headers)
        expected.push_back(check::streams_for_header(h, 0, 0x8000));

        // Under a limit that leaves no thread beside the caller's: forked before
        // this process has asked for a thread, so that the budget is the limit's.
#if !defined(__SANITIZE_ADDRESS__)
    const int limited = in_child_process([&] {
        if (mapped_now() > (48u << 20))
            return 7;
        const rlimit both{64u << 20, 64u << 20};
        if (setrlimit(RLIMIT_AS, &both) != 0)
            return 6;
        if (check::thread_budget() != 0)
            return 5;
        for (std::size_t i = 0; i < headers.size(); ++i)
            if (check::search_all(headers[i], 7) != expected[i])
                return 1;
        return 0;
    });
    EXPECT_EQ(limited, 0) << "1: a result differs, 5: threads allowed, 6: no limit, 7: too much mapped, "
                             "99: an exception, negative: a signal";
#endif

    for (std::size_t i = 0; i < headers.size(); ++i) {
        const check::Header h = headers[i];
        const std::vector<std::uint32_t> one = check::search_all(h, 1);
        EXPECT_EQ(one, expected[i]) << text_of(h);
        for (const unsigned threads : {3u, 15u, 64u})
            EXPECT_EQ(check::search_all(h, threads), one) << text_of(h) << ", " << threads << " threads";
        for (const std::uint32_t s : one)
            EXPECT_TRUE(same_header(header_of(s), h)) << text_of(h) << ": stream " << s;
        if (i < seeds.size())
            EXPECT_TRUE(std::binary_search(one.begin(), one.end(), seeds[i]))
                << text_of(h) << ": " << seeds[i];
        else
            EXPECT_FALSE(one.empty()) << text_of(h) << ": about five streams give each header";
    }
}

}  // namespace
