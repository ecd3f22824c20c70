// gen-check: the recount and the search on their own, then the program on
// real runs of gen-at, whole and with one fault each.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "calendar.h"
#include "compare.h"
#include "direction_counter.h"
#include "generator.h"
#include "provenance.h"
#include "rng.h"
#include "runs.h"
#include "sandbox.h"
#include "seeds.h"
#include "streams.h"
#include "summary.h"
#include "test_case.h"
#include "validate.h"

namespace fs = std::filesystem;
using sandbox::Outcome;
using sandbox::read_file;
using sandbox::run_in;
using sandbox::Sandbox;
using sandbox::write_file;
using namespace runs;

namespace {

// ---- the recount

int recount(const std::vector<std::pair<int, int>>& offsets)
{
    check::Recount r;
    for (const auto& [dx, dy] : offsets)
        r.add(dx, dy);
    return r.best();
}

TEST(Recount, CountsEachReducedDirectionApart)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> offsets;
        int expected;
    };
    const Case cases[] = {
        {"no points", {}, 0},
        {"one point", {{0, -1}}, 1},
        {"a diagonal and its opposite", {{2, 2}, {4, 4}, {-1, -1}, {-3, -3}, {-5, -5}}, 3},
        {"an axis and its opposite", {{1, 0}, {-1, 0}, {5, 0}, {0, 7}, {0, -7}}, 2},
        {"reduced by the gcd", {{2, -3}, {4, -6}, {-2, 3}, {6, -9}, {3, -2}}, 3},
        {"swapped offsets apart", {{1, 2}, {2, 4}, {2, 1}, {4, 2}, {6, 3}, {-1, -2}}, 3},
        {"repeated points each count", {{3, 6}, {3, 6}, {3, 6}, {1, 2}, {2, 1}, {2, 1}}, 4},
        {"far corners", {{2000, -2000}, {1, -1}, {-2000, 2000}, {1999, -2000}}, 2},
        {"a longer direction beside a unit one", {{1, 1}, {2, 2}, {3, -1}, {6, -2}, {-9, 3}, {9, -3}}, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(recount(c.offsets), c.expected) << c.what;

    check::Recount r;
    EXPECT_THROW(r.add(0, 0), std::invalid_argument);
    r.add(1, 1);
    r.clear();
    EXPECT_EQ(r.best(), 0);
}

TEST(Recount, AgreesWithGensCounterOnCrowdedRandomPoints)
{
    // Offsets in a small square share directions often, diagonals included.
    std::mt19937 random(8);
    for (int round = 0; round < 50; ++round) {
        std::uniform_int_distribution<int> coordinate(-6, 6);
        gen::DirectionCounter counter;
        check::Recount r;
        int best = 0;
        for (int i = 0; i < 300; ++i) {
            const int dx = coordinate(random), dy = coordinate(random);
            if (dx == 0 && dy == 0)
                continue;
            best = std::max(best, counter.add(dx, dy));
            r.add(dx, dy);
        }
        ASSERT_EQ(r.best(), best) << "round " << round;
    }
}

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

TEST(Seconds, NearestOfTheStreamAndItsDate)
{
    EXPECT_EQ(check::nearest_second(12345, 12400), 12345);
    EXPECT_EQ(check::nearest_second(12345, 1797745736), 2147495993LL);
    EXPECT_EQ(check::nearest_second(852516352, 3000000100LL), 3000000000LL);
    EXPECT_EQ(check::nearest_second(0x7FFFFFFFu, 10), -1);
    EXPECT_EQ(check::nearest_second(5, 20000000000LL), 5 + 9LL * 0x80000000LL);
    // At the ends of the range, the nearest second that a long long holds.
    const long long most = std::numeric_limits<long long>::max(),
                    least = std::numeric_limits<long long>::min();
    EXPECT_EQ(check::nearest_second(0x7FFFFFFFu, most), most);
    EXPECT_EQ(check::nearest_second(0, most), most - 0x7FFFFFFFLL);
    EXPECT_EQ(check::nearest_second(0, least), least);
    EXPECT_EQ(check::nearest_second(0x7FFFFFFFu, least), least + 0x7FFFFFFFLL);
    EXPECT_EQ(check::nearest_second(1, least + 0x40000000LL), least + 1);

    // Halfway between two seconds of a stream, and a second either side, for
    // streams below and from 2^30 (where the halfway time lies in the next
    // lap of 2^31), from laps before and after 1970: a tie goes to the later.
    constexpr long long kLap = 1LL << 31, kHalf = 1LL << 30;
    for (const std::uint32_t stream : {0u, 1u, 12345u, 0x3FFFFFFFu, 0x40000000u, 0x40000001u, 0x7FFFFFFFu})
        for (const long long lap : {-3LL, -2LL, -1LL, 0LL, 1LL, 4LL}) {
            const long long earlier = stream + lap * kLap, later = earlier + kLap;
            const std::pair<long long, long long> cases[] = {
                {earlier + kHalf - 1, earlier}, {earlier + kHalf, later}, {earlier + kHalf + 1, later}};
            for (const auto& [near, want] : cases)
                EXPECT_EQ(check::nearest_second(stream, near), want)
                    << "stream " << stream << ", near " << near;
        }

    // As `date -u -d @S` gives them.
    const std::pair<long long, const char*> dates[] = {
        {0, "1970-01-01 00:00:00"},
        {-1, "1969-12-31 23:59:59"},
        {-86401, "1969-12-30 23:59:59"},
        {12345, "1970-01-01 03:25:45"},
        {951782400, "2000-02-29 00:00:00"},
        {2147495993, "2038-01-19 06:39:53"},
        {4102444800, "2100-01-01 00:00:00"},
        {253402300799, "9999-12-31 23:59:59"},
        // The first day of a 400-year cycle before year 0, and the second before it.
        {-74784816000, "-400-03-01 00:00:00"},
        {-74784816001, "-400-02-29 23:59:59"},
        // The ends of a 64-bit time, as proleptic Gregorian dates.
        {std::numeric_limits<long long>::max(), "292277026596-12-04 15:30:07"},
        {std::numeric_limits<long long>::min(), "-292277022657-01-27 08:29:52"},
    };
    for (const auto& [second, text] : dates)
        EXPECT_EQ(check::utc(second), text) << second;
}

// ---- a drawn test case against a file's bytes

// The input file of the first test case of `seed`, as gen's library draws it.
std::string drawn_input(std::uint32_t seed)
{
    gen::Rng rng(seed);
    gen::DirectionCounter counter;
    gen::StringSink sink;
    gen::write_input(sink, rng, counter);
    return sink.text;
}

// Whether FileMatch finds `bytes`, given in pieces of `piece`, to be the
// file `seed`'s first test case draws; `answer` is the answer drawn.
// Where `stop`, the drawing stops at the first line that differs.
bool matches(const std::string& bytes, std::uint32_t seed, std::size_t piece, int& answer, bool stop = false)
{
    std::size_t at = 0;
    check::FileMatch match(
        [&]() -> std::string_view {
            const std::string_view next = std::string_view(bytes).substr(std::min(at, bytes.size()), piece);
            at += next.size();
            return next;
        },
        true, stop);
    gen::Rng rng(seed);
    gen::DirectionCounter counter;
    answer = gen::write_input(match, rng, counter);
    return match.whole();
}

std::string with_crlf(const std::string& text, std::size_t first, std::size_t last)
{
    std::string out;
    std::size_t line = 0;
    for (const char c : text) {
        if (c == '\n' && line >= first && line <= last)
            out += '\r';
        out += c;
        line += c == '\n';
    }
    return out;
}

// Pieces of one byte, of seven, of 64 KiB and the whole file; the cases in
// two halves, so that each instance is a small part of the work.
struct Pieces {
    const char* name;
    std::size_t size;  // 0: the whole file
    int half;
};

class FileMatchInPieces : public testing::TestWithParam<Pieces> {};

TEST_P(FileMatchInPieces, TheDrawnFileInEitherLineEndingAndNoOther)
{
    const std::string lf = drawn_input(12345);
    const std::size_t lines = static_cast<std::size_t>(std::count(lf.begin(), lf.end(), '\n'));
    std::string changed = lf;
    changed[changed.size() - 2] = changed[changed.size() - 2] == '1' ? '2' : '1';
    // A line of the middle changed: its last digit, and its first.
    std::string middle_last = lf, middle_first = lf;
    const std::size_t middle = lf.find('\n', lf.size() / 2) + 1;
    const std::size_t middle_end = lf.find('\n', middle);
    middle_last[middle_end - 1] = middle_last[middle_end - 1] == '1' ? '2' : '1';
    middle_first[middle] = middle_first[middle] == '-' ? '1' : '-';
    struct Case {
        const char* what;
        std::string bytes;
        bool match;
        bool differs;  // a line drawn differs, or is missing, from the file
    };
    const Case cases[] = {
        {"as drawn", lf, true, false},
        {"every line in CR LF", with_crlf(lf, 0, lines), true, false},
        {"a line feed more", lf + "\n", false, false},
        {"the last line feed short", lf.substr(0, lf.size() - 1), false, true},
        {"the first line alone in CR LF", with_crlf(lf, 0, 0), false, true},
        {"the last line alone in CR LF", with_crlf(lf, lines - 1, lines - 1), false, true},
        {"all but the first line in CR LF", with_crlf(lf, 1, lines), false, true},
        {"a line of the middle alone in CR LF", with_crlf(lf, lines / 2, lines / 2), false, true},
        {"a digit of the last line changed", changed, false, true},
        {"the last digit of a line of the middle changed", middle_last, false, true},
        {"the first byte of a line of the middle changed", middle_first, false, true},
        {"every line in CR LF, a digit of the last changed", with_crlf(changed, 0, lines), false, true},
        {"the first line alone", lf.substr(0, lf.find('\n') + 1), false, true},
        {"empty", "", false, true},
    };
    const std::size_t count = sizeof cases / sizeof cases[0];
    for (std::size_t i = GetParam().half * count / 2; i < (GetParam().half + 1) * count / 2; ++i) {
        const Case& c = cases[i];
        const std::size_t piece = GetParam().size != 0 ? GetParam().size : c.bytes.size();
        {
            int answer = 0;
            EXPECT_EQ(matches(c.bytes, 12345, piece, answer), c.match) << c.what << ", pieces of " << piece;
            // The drawing goes on to the end whatever the file: the answer is the run's.
            EXPECT_EQ(answer, 48239) << c.what << ", pieces of " << piece;
            // Unless it is to stop at the first difference.
            EXPECT_EQ(matches(c.bytes, 12345, piece, answer, true), c.match)
                << c.what << ", pieces of " << piece << ", stopping";
            EXPECT_EQ(answer, c.differs ? -1 : 48239) << c.what << ", pieces of " << piece << ", stopping";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FileMatch, FileMatchInPieces,
                         testing::Values(Pieces{"OneByte_FirstHalf", 1, 0}, Pieces{"OneByte_SecondHalf", 1, 1},
                                         Pieces{"SevenBytes_FirstHalf", 7, 0}, Pieces{"SevenBytes_SecondHalf", 7, 1},
                                         Pieces{"SixtyFourKiB_FirstHalf", 64 << 10, 0},
                                         Pieces{"SixtyFourKiB_SecondHalf", 64 << 10, 1},
                                         Pieces{"Whole_FirstHalf", 0, 0}, Pieces{"Whole_SecondHalf", 0, 1}),
                         [](const testing::TestParamInfo<Pieces>& info) { return std::string(info.param.name); });

TEST(TestCase, EachRunGivenIsHeldAgainstTheFilesReadOnce)
{
    Sandbox box;
    ASSERT_NO_FATAL_FAILURE(make_run(box, box.work(), "12345"));
    // Test 97 of seed 12345, and a stream that is not its run, given first
    // so that the run's own is compared on a second reading.
    const check::CaseReading r = check::read_case(box.work(), 1, {54321, 12345});
    EXPECT_EQ(r.verdict.problem, "");
    EXPECT_EQ(r.verdict.n, 99930);
    EXPECT_EQ(r.verdict.answer, 38238);
    EXPECT_TRUE(r.opened);
    ASSERT_EQ(r.writes.size(), 2u);
    EXPECT_FALSE(r.writes[0].input);
    EXPECT_FALSE(r.writes[0].answer);
    EXPECT_TRUE(r.writes[1].input);
    EXPECT_TRUE(r.writes[1].answer);

    // The answer file alone is the run's where the input file is not.
    write_file(box.work() / ".98.in", "1 2 3\n");
    const check::CaseReading bad = check::read_case(box.work(), 2, {12345});
    EXPECT_EQ(bad.verdict.problem, ".98.in line 1: \"1 2 3\": n = 3 is outside 99900..100000");
    ASSERT_EQ(bad.writes.size(), 1u);
    EXPECT_FALSE(bad.writes[0].input);
    EXPECT_TRUE(bad.writes[0].answer);
}

// ---- the program

TEST(GenCheck, ValidRunInLfAndInCrLf)
{
    Sandbox box;
    make_run(box, box.work(), "12345");
    for (const char* name : kTen)
        set_modified(box.work() / name, 12346);
    const std::string expected = kOk12345 +
                                 "second 12345 (1970-01-01 03:25:45 UTC) writes all ten files; to write them "
                                 "again: " +
                                 again("12345") + "\n";

    // In the working directory, with no argument.
    Outcome lf = run_in(box, {GEN_CHECK_PATH});
    EXPECT_EQ(lf.status, 0);
    EXPECT_EQ(lf.out, expected);
    EXPECT_EQ(lf.err, "");

    for (int t = 96; t <= 100; ++t) {
        const fs::path in = box.work() / ("." + std::to_string(t) + ".in");
        write_file(in, to_crlf(read_file(in)));
        set_modified(in, 12346);
    }
    Outcome crlf = run_check(box, box.work());
    EXPECT_EQ(crlf.status, 0);
    EXPECT_EQ(crlf.out, expected);
    EXPECT_EQ(crlf.err, "");
}

struct NearestCase {
    const char* seed;
    long long modified;  // of .96.in
    const char* second;
    const char* date;
};
const NearestCase kNearestCases[] = {
    // Past 2^31: the same stream as 852516352, told apart by the date.
    {"3000000000", 3000000003LL, "3000000000", "2065-01-24 05:20:00"},
    {"3000000000", 852516400, "852516352", "1997-01-06 02:05:52"},
    // Far from every second of the stream: all streams are searched.
    {"3000000000", 1500000000, "852516352", "1997-01-06 02:05:52"},
    {"1766000688", 1797745736, "1766000688", "2025-12-17 19:44:48"},
    {"12345", 1797745736, "2147495993", "2038-01-19 06:39:53"},
    // Halfway between two seconds of the stream, and a second either side:
    // a tie goes to the later, before 1970 as well.
    {"12345", 12345 + (1LL << 30) - 1, "12345", "1970-01-01 03:25:45"},
    {"12345", 12345 + (1LL << 30), "2147495993", "2038-01-19 06:39:53"},
    {"12345", 12345 + (1LL << 30) + 1, "2147495993", "2038-01-19 06:39:53"},
    {"12345", 12345 - (1LL << 30) - 1, "-2147471303", "1901-12-14 00:11:37"},
    {"12345", 12345 - (1LL << 30), "12345", "1970-01-01 03:25:45"},
    {"12345", 12345 - (1LL << 30) + 1, "12345", "1970-01-01 03:25:45"},
};

// An instance for each seed, whose cases share one run of it, written once:
// a check leaves its folder as it was, and each case sets only the time of
// .96.in.
class SecondNearestTheFiles : public testing::TestWithParam<std::string> {};

TEST_P(SecondNearestTheFiles, IsTheOneNamed)
{
    const std::string seed = GetParam();
    Sandbox box;
    make_run(box, box.work(), seed);
    int cases = 0;
    for (const NearestCase& c : kNearestCases) {
        if (c.seed != seed)
            continue;
        ++cases;
        set_modified(box.work() / ".96.in", c.modified);
        const Outcome r = run_check(box, box.work());
        EXPECT_EQ(r.status, 0) << c.seed << " " << c.modified;
        const std::string summary = std::string("second ") + c.second + " (" + c.date +
                                    " UTC) writes all ten files; to write them again: " + again(c.second) +
                                    "\n";
        ASSERT_GE(r.out.size(), summary.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - summary.size()), summary) << c.seed << " " << c.modified;
    }
    EXPECT_GT(cases, 0) << "no case of seed " << seed;
}

INSTANTIATE_TEST_SUITE_P(GenCheck, SecondNearestTheFiles,
                         testing::Values("3000000000", "1766000688", "12345"),
                         [](const testing::TestParamInfo<std::string>& info) { return "Seed" + info.param; });

TEST(GenCheck, FolderMixedFromTwoRuns)
{
    Sandbox box;
    const fs::path a = box.root() / "a", b = box.root() / "b";
    make_run(box, a, "12345");
    make_run(box, b, "1766000688");

    // Whole test cases of two runs: still valid, and the files of the other run are named.
    for (const char* name : kTen) {
        const bool first_run =
            std::string(name).rfind(".96.", 0) == 0 || std::string(name).rfind(".97.", 0) == 0;
        fs::copy_file(first_run ? a / name : b / name, box.work() / name);
    }
    set_modified(box.work() / ".96.in", 12346);
    const Outcome mixed = run_check(box, box.work());
    EXPECT_EQ(mixed.status, 0);
    EXPECT_EQ(mixed.err, "");
    EXPECT_EQ(
        mixed.out,
        "96 ok: n = 99971, answer 48239\n"
        "97 ok: n = 99930, answer 38238\n"
        "98 ok: n = 99945, answer 38726\n"
        "99 ok: n = 99918, answer 33009\n"
        "100 ok: n = 99981, answer 46874\n"
        "second 12345 (1970-01-01 03:25:45 UTC) writes .96.in, .96.out, .97.in, .97.out; to write its run "
        "again: " +
            again("12345") +
            "\nsecond 1766000688 (2025-12-17 19:44:48 UTC) writes .98.in, .98.out, .99.in, .99.out, .100.in, "
            ".100.out; to write its run again: " +
            again("1766000688") + "\n");

    // An earlier run's answers beside new input files: every answer wrong.
    Sandbox stale;
    for (const char* name : kTen) {
        const bool input = std::string(name).find(".in") != std::string::npos;
        fs::copy_file(input ? b / name : a / name, stale.work() / name);
    }
    set_modified(stale.work() / ".96.in", 1766000689);
    const Outcome r = run_check(stale, stale.work());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "96 bad: .96.out: 48239, but the recount of its input file gives 44022\n"
              "97 bad: .97.out: 38238, but the recount of its input file gives 39173\n"
              "98 bad: .98.out: 47416, but the recount of its input file gives 38726\n"
              "99 bad: .99.out: 40106, but the recount of its input file gives 33009\n"
              "100 bad: .100.out: 40608, but the recount of its input file gives 46874\n"
              "second 1766000688 (2025-12-17 19:44:48 UTC) writes 5 of the ten files, not .96.out, .97.out, "
              ".98.out, .99.out, .100.out; to write its run again: " +
                  again("1766000688") + "\n");
}

std::string swap_lines(const std::string& text, long line)
{
    const std::size_t start = sandbox::first_lines_size(text, line - 1);
    const std::size_t middle = text.find('\n', start) + 1;
    const std::size_t end = text.find('\n', middle) + 1;
    return text.substr(0, start) + text.substr(middle, end - middle) + text.substr(start, middle - start) +
           text.substr(end);
}

// On one core the test cases are drawn in order, each run's next test case
// from where the drawing of the last ended, with no thread: the same
// verdicts and runs as on all cores, for a whole run, test cases of two
// runs, files cut short or missing, and test cases found by stepping back.
TEST(GenCheck, OneCoreFindsWhatAllCoresFind)
{
    Sandbox box;
    const fs::path a = box.root() / "a", b = box.root() / "b";
    make_run(box, a, "12345");
    make_run(box, b, "1766000688");
    struct Folder {
        const char* what;
        std::vector<std::pair<const char*, const fs::path*>> files;  // each from a run's folder
        std::size_t cut = 0;                                         // of .98.in, where not 0
    };
    const Folder folders[] = {
        {"a whole run", {{".96.in", &a}, {".96.out", &a}, {".97.in", &a}, {".97.out", &a}, {".98.in", &a},
                         {".98.out", &a}, {".99.in", &a}, {".99.out", &a}, {".100.in", &a}, {".100.out", &a}}},
        {"two runs", {{".96.in", &a}, {".96.out", &a}, {".97.in", &b}, {".97.out", &b}, {".98.in", &a},
                      {".98.out", &b}, {".99.in", &b}, {".100.in", &a}, {".100.out", &a}}},
        {"no .96.in, .98.in cut short", {{".96.out", &a}, {".97.in", &a}, {".97.out", &a}, {".98.in", &a},
                                         {".99.in", &b}, {".99.out", &b}, {".100.in", &a}}, 1000},
    };
    const sandbox::InChild one_core = [] {
        cpu_set_t all, one;
        if (sched_getaffinity(0, sizeof all, &all) != 0)
            _exit(125);
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &one);
                break;
            }
        if (sched_setaffinity(0, sizeof one, &one) != 0)
            _exit(125);
    };
    for (const Folder& f : folders) {
        const fs::path dir = box.root() / f.what;
        fs::create_directory(dir);
        for (const auto& [name, from] : f.files)
            fs::copy_file(*from / name, dir / name);
        if (f.cut != 0)
            fs::resize_file(dir / ".98.in", f.cut);
        set_modified(dir / ".97.in", 12346);
        const Outcome all = run_check(box, dir), one = run_check(box, dir, one_core);
        EXPECT_EQ(one.status, all.status) << f.what << ": " << one.err;
        EXPECT_EQ(one.err, all.err) << f.what;
        EXPECT_EQ(one.out, all.out) << f.what;
        EXPECT_NE(all.out.find(" writes "), std::string::npos) << f.what << ":\n" << all.out;
    }
}

