#pragma once

// Seconds of the clock: which second of a stream to name, and its date.

#include <cstdint>
#include <string>

namespace check {

// Of the seconds t with t mod 2^31 == stream, the one nearest to `near`.
long long nearest_second(std::uint32_t stream, long long near);

// "YYYY-MM-DD hh:mm:ss" in UTC, for any second, negative or past 2^32.
std::string utc(long long second);

}  // namespace check
