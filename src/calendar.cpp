#include "calendar.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "streams.h"

namespace check {

namespace {

long long floor_div(long long a, long long b)
{
    const long long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

long long nearest_second(std::uint32_t stream, long long near)
{
    const long long s = stream & kStreamMask;
    constexpr long long kLap = kStreams;
    // near = k·lap + r with 0 <= r < lap, worked out without overflow for any near.
    const long long k = floor_div(near, kLap);
    const long long d = near - k * kLap - s;  // near - (s + k·lap), in (-lap, lap)
    long long laps = d >= kLap / 2 ? k + 1 : d < -kLap / 2 ? k - 1 : k;
    // At the ends of the range the nearer second may not be one a long long holds.
    const long long lowest = std::numeric_limits<long long>::min() / kLap;
    const long long highest = (std::numeric_limits<long long>::max() - s) / kLap;
    laps = std::max(lowest, std::min(laps, highest));
    return s + laps * kLap;
}

std::string utc(long long second)
{
    // Not days · 86400, which overflows in the first day a long long holds.
    long long days = second / 86400;
    long long in_day = second % 86400;
    if (in_day < 0) {
        in_day += 86400;
        --days;
    }
    // Civil date from a day count: years of 400 from 0000-03-01.
    const long long z = days + 719468;
    const long long era = floor_div(z, 146097);
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char text[128];  // room for any long long year
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", year, month, day,
                  in_day / 3600, in_day / 60 % 60, in_day % 60);
    return text;
}

}  // namespace check