TEST(GenCheck, ValidInputThatNoRunWrote)
{
    // Two point lines swapped: as valid as before, with the same answer, but not as drawn.
    struct Case {
        long line;
        std::string summary;
    };
    const Case cases[] = {
        // Found from .97.in, as .96.in's first lines are no run's.
        {3,
         "second 12345 (1970-01-01 03:25:45 UTC) writes 9 of the ten files, not .96.in; to write its run "
         "again: " +
             again("12345") + "\n"},
        // Found from .96.in's first lines.
        {50000,
         "second 12345 (1970-01-01 03:25:45 UTC) writes 9 of the ten files, not .96.in; to write its run "
         "again: " +
             again("12345") + "\n"},
    };
    Sandbox base;
    make_run(base, base.work(), "12345");
    for (const Case& c : cases) {
        Sandbox box;
        for (const char* name : kTen)
            fs::copy_file(base.work() / name, box.work() / name);
        const std::string text = read_file(box.work() / ".96.in");
        const std::string swapped = swap_lines(text, c.line);
        ASSERT_FALSE(sandbox::same_text(swapped, text))
            << "lines " << c.line << " and " << c.line + 1 << " are alike";
        write_file(box.work() / ".96.in", swapped);
        for (const char* name : kTen)
            set_modified(box.work() / name, 12346);
        const Outcome r = run_check(box, box.work());
        EXPECT_EQ(r.status, 0) << c.line;
        EXPECT_EQ(r.out, kOk12345 + c.summary) << c.line;
    }
}

