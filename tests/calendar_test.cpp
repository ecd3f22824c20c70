// The calendar: the second of a stream nearest a time, at the ends of what a
// long long holds, and the dates printed, by the century rules as well.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "calendar.h"
#include "direction_counter.h"
#include "generator.h"
#include "rng.h"
#include "runs.h"
#include "sandbox.h"

using sandbox::Outcome;
using sandbox::Sandbox;
using sandbox::write_file;
using namespace runs;

namespace {

// ---- the second of a stream nearest a time

TEST(Calendar, NearestOfTheStreamAndItsDate)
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

TEST(Calendar, NearestOfTheStreamForEveryLongLong)
{
    constexpr long long kMin = std::numeric_limits<long long>::min();
    constexpr long long kMax = std::numeric_limits<long long>::max();
    constexpr long long kLap = 1LL << 31;
    const long long nears[] = {
        kMin, kMin + 1, kMin + kLap / 2, -9223372037LL,  -2785708037LL, -kLap,           -kLap / 2, -1,
        0,    kLap / 2, kLap - 1,        253402300799LL, kMax - kLap,   kMax - kLap / 2, kMax - 1,  kMax};
    for (const std::uint32_t stream : {0u, 1u, 12345u, 0x40000000u, 0x7FFFFFFFu})
        for (const long long near : nears) {
            const long long got = check::nearest_second(stream, near);
            const long long want = nearest_of_stream(stream, near);
            EXPECT_EQ(static_cast<long long>((Wide(got) % kLap + kLap) % kLap), stream)
                << "stream " << stream << ", near " << near << ": " << got;
            // A tie goes to the later.
            EXPECT_EQ(got, want) << "stream " << stream << ", near " << near;
        }
}

// ---- the dates printed

TEST(Calendar, CenturyRulesInTheDates)
{
    // As `date -u -d @S` gives them: a century year is a leap year only when
    // 400 divides it, before year 0 as well.
    const std::pair<long long, const char*> dates[] = {
        {-2203891201, "1900-02-28 23:59:59"},  {-2203891200, "1900-03-01 00:00:00"},
        {-2077747200, "1904-02-29 00:00:00"},  {951782399, "2000-02-28 23:59:59"},
        {951868799, "2000-02-29 23:59:59"},    {951868800, "2000-03-01 00:00:00"},
        {978307199, "2000-12-31 23:59:59"},    {978307200, "2001-01-01 00:00:00"},
        {1078012800, "2004-02-29 00:00:00"},   {4107542399, "2100-02-28 23:59:59"},
        {4107542400, "2100-03-01 00:00:00"},   {13574606400, "2400-02-29 12:00:00"},
        {-5359564801, "1800-02-28 23:59:59"},  {-8515238400, "1700-03-01 00:00:00"},
        {-11670998400, "1600-02-29 00:00:00"}, {-62135596800, "0001-01-01 00:00:00"},
        {-62135596801, "0000-12-31 23:59:59"}, {-62162035200, "0000-03-01 00:00:00"},
        {-62162121600, "0000-02-29 00:00:00"}, {-62162121601, "0000-02-28 23:59:59"},
        {-62167219201, "-001-12-31 23:59:59"}, {-62198755200, "-001-01-01 00:00:00"},
        {-65317795200, "-100-03-01 00:00:00"}, {-65317795201, "-100-02-28 23:59:59"},
        {-74784902401, "-400-02-28 23:59:59"},
    };
    for (const auto& [second, text] : dates)
        EXPECT_EQ(check::utc(second), text) << second;
}

// The date gen-check prints for a run, from the second nearest to its file's time.
TEST(Calendar, DatesPrintedAroundLeapDays)
{
    const std::pair<long long, const char*> dates[] = {
        {951868799, "2000-02-29 23:59:59"},
        {4107542399, "2100-02-28 23:59:59"},
        {4107542400, "2100-03-01 00:00:00"},
    };
    for (const auto& [second, text] : dates) {
        Sandbox box;
        gen::Rng rng(static_cast<std::uint32_t>(second));
        gen::DirectionCounter counter;
        gen::StringSink sink;
        const int best = gen::write_input(sink, rng, counter);
        write_file(box.work() / ".96.in", sink.text);
        write_file(box.work() / ".96.out", std::to_string(best));
        if (!runs::set_mtime(box.work() / ".96.in", second))
            GTEST_SKIP() << "the file system here holds no time " << second;
        const Outcome r = runs::run_check(box, box.work());
        EXPECT_NE(r.out.find("\nsecond " + std::to_string(second) + " (" + text +
                             " UTC) writes 2 of the ten files"),
                  std::string::npos)
            << second << ":\n"
            << r.out;
    }
}

}  // namespace