// ---- every file's run, in folders put together from several

// Runs chosen for what their test cases take: 1766000688's test 96 has a
// centre where points stick and are drawn anew; 1797000016's tests 96 and 97
// redraw a candidate; 1797000017's test 98 has n = 100000; 1797000023's test
// 97 has n = 99900 and nothing redrawn, the fewest draws a test case takes;
// 1797000993's test 97 has another input file than 12345's but the same
// answer, 38238; 1797001390's test 96 has n = 100000 and redraws a
// candidate, more draws than n = 100000 takes alone.
class Attribution : public testing::Test {
protected:
    static void SetUpTestSuite() { runs_ = new Sandbox; }

    // The runs of `seeds` that are not made yet, all at once: one after
    // another they would take most of these tests' time.
    static void make_runs(const std::vector<std::string>& seeds)
    {
        std::vector<std::thread> makers;
        for (const std::string& seed : seeds)
            if (!fs::exists(runs_->root() / seed))
                makers.emplace_back([seed] {
                    Sandbox own;  // for what gen-at prints
                    make_run(own, runs_->root() / seed, seed);
                });
        for (std::thread& maker : makers)
            maker.join();
    }
    static void TearDownTestSuite()
    {
        delete runs_;
        runs_ = nullptr;
    }

    // Each file from the run of the seed given for it, dated a second after
    // that seed, as gen would have left it.
    static void put_together(const fs::path& dir,
                             const std::vector<std::pair<std::string, std::string>>& files)
    {
        for (const auto& [seed, file] : files) {
            fs::copy_file(runs_->root() / seed / file, dir / file);
            set_modified(dir / file, std::stoll(seed) + 1);
        }
    }

    struct Row {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        void (*edit)(const fs::path& dir);
        int status;
        std::string summary;
    };

    // Each row's folder checked: its status and its summary.
    static void expect_summaries(const std::vector<Row>& rows);

    static Sandbox* runs_;
};
Sandbox* Attribution::runs_ = nullptr;

// What the summary says of a run's files.
std::string writes(const std::string& second, const std::string& date, const std::string& files)
{
    return "second " + second + " (" + date + " UTC) writes " + files +
           "; to write its run again: " + again(second) + "\n";
}

// The ten files but those given, all from one seed.
std::vector<std::pair<std::string, std::string>> all_from(const std::string& seed,
                                                          const std::vector<std::string>& but = {})
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* name : kTen)
        if (std::find(but.begin(), but.end(), name) == but.end())
            files.emplace_back(seed, name);
    return files;
}

std::vector<std::pair<std::string, std::string>> joined(
    std::vector<std::pair<std::string, std::string>> a,
    const std::vector<std::pair<std::string, std::string>>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string last_lines(const std::string& out, std::size_t from_line)
{
    return out.substr(sandbox::first_lines_size(out, static_cast<long>(from_line)));
}

TEST_F(Attribution, EveryFileGoesToTheRunThatWritesIt)
{
    const std::vector<std::string> tests_96_97 = {".96.in", ".96.out", ".97.in", ".97.out"};
    const std::vector<std::string> tests_98_100 = {".98.in",  ".98.out", ".99.in",
                                                   ".99.out", ".100.in", ".100.out"};
    const auto none = [](const fs::path&) {};
    expect_summaries({
        {".96.in missing: found from .97.in, back over a test case with points drawn anew",
         all_from("1766000688", {".96.in"}), none, 1,
         "second 1766000688 (2025-12-17 19:44:48 UTC) writes 9 of the ten files, not .96.in; to write its "
         "run again: " +
             again("1766000688") + "\n"},
        {".96.in with a point line edited", all_from("12345"),
         [](const fs::path& dir) {
             const std::string text = read_file(dir / ".96.in");
             write_file(dir / ".96.in", text.substr(0, text.find('\n') + 1) + "43 -935" +
                                            text.substr(text.find('\n', text.find('\n') + 1)));
             set_modified(dir / ".96.in", 12346);
         },
         1,  // the point moved to another direction
         "second 12345 (1970-01-01 03:25:45 UTC) writes 9 of the ten files, not .96.in; to write its run "
         "again: " +
             again("12345") + "\n"},
        {"two runs: the second found back over a test case of n = 99900",
         joined(all_from("1797000023", tests_98_100), all_from("1797000017", tests_96_97)), none, 0,
         writes("1797000023", "2026-12-11 14:40:23", ".96.in, .96.out, .97.in, .97.out") +
             writes("1797000017", "2026-12-11 14:40:17",
                    ".98.in, .98.out, .99.in, .99.out, .100.in, .100.out")},
        {"three runs, through redrawn candidates and n = 100000",
         joined(joined(all_from("12345", {".97.in", ".97.out", ".98.in", ".98.out", ".99.in", ".99.out",
                                          ".100.in", ".100.out"}),
                       all_from("1797000016",
                                {".96.in", ".96.out", ".99.in", ".99.out", ".100.in", ".100.out"})),
                all_from("1797000017", {".96.in", ".96.out", ".97.in", ".97.out", ".98.in", ".98.out"})),
         none, 0,
         writes("12345", "1970-01-01 03:25:45", ".96.in, .96.out") +
             writes("1797000016", "2026-12-11 14:40:16", ".97.in, .97.out, .98.in, .98.out") +
             writes("1797000017", "2026-12-11 14:40:17", ".99.in, .99.out, .100.in, .100.out")},
        {"only the last test case",
         {{"1797000023", ".100.in"}, {"1797000023", ".100.out"}},
         none,
         1,
         "second 1797000023 (2026-12-11 14:40:23 UTC) writes 2 of the ten files, not .96.in, .96.out, "
         ".97.in, "
         ".97.out, .98.in, .98.out, .99.in, .99.out; to write its run again: " +
             again("1797000023") + "\n"},
        {"one input file in CR LF among LF ones", all_from("1797000017"),
         [](const fs::path& dir) {
             write_file(dir / ".98.in", to_crlf(read_file(dir / ".98.in")));
             set_modified(dir / ".98.in", 1797000018);
         },
         0,
         "second 1797000017 (2026-12-11 14:40:17 UTC) writes all ten files; to write them again: " +
             again("1797000017") + "\n"},
        {"an answer file from another run than its input file",
         joined(all_from("12345", {".96.in", ".96.out", ".97.out"}),
                {{"1766000688", ".96.in"}, {"1766000688", ".96.out"}, {"1766000688", ".97.out"}}),
         none, 1,
         writes("1766000688", "2025-12-17 19:44:48", ".96.in, .96.out, .97.out") +
             writes("12345", "1970-01-01 03:25:45",
                    ".97.in, .98.in, .98.out, .99.in, .99.out, .100.in, .100.out")},
        {"no run at all", all_from("12345", {".96.in", ".97.in", ".98.in", ".99.in", ".100.in"}), none, 1,
         "no run found writes .96.in, .96.out, .97.in, .97.out, .98.in, .98.out, .99.in, .99.out, .100.in, "
         ".100.out\n"},
    });
}

TEST_F(Attribution, RunsThatShareFilesOrLieFarBack)
{
    const auto none = [](const fs::path&) {};
    expect_summaries({
        {".96.in missing: found from .97.in, back over a test case of n = 100000 and a redraw",
         all_from("1797001390", {".96.in"}), none, 1,
         "second 1797001390 (2026-12-11 15:03:10 UTC) writes 9 of the ten files, not .96.in; to write its "
         "run again: " +
             again("1797001390") + "\n"},
        {"an answer file that two runs write goes to the run of its input file",
         joined(all_from("12345", {".97.in", ".97.out"}),
                {{"1797000993", ".97.in"}, {"1797000993", ".97.out"}}),
         none, 0,
         writes("12345", "1970-01-01 03:25:45",
                ".96.in, .96.out, .98.in, .98.out, .99.in, .99.out, .100.in, .100.out") +
             writes("1797000993", "2026-12-11 14:56:33", ".97.in, .97.out")},
        {"the run found first, from a cut .96.in, named for it and listed first, then the files of none",
         joined(all_from("12345", {".96.out", ".97.in", ".97.out"}),
                {{"1797000016", ".97.in"}, {"1797000016", ".97.out"}}),
         [](const fs::path& dir) {
             const std::string text = read_file(dir / ".96.in");
             write_file(dir / ".96.in", text.substr(0, sandbox::first_lines_size(text, 10)));
             set_modified(dir / ".96.in", 12346);
         },
         1,
         writes(
             "12345", "1970-01-01 03:25:45",
             ".98.in, .98.out, .99.in, .99.out, .100.in, .100.out and the first 10 lines of .96.in, which is "
             "cut short there") +
             writes("1797000016", "2026-12-11 14:40:16", ".97.in, .97.out") +
             "no run found writes .96.out\n"},
        {"only test 96, dated far from its second: all streams searched for .96.in",
         {{"12345", ".96.in"}, {"12345", ".96.out"}},
         [](const fs::path& dir) { set_modified(dir / ".96.in", 1797000000); },
         1,
         "second 2147495993 (2038-01-19 06:39:53 UTC) writes 2 of the ten files, not .97.in, .97.out, "
         ".98.in, "
         ".98.out, .99.in, .99.out, .100.in, .100.out; to write its run again: " +
             again("2147495993") + "\n"},
    });
}

void Attribution::expect_summaries(const std::vector<Row>& rows)
{
    std::vector<std::string> seeds;
    for (const Row& row : rows)
        for (const auto& [seed, file] : row.files)
            if (std::find(seeds.begin(), seeds.end(), seed) == seeds.end())
                seeds.push_back(seed);
    make_runs(seeds);
    for (const Row& row : rows) {
        Sandbox box;
        put_together(box.work(), row.files);
        row.edit(box.work());
        const Outcome r = run_check(box, box.work());
        EXPECT_EQ(r.status, row.status) << row.what << "\n" << r.out;
        EXPECT_EQ(r.err, "") << row.what;
        EXPECT_EQ(last_lines(r.out, 5), row.summary) << row.what;
    }
}

TEST_F(Attribution, TheCommandsWriteTheirRunsAgain)
{
    make_runs({"1797000023", "1797000017"});
    Sandbox box;
    put_together(
        box.work(),
        joined(all_from("1797000023", {".98.in", ".98.out", ".99.in", ".99.out", ".100.in", ".100.out"}),
               all_from("1797000017", {".96.in", ".96.out", ".97.in", ".97.out"})));
    const Outcome r = run_check(box, box.work());
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string marker = "; to write its run again: ";
    int commands = 0;
    for (std::size_t at = r.out.find(marker); at != std::string::npos; at = r.out.find(marker, at + 1)) {
        const std::size_t start = at + marker.size();
        const std::string command = r.out.substr(start, r.out.find('\n', start) - start);
        const std::string seed = command.substr(command.rfind(' ') + 1);
        Sandbox fresh;
        const Outcome written = run_in(fresh, {"/bin/sh", "-c", command});
        ASSERT_EQ(written.status, 0) << command << ": " << written.err;
        for (const char* name : kTen)
            EXPECT_TRUE(
                sandbox::same_text(read_file(fresh.work() / name), read_file(runs_->root() / seed / name)))
                << command << ": " << name;
        ++commands;
    }
    EXPECT_EQ(commands, 2) << r.out;
}

// ---- the layout, where what stands at a name is no file

const char* const kPackageTen[] = {"96.in", "96.ans", "97.in", "97.ans", "98.in",
                                   "98.ans", "99.in", "99.ans", "100.in", "100.ans"};

// Which of the twenty names `out` shows, each as a word of its own.
std::vector<std::string> names_shown(const std::string& out)
{
    std::vector<std::string> shown;
    for (const char* const* layout : {kTen, kPackageTen})
        for (int i = 0; i < 10; ++i) {
            const std::string name = layout[i];
            for (std::size_t at = out.find(name); at != std::string::npos; at = out.find(name, at + 1)) {
                const bool starts = at == 0 || out[at - 1] == ' ';
                const std::size_t end = at + name.size();
                const bool ends = end == out.size() || std::string(" ,;\n").find(out[end]) != std::string::npos;
                if (starts && ends) {
                    shown.push_back(name);
                    break;
                }
            }
        }
    return shown;
}

TEST(GenCheck, LayoutWhereNoFileStandsAtAName)
{
    // A link to nothing, a directory, a device, a FIFO or a link to a
    // directory at one name counts as a name standing: the folder is
    // judged by that name's layout, and the name's line says what stands
    // there, in a whole folder of either layout or alone.
    Sandbox box;
    const fs::path run = box.root() / "run";
    ASSERT_NO_FATAL_FAILURE(make_run(box, run));
    for (const char* name : kTen)
        ASSERT_TRUE(set_mtime(run / name, 12346));
    const fs::path package = box.root() / "package";
    const Outcome copied = run_in(box, {GEN_CHECK_PATH, "--copy-to", package.string(), run.string()});
    ASSERT_EQ(copied.status, 0) << copied.err;

    struct Kind {
        const char* what;
        std::string said;  // after the name in its test case's line
        bool (*make)(const fs::path&);
    };
    const Kind kinds[] = {
        {"a link to nothing", " is a link to nothing",
         [](const fs::path& p) { return symlink("nowhere", p.c_str()) == 0; }},
        {"a directory", " is a directory, not a regular file",
         [](const fs::path& p) { return mkdir(p.c_str(), 0755) == 0; }},
        {"a link to a directory", " is a link to a directory, not a regular file",
         [](const fs::path& p) { return symlink(".", p.c_str()) == 0; }},
        {"a link to a character device", " is a link to a character device, not a regular file",
         [](const fs::path& p) { return symlink("/dev/null", p.c_str()) == 0; }},
        {"a FIFO", " is a FIFO, not a regular file", [](const fs::path& p) { return mkfifo(p.c_str(), 0644) == 0; }},
        {"a link in a loop", " cannot be read: Too many levels of symbolic links",
         [](const fs::path& p) { return symlink(p.filename().c_str(), p.c_str()) == 0; }},
    };
    struct Base {
        const char* what;
        const fs::path* from;         // the folder whose files stand beside, or none
        const char* const* names;     // the layout of the name replaced
    };
    const Base bases[] = {
        {"a run's folder", &run, kTen},
        {"a package's folder", &package, kPackageTen},
        {"a folder with only it, of a run's names", nullptr, kTen},
        {"a folder with only it, of a package's names", nullptr, kPackageTen},
    };
    int made = 0;
    for (std::size_t b = 0; b < std::size(bases); ++b)
        for (std::size_t k = 0; k < std::size(kinds); ++k) {
            // The first name or the last, in turn: each kind at both in a
            // layout's two bases, and each base with both.
            const Base& base = bases[b];
            const Kind& kind = kinds[k];
            const int at = (b / 2 + k) % 2 == 0 ? 0 : 9;
            {
                const std::string name = base.names[at];
                const std::string what = std::string(kind.what) + " at " + name + " in " + base.what;
                const fs::path dir = box.root() / ("case" + std::to_string(made++));
                fs::create_directory(dir);
                if (base.from)
                    for (const char* const* n = base.names; n != base.names + 10; ++n)
                        if (*n != name)
                            fs::create_hard_link(*base.from / *n, dir / *n);
                ASSERT_TRUE(kind.make(dir / name)) << what;
                const Outcome r = run_check(box, dir);
                EXPECT_EQ(r.status, 1) << what << ": " << r.err;
                EXPECT_EQ(r.err, "") << what;
                const std::string test = at == 0 ? "96" : "100";
                // An answer alone is not looked at: its input file is missing.
                const std::string line = base.from || at == 0 ? test + " bad: " + name + kind.said + "\n"
                                                              : test + " bad: " + base.names[8] + " is missing\n";
                EXPECT_NE(r.out.find(line), std::string::npos) << what << ":\n" << r.out;
                // Every name the check shows is of that layout.
                for (const std::string& shown : names_shown(r.out))
                    EXPECT_NE(std::find(base.names, base.names + 10, shown), base.names + 10)
                        << what << ": " << shown << " shown in\n" << r.out;
                EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 6)
                    << what << ": a line a test case, then the summary:\n" << r.out;
            }
        }
}

TEST(GenCheck, CommandNamesTheGenAtBesideIt)
{
    // gen-check and gen-at installed together in a folder whose name the
    // shell must be given quoted; then gen-check alone.
    Sandbox box;
    make_run(box, box.work(), "12345");
    for (const char* name : kTen)
        set_modified(box.work() / name, 12346);
    const fs::path bin = box.root() / "it's a bin";
    fs::create_directory(bin);
    fs::copy_file(GEN_CHECK_PATH, bin / "gen-check");
    fs::copy_file(GEN_AT_PATH, bin / "gen-at");

    const Outcome r = run_in(box, {(bin / "gen-check").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string command = "'" + box.root().string() + "/it'\\''s a bin/gen-at' 12345";
    EXPECT_EQ(last_lines(r.out, 5),
              "second 12345 (1970-01-01 03:25:45 UTC) writes all ten files; to write them again: " + command +
                  "\n");
    Sandbox fresh;
    const Outcome written = run_in(fresh, {"/bin/sh", "-c", command});
    ASSERT_EQ(written.status, 0) << command << ": " << written.err;
    for (const char* name : kTen)
        EXPECT_TRUE(sandbox::same_text(read_file(fresh.work() / name), read_file(box.work() / name))) << name;

    fs::remove(bin / "gen-at");
    const Outcome alone = run_in(box, {(bin / "gen-check").string()});
    EXPECT_EQ(alone.status, 0);
    EXPECT_EQ(
        last_lines(alone.out, 5),
        "second 12345 (1970-01-01 03:25:45 UTC) writes all ten files; to write them again: gen-at 12345\n");

    // A folder named gen-at beside it is no gen-at either.
    fs::create_directory(bin / "gen-at");
    const Outcome folder = run_in(box, {(bin / "gen-check").string()});
    EXPECT_EQ(folder.status, 0);
    EXPECT_EQ(
        last_lines(folder.out, 5),
        "second 12345 (1970-01-01 03:25:45 UTC) writes all ten files; to write them again: gen-at 12345\n");

    // A blank alone needs the quotes as well.
    const fs::path blank = box.root() / "a bin";
    fs::create_directory(blank);
    fs::copy_file(GEN_CHECK_PATH, blank / "gen-check");
    fs::copy_file(GEN_AT_PATH, blank / "gen-at");
    const Outcome quoted = run_in(box, {(blank / "gen-check").string()});
    EXPECT_EQ(quoted.status, 0);
    EXPECT_EQ(last_lines(quoted.out, 5),
              "second 12345 (1970-01-01 03:25:45 UTC) writes all ten files; to write them again: '" +
                  box.root().string() + "/a bin/gen-at' 12345\n");
}

// ---- one fault at a time

struct Fault {
    const char* file;
    long line;
    std::string (*edit)(std::string);
    const char* problem;
    // What the summary says the run writes, where not "9 of the ten files, not FILE".
    const char* named = nullptr;
};

// A run of seed 12345 made once, and folders that share all its files but one.
class OneFault : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        base_ = new Sandbox;
        make_run(*base_, base_->work(), "12345");
        // Dated as written: the run is found near the time, without a search of all streams.
        for (const char* name : kTen)
            set_modified(base_->work() / name, 12346);
    }
    static void TearDownTestSuite()
    {
        delete base_;
        base_ = nullptr;
    }

    // A folder of links to the run's files, but `name` a copy with line
    // `line` (1-based) replaced by what `edit` makes of it (the line with its
    // line ending; empty past the end).
    fs::path with_fault(const Sandbox& box, const std::string& name, long line,
                        std::string (*edit)(std::string))
    {
        for (const char* f : kTen)
            if (f != name)
                fs::create_hard_link(base_->work() / f, box.work() / f);
        write_file(box.work() / name, edited(name, line, edit));
        return box.work();
    }

    static std::string edited(const std::string& name, long line, std::string (*edit)(std::string))
    {
        std::string text = read_file(base_->work() / name);
        std::size_t start = 0;
        for (long i = 1; i < line && start < text.size(); ++i)
            start = text.find('\n', start) + 1;
        const std::size_t lf = text.find('\n', start);
        const std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
        text.replace(start, end - start, edit(text.substr(start, end - start)));
        return text;
    }

    void expect_named(const std::vector<Fault>& faults);
    // Each folder's faults, in test cases of their own, all at once.
    void expect_named_together(const std::vector<std::vector<Fault>>& folders);

    static Sandbox* base_;
};
Sandbox* OneFault::base_ = nullptr;

int occurrences(const std::string& text, const std::string& word)
{
    int count = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++count;
    return count;
}

std::string with_cr(std::string line) { return line.insert(line.size() - 1, "\r"); }

// Each fault alone in a copy of the run: status 1, and its test case's line
// names the file, the line and the fault while the other four stay ok; the
// run writes the other nine files.
void OneFault::expect_named(const std::vector<Fault>& faults)
{
    for (const Fault& c : faults) {
        Sandbox box;
        const fs::path dir = with_fault(box, c.file, c.line, c.edit);
        const Outcome r = run_check(box, dir);
        const std::string test = std::string(c.file).substr(1, std::string(c.file).find('.', 1) - 1);
        EXPECT_EQ(r.status, 1) << c.problem;
        EXPECT_EQ(r.err, "") << c.problem;
        EXPECT_NE(r.out.find(test + " bad: " + c.problem + "\n"), std::string::npos)
            << "expected: " << c.problem << "\ngot:\n"
            << r.out;
        // The other four test cases stay ok.
        EXPECT_EQ(occurrences(r.out, "\n"), 6) << r.out;
        EXPECT_EQ(occurrences(r.out, " ok: "), 4) << r.out;
        EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1),
                  "second 12345 (1970-01-01 03:25:45 UTC) writes " +
                      (c.named ? std::string(c.named) : "9 of the ten files, not " + std::string(c.file)) +
                      "; to write its run again: " + again("12345") + "\n")
            << c.problem;
    }
}

void OneFault::expect_named_together(const std::vector<std::vector<Fault>>& folders)
{
    for (const std::vector<Fault>& faults : folders) {
        Sandbox box;
        std::string expected, what, unwritten;
        for (const char* f : kTen) {
            const auto fault = std::find_if(faults.begin(), faults.end(),
                                            [f](const Fault& c) { return std::string(c.file) == f; });
            if (fault == faults.end()) {
                fs::create_hard_link(base_->work() / f, box.work() / f);
                continue;
            }
            write_file(box.work() / f, edited(f, fault->line, fault->edit));
            unwritten += (unwritten.empty() ? "" : ", ") + std::string(f);
            what += std::string(fault->problem) + "\n";
        }
        for (int t = 96; t <= 100; ++t) {
            const std::string test = std::to_string(t);
            const auto fault = std::find_if(faults.begin(), faults.end(), [&test](const Fault& c) {
                return std::string(c.file).substr(1, test.size() + 1) == test + ".";
            });
            const std::string ok = kOk12345;
            const std::size_t at = ok.find(test + " ok: ");
            expected += fault != faults.end() ? test + " bad: " + fault->problem + "\n"
                                              : ok.substr(at, ok.find('\n', at) + 1 - at);
        }
        expected += "second 12345 (1970-01-01 03:25:45 UTC) writes " + std::to_string(10 - faults.size()) +
                    " of the ten files, not " + unwritten + "; to write its run again: " + again("12345") +
                    "\n";
        const Outcome r = run_check(box, box.work());
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.err, "") << what;
        EXPECT_EQ(r.out, expected) << what;
    }
}

TEST_F(OneFault, InTheHeader)
{
    expect_named({
        {".96.in", 1, [](std::string) -> std::string { return "43 -936\n"; },
         ".96.in line 1: \"43 -936\" has 2 numbers, but the header has 3: x0 y0 n"},
        {".97.in", 1, [](std::string) -> std::string { return "-519 -483 99899\n"; },
         ".97.in line 1: \"-519 -483 99899\": n = 99899 is outside 99900..100000"},
        {".98.in", 1, [](std::string) -> std::string { return "-895 -1001 99984\n"; },
         ".98.in line 1: \"-895 -1001 99984\": y0 = -1001 is outside -1000..1000"},
    });
}

TEST_F(OneFault, InANumber)
{
    expect_named({
        {".97.in", 2, [](std::string) -> std::string { return "-519 1001\n"; },
         ".97.in line 2: \"-519 1001\": y = 1001 is outside -1000..1000"},
        {".97.in", 3, [](std::string) -> std::string { return "-519 -0\n"; },
         ".97.in line 3: \"-519 -0\": -0 is not plain decimal: zero has no sign"},
        {".97.in", 4, [](std::string) -> std::string { return "-519 007\n"; },
         ".97.in line 4: \"-519 007\": 007 has a leading zero"},
        {".97.in", 5, [](std::string) -> std::string { return "-519 1-95\n"; },
         ".97.in line 5: \"-519 1-95\": 1-95 is not a number"},
        {".98.in", 2, [](std::string) -> std::string { return "-895 +280\n"; },
         ".98.in line 2: a plus sign is not a digit, minus sign, blank or line ending"},
        {".99.in", 2, [](std::string) -> std::string { return "1 -855 3\n"; },
         ".99.in line 2: \"1 -855 3\" has 3 numbers, but a point line has 2: x y"},
    });
}

TEST_F(OneFault, InTheBlanks)
{
    expect_named({
        {".98.in", 3, [](std::string) -> std::string { return "-895  280\n"; },
         ".98.in line 3: \"-895  280\" has two blanks in a row"},
        {".98.in", 4, [](std::string) -> std::string { return "-895 280 \n"; },
         ".98.in line 4: \"-895 280 \" ends with a blank"},
        {".99.in", 3, [](std::string) -> std::string { return " 1 -855\n"; },
         ".99.in line 3: \" 1 -855\" begins with a blank"},
        {".99.in", 4, [](std::string) -> std::string { return "\n"; }, ".99.in line 4: the line is empty"},
    });
}

TEST_F(OneFault, InWhereAPointLies)
{
    expect_named({
        {".100.in", 2, [](std::string) -> std::string { return "-580 635\n"; },
         ".100.in line 2: \"-580 635\" is the centre"},
        {".100.in", 3, [](std::string) -> std::string { return "-579 636\n"; },
         ".100.in line 3: \"-579 636\" lies on neither axis line through the centre (-580, 635)"},
    });
}

TEST_F(OneFault, InLineEndingsOrTheNumberOfLines)
{
    expect_named({
        {".96.in", 50000, with_cr, ".96.in line 50000: ends in CR LF, but line 1 ends in LF"},
        {".96.in", 7, [](std::string) -> std::string { return "43\r-936\n"; },
         ".96.in line 7: \"43\\r-936\" has a carriage return that does not end the line"},
        // The last line ending gone, as where the file is cut short.
        {".97.in", 99931, [](std::string l) { return l.substr(0, l.size() - 1); },
         ".97.in line 99931: \"674 -483\" has no line ending",
         "9 of the ten files and the first 99,930 lines and 8 bytes of .97.in, which is cut short there"},
        {".98.in", 99986, [](std::string) -> std::string { return "-895 1\n"; },
         ".98.in line 99986: a line after the header's n = 99984 points"},
        {".99.in", 500, [](std::string) -> std::string { return ""; },
         ".99.in line 99963: the file ends here, but the header says n = 99962"},
        {".100.in", 9, [](std::string) -> std::string { return std::string(40, '7') + "\n"; },
         ".100.in line 9: longer than any valid line (more than 32 bytes before its line ending)"},
    });
}

TEST_F(OneFault, InAnAnswerFile)
{
    expect_named({
        {".96.out", 1, [](std::string) -> std::string { return "48238"; },
         ".96.out: 48238, but the recount of its input file gives 48239"},
        {".97.out", 1, [](std::string l) { return l + "\n"; },
         ".97.out: \"38238\\n\" ends in a line ending, but an answer file has none"},
        {".98.out", 1, [](std::string l) { return "0" + l; }, ".98.out: \"047416\" has a leading zero"},
        {".99.out", 1, [](std::string l) { return "+" + l; },
         ".99.out: \"+40106\" has a plus sign, where only digits belong"},
        {".100.out", 1, [](std::string) -> std::string { return ""; }, ".100.out is empty"},
        {".100.out", 1, [](std::string l) { return " " + l; },
         ".100.out: \" 40608\" has a blank, where only digits belong"},
    });
}

// Answers that begin or end as the run's does, and no more: each is the
// file's fault, and the run does not write it.
TEST_F(OneFault, InAnAnswerThatOnlyBeginsOrEndsAsTheRunsDoes)
{
    expect_named({
        {".96.out", 1, [](std::string l) { return l.substr(0, 4); }, ".96.out: 4823, but the recount of its input file gives 48239",
         "9 of the ten files and the first 4 bytes of .96.out, which is cut short there"},
        {".96.out", 1, [](std::string l) { return l.substr(0, 1); }, ".96.out: 4, but the recount of its input file gives 48239",
         "9 of the ten files and the first 1 byte of .96.out, which is cut short there"},
        {".96.out", 1, [](std::string l) { return l.substr(1); }, ".96.out: 8239, but the recount of its input file gives 48239"},
        {".97.out", 1, [](std::string l) { return l.substr(4); }, ".97.out: 8, but the recount of its input file gives 38238"},
        {".98.out", 1, [](std::string l) { return l + "0"; }, ".98.out: 474160, but the recount of its input file gives 47416"},
        {".98.out", 1, [](std::string l) { return "1" + l; }, ".98.out: 147416, but the recount of its input file gives 47416"},
        {".99.out", 1, [](std::string l) { return l + l; }, ".99.out: 4010640106, but the recount of its input file gives 40106"},
        {".100.out", 1, [](std::string l) { return l + std::string(11, '8'); },
         ".100.out: 4060888888888888, but the recount of its input file gives 40608"},
        {".100.out", 1, [](std::string l) { return l + std::string(12, '8'); },
         ".100.out is longer than any answer (\"4060888888888888\"...)"},
        // The run's answer at the start of a file longer than any piece read at once.
        {".100.out", 1, [](std::string l) { return l + std::string(70000, '8'); },
         ".100.out is longer than any answer (\"4060888888888888\"...)"},
        {".99.out", 1, [](std::string l) { return std::string(70000, '1') + l; },
         ".99.out is longer than any answer (\"1111111111111111\"...)"},
    });
}

// Several faults in one folder, one in each of some test cases: each is
// named on its own test case's line.
TEST_F(OneFault, InSeveralTestCasesAtOnce)
{
    expect_named_together({
        // Line 1 sets the file's line ending; a DEL is shown escaped; bytes that have names; x0 out of range;
        // a header of 1 number.
        {
            {".96.in", 1, with_cr, ".96.in line 2: ends in LF, but line 1 ends in CR LF"},
            {".97.out", 1, [](std::string l) { return l + "\x7f"; },
             ".97.out: \"38238\\x7f\" has the byte 0x7f, where only digits belong"},
            {".98.in", 3, [](std::string) -> std::string { return "-895\t280\n"; },
             ".98.in line 3: a tab is not a digit, minus sign, blank or line ending"},
            {".99.in", 1, [](std::string) -> std::string { return "1001 621 99962\n"; },
             ".99.in line 1: \"1001 621 99962\": x0 = 1001 is outside -1000..1000"},
            {".100.in", 1, [](std::string) -> std::string { return "-580\n"; },
             ".100.in line 1: \"-580\" has 1 number, but the header has 3: x0 y0 n"},
        },
        // A double quote and a backslash shown escaped; a NUL byte; a two-digit leading zero; x out of range.
        {
            {".96.out", 1, [](std::string) -> std::string { return "48\"2\\39"; },
             ".96.out: \"48\\\"2\\\\39\" has '\"', where only digits belong"},
            {".98.in", 4,
             [](std::string) -> std::string {
                 return std::string(
                     "-895 2\0"
                     "80\n",
                     10);
             },
             ".98.in line 4: a NUL byte is not a digit, minus sign, blank or line ending"},
            {".99.in", 3, [](std::string) -> std::string { return "1 07\n"; },
             ".99.in line 3: \"1 07\": 07 has a leading zero"},
            {".100.in", 4, [](std::string) -> std::string { return "-1001 635\n"; },
             ".100.in line 4: \"-1001 635\": x = -1001 is outside -1000..1000"},
        },
        // The first printable byte after the blank; 16 bytes are read as an answer; 32 bytes are read as a
        // line.
        {
            {".98.in", 5, [](std::string) -> std::string { return "-895 !280\n"; },
             ".98.in line 5: '!' is not a digit, minus sign, blank or line ending"},
            {".99.out", 1, [](std::string) -> std::string { return "4010640106401064"; },
             ".99.out: 4010640106401064, but the recount of its input file gives 40106"},
            {".100.in", 10, [](std::string) -> std::string { return "1 " + std::string(30, '1') + "\n"; },
             ".100.in line 10: \"1 111111111111111111111111111111\": y = 111111111111111111111111111111 is "
             "outside -1000..1000"},
        },
        // A CR at the end of an answer; 17 bytes are not an answer; 33 bytes are not a line.
        {
            {".98.out", 1, [](std::string l) { return l + "\r"; },
             ".98.out: \"47416\\r\" ends in a line ending, but an answer file has none"},
            {".99.out", 1, [](std::string) -> std::string { return "40106401064010640"; },
             ".99.out is longer than any answer (\"4010640106401064\"...)"},
            {".100.in", 11, [](std::string) -> std::string { return "1 " + std::string(31, '1') + "\n"; },
             ".100.in line 11: longer than any valid line (more than 32 bytes before its line ending)"},
        },
    });
}

// ---- files that are no test files at all

TEST(GenCheck, BadFilesAreReportedWithoutHanging)
{
    Sandbox box;
    make_run(box, box.work(), "12345");
    const fs::path w = box.work();
    fs::remove(w / ".96.in");
    ASSERT_EQ(mkfifo((w / ".96.in").c_str(), 0644), 0);
    write_file(w / ".97.in", std::string("\x7f"
                                         "ELF\x02\x01\x01\0\0\0\n",
                                         11));
    {
        // One line of 100 MB, made without writing 100 MB: digits, then a hole.
        write_file(w / ".98.in", std::string(4096, '5'));
        fs::resize_file(w / ".98.in", 100u << 20);
    }
    fs::remove(w / ".99.out");
    fs::create_symlink("/dev/zero", w / ".99.out");
    fs::remove(w / ".100.out");
    fs::create_directory(w / ".100.out");

    const Outcome r = run_check(box, w);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(
        r.out,
        "96 bad: .96.in is a FIFO, not a regular file\n"
        "97 bad: .97.in line 1: the byte 0x7f is not a digit, minus sign, blank or line ending\n"
        "98 bad: .98.in line 1: longer than any valid line (more than 32 bytes before its line ending)\n"
        "99 bad: .99.out is a link to a character device, not a regular file\n"
        "100 bad: .100.out is a directory, not a regular file\n"
        // Found from .99.in, which gen-at dated 12345.
        "second 12345 (1970-01-01 03:25:45 UTC) writes "
        "5 of the ten files, not .96.in, .97.in, .98.in, .99.out, .100.out; to write its run again: " +
            again("12345") + "\n");

    // More of the same kind, .96.in among them again, as the search reads it too.
    Sandbox more;
    const fs::path m = more.work();
    fs::create_directory(m / ".96.in");
    write_file(m / ".97.in", "");
    fs::create_symlink("/dev/zero", m / ".98.in");
    fs::create_symlink("nowhere", m / ".99.in");
    const Outcome r2 = run_check(more, m);
    EXPECT_FALSE(r2.timed_out);
    EXPECT_EQ(r2.status, 1);
    EXPECT_EQ(r2.err, "");
    EXPECT_EQ(
        r2.out,
        "96 bad: .96.in is a directory, not a regular file\n"
        "97 bad: .97.in line 1: the file is empty\n"
        "98 bad: .98.in is a link to a character device, not a regular file\n"
        "99 bad: .99.in is a link to nothing\n"
        "100 bad: .100.in is missing\n"
        "no run found writes .96.in, .96.out, .97.in, .97.out, .98.in, .98.out, .99.in, .99.out, .100.in, "
        ".100.out\n");
}

TEST(GenCheck, AnswerFileOfOneHundredMegabytes)
{
    Sandbox box;
    make_run(box, box.work(), "12345");
    write_file(box.work() / ".96.out", "48239");
    fs::resize_file(box.work() / ".96.out", 100u << 20);
    const Outcome r = run_check(box, box.work());
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.out.substr(0, r.out.find('\n')),
        "96 bad: .96.out is longer than any answer (\"48239\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00"
        "\\x00\"...)");
    EXPECT_NE(r.out.find("writes 9 of the ten files, not .96.out;"), std::string::npos) << r.out;
}

TEST(GenCheck, MemoryLimitEndsInAVerdictOrOneLineNotACrash)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
    // Written now, far from every second of the stream: all streams are
    // searched, on a thread per core where the limit allows.
    Sandbox box;
    make_run(box, box.work(), "12345");
    for (const rlim_t megabytes : {200, 800}) {
        static rlim_t limit;  // for the child, which a plain function pointer sets up
        limit = megabytes << 20;
        const Outcome r = run_in(box, {GEN_CHECK_PATH}, [] {
            const rlimit both{limit, limit};
            setrlimit(RLIMIT_AS, &both);
        });
        if (r.status == 2) {
            EXPECT_EQ(r.err, "gen-check: cannot check .: out of memory\n") << megabytes << " MB";
        } else {
            EXPECT_EQ(r.status, 0) << megabytes << " MB: " << r.err;
            EXPECT_EQ(r.out.substr(0, kOk12345.size()), kOk12345) << megabytes << " MB";
        }
    }
}

// A first line that never ends, .96.in's, which both the verdict and the
// search for runs read: each holds no more of it than a line can be, so
// that a limit a plain check fits in still gives the verdicts.
TEST(GenCheck, FirstLineThatNeverEndsUnderAnAddressSpaceLimit)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
    constexpr rlim_t kLimit = 48u << 20;
    Sandbox box;
    make_run(box, box.work(), "12345");
    const Outcome plain = run_check(box, box.work(), address_space(kLimit));
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(plain.out.rfind(kOk12345, 0), 0u) << plain.out;
    // Digits, then a hole: 256 MiB of one line, written as 4 KiB.
    write_file(box.work() / ".96.in", std::string(4096, '5'));
    fs::resize_file(box.work() / ".96.in", 256u << 20);
    const Outcome r = run_check(box, box.work(), address_space(kLimit));
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string verdict =
        "96 bad: .96.in line 1: longer than any valid line (more than 32 bytes before its line ending)\n";
    EXPECT_EQ(r.out, ok_lines_but(96, verdict) + kSecond12345 +
                         "9 of the ten files, not .96.in; to write its run again: " + again("12345") + "\n");
}

// One file emptied, beside the run's other nine: its verdict, and the run
// named for the nine, the empty file neither written by it nor cut short.
TEST(GenCheck, EmptiedFileBesideTheRunsOtherNine)
{
    Sandbox box;
    for (std::size_t i = 0; i < 10; ++i) {
        const fs::path dir = box.root() / ("emptied" + std::to_string(i));
        make_run(box, dir, "12345");
        write_file(dir / kTen[i], "");
        const int test = 96 + static_cast<int>(i / 2);
        const std::string verdict = std::to_string(test) + " bad: " + kTen[i] +
                                    (i % 2 == 0 ? " line 1: the file is empty\n" : " is empty\n");
        const Outcome r = run_check(box, dir);
        EXPECT_EQ(r.status, 1) << kTen[i] << ": " << r.err;
        EXPECT_EQ(r.err, "") << kTen[i];
        EXPECT_EQ(r.out, ok_lines_but(test, verdict) + kSecond12345 + "9 of the ten files, not " + kTen[i] +
                             "; to write its run again: " + again("12345") + "\n")
            << kTen[i];
    }
}

// ---- a copy over a package

// The line of a copy over a package names what it replaced: the seconds
// whose runs wrote the files that stood there, or files of no run.
TEST(CopyOver, NamesWhatItReplaced)
{
    Sandbox box;
    const fs::path w = box.work();
    ASSERT_NO_FATAL_FAILURE(make_run(box, w / "a", "12345"));
    ASSERT_NO_FATAL_FAILURE(make_run(box, w / "b", "777"));
    for (const char* run : {"a", "b"})
        ASSERT_EQ(run_in(box, {GEN_CHECK_PATH, "--copy-to", std::string("pkg-") + run, run}).status, 0);
    const std::vector<std::string> ten = {"96.in", "96.ans", "97.in", "97.ans", "98.in",
                                          "98.ans", "99.in", "99.ans", "100.in", "100.ans"};
    const std::string of_a = "second 12345 (1970-01-01 03:25:45 UTC)", of_b = "second 777 (1970-01-01 00:12:57 UTC)";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // name, and the package it is taken from or "junk"
        std::string replaced;
        // A killed copy's leftovers beside them, which the copy first takes
        // back: its journal, and its backups of pkg-b's files.
        bool killed = false;
    };
    const auto all_of = [&ten](const std::string& from) {
        std::vector<std::pair<std::string, std::string>> files;
        for (const std::string& name : ten)
            files.emplace_back(name, from);
        return files;
    };
    std::vector<std::pair<std::string, std::string>> mixed = all_of("pkg-b"), junk_first = all_of("pkg-b");
    for (int i = 0; i < 4; ++i)
        mixed[i].second = "pkg-a";
    junk_first[0].second = "junk";
    const Case cases[] = {
        {"a new folder", {}, ""},
        {"a folder of other files", {{"notes.txt", "junk"}}, ""},
        {"the package of the same run", all_of("pkg-a"), ", replacing the files of " + of_a},
        {"the package of another run", all_of("pkg-b"), ", replacing the files of " + of_b},
        {"two of its files", {{"99.in", "pkg-b"}, {"99.ans", "pkg-b"}}, ", replacing the files of " + of_b},
        {"a package of two runs", mixed,
         ", replacing the files of seconds 12345 (1970-01-01 03:25:45 UTC) and 777 (1970-01-01 00:12:57 UTC)"},
        {"files of no run", all_of("junk"), ", replacing files of no run"},
        {"a run's files and one of no run", junk_first, ", replacing the files of " + of_b + " and files of no run"},
        // What DEST holds once they are taken back is not known before: not
        // the files that stand there, so nothing is said of it.
        {"a killed copy's files over a package", all_of("pkg-a"), "", true},
    };
    const std::string copied = "copied the ten files to DEST as 96.in, 96.ans, 97.in, 97.ans, 98.in, 98.ans, 99.in, "
                               "99.ans, 100.in, 100.ans";
    for (const Case& c : cases) {
        fs::remove_all(w / "DEST");
        if (!c.files.empty())
            fs::create_directory(w / "DEST");
        for (const auto& [name, from] : c.files) {
            if (from == "junk")
                write_file(w / "DEST" / name, "7\n");
            else {
                fs::copy_file(w / from / name, w / "DEST" / name);
                set_modified(w / "DEST" / name, mtime_of(w / from / name));
            }
        }
        if (c.killed) {
            for (const std::string& name : ten)
                fs::copy_file(w / "pkg-b" / name, w / "DEST" / ("." + name + ".4242.kept"));
            write_file(w / "DEST" / ".copy.4242.undo", "");
        }
        const Outcome r = run_in(box, {GEN_CHECK_PATH, "--copy-to", "DEST", "a"});
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        const std::size_t last = r.out.rfind('\n', r.out.size() - 2) + 1;
        const std::string recovered =
            c.killed ? "put back what DEST held before an interrupted copy (10 put back, 1 removed), then " : "";
        EXPECT_EQ(r.out.substr(last), recovered + copied + c.replaced + "\n") << c.what;
    }
}

// ---- the command line

TEST(GenCheck, UsageAndFolderErrors)
{
    Sandbox box;
    write_file(box.work() / "plain", "");
    fs::create_directory(box.work() / "-x");
    fs::create_directory(box.work() / "-");
    fs::create_directory_symlink(".", box.work() / "link");
    const auto usage = [](const std::string& what) {
        return "gen-check: " + what +
               " (usage: gen-check [--copy-to DEST] [--] [DIR]; gen-check --help says more)\n";
    };
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out_begins;
        std::string err;
    };
    const auto none = [](const std::string& folder) {
        return "gen-check: " + folder +
               " holds none of the ten files, neither a run's .96.in ... .100.out nor a package's 96.in ... "
               "100.ans: it may be the wrong folder\n";
    };
    const Case cases[] = {
        {{"--help"}, 0, "usage: gen-check [--copy-to DEST] [--] [DIR]\n", ""},
        {{"--bogus"}, 2, "", usage("unknown option --bogus")},
        {{"-x"}, 2, "", usage("unknown option -x")},
        {{"a", "b"}, 2, "", usage("more than one folder given")},
        {{"missing"}, 2, "", "gen-check: cannot read missing: No such file or directory\n"},
        {{"plain"}, 2, "", "gen-check: cannot read plain: Not a directory\n"},
        // After "--" a name beginning with a minus sign is a folder.
        {{"--", "-x"}, 1, "", none("-x")},
        {{"--", "--help"}, 2, "", "gen-check: cannot read --help: No such file or directory\n"},
        {{"--", "--"}, 2, "", "gen-check: cannot read --: No such file or directory\n"},
        // A bare "-" is a folder, with or without "--".
        {{"-"}, 1, "", none("-")},
        {{"--", "-"}, 1, "", none("-")},
        {{"-", "a"}, 2, "", usage("more than one folder given")},
        // A line feed in a name is shown as \n, so that the message stays one line.
        {{"new\nline"}, 2, "", "gen-check: cannot read new\\nline: No such file or directory\n"},
        {{"-\n"}, 2, "", usage("unknown option -\\n")},
        {{"--copy-to"}, 2, "", usage("--copy-to needs a folder")},
        {{"--copy-to", ""}, 2, "", usage("--copy-to needs a folder")},
        {{"--copy-to", "a", "--copy-to", "b"}, 2, "", usage("--copy-to given twice")},
        // The folder in the option's own argument, after "=".
        {{"--copy-to="}, 2, "", usage("--copy-to needs a folder")},
        {{"--copy-to=a", "--copy-to", "b"}, 2, "", usage("--copy-to given twice")},
        {{"--copy-to", "a", "--copy-to=b"}, 2, "", usage("--copy-to given twice")},
        {{"--copy-to=."}, 2, "", usage("--copy-to . is the folder checked")},
        {{"--copy-to=new/pkg", "missing"}, 2, "", "gen-check: cannot read missing: No such file or directory\n"},
        {{"--", "--copy-to=new"}, 2, "", "gen-check: cannot read --copy-to=new: No such file or directory\n"},
        {{"--copy-to-x"}, 2, "", usage("unknown option --copy-to-x")},
        // The folder checked, by any path: its files would be replaced as they are read.
        {{"--copy-to", "."}, 2, "", usage("--copy-to . is the folder checked")},
        {{"--copy-to", "link/", "--", "-x/.."}, 2, "", usage("--copy-to link/ is the folder checked")},
        // A folder that cannot be read is told before anything is made.
        {{"--copy-to", "new/pkg", "missing"},
         2,
         "",
         "gen-check: cannot read missing: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {GEN_CHECK_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Outcome r = run_in(box, argv);
        const std::string what = testing::PrintToString(c.args);
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.out.substr(0, std::string(c.out_begins).size()), c.out_begins) << what;
        if (c.status != 0) {
            EXPECT_EQ(r.out, "") << what;
        }
        EXPECT_EQ(r.err, c.err) << what;
    }
    EXPECT_FALSE(fs::exists(box.work() / "new")) << "a refused copy made its folder";
}

}  // namespace
