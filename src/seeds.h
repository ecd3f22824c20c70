#pragma once

// The seeds whose run writes given first lines at a given test case: found
// near a time or among all streams, then followed back over the test cases
// before it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "streams.h"

namespace check {

// An input file's header and first point lines, each ending in "\n" (a
// CR LF turned to LF), and its modification time.
struct Opening {
    std::vector<std::string> lines;
    Header header{};
    long long modified = 0;
};

// The most states followed back at each test case: seldom more than a few
// are there; past this many, the rest are not followed.
constexpr std::size_t kMostCandidates = 64;

// The states a test case can begin in, modulo 2^31, for the next to begin
// in `next`.
std::vector<std::uint32_t> earlier_starts(std::uint32_t next);

// The streams whose run writes `opening` as the first lines of test case
// `test` (0 for 96), but those `known` at that test case; and, where
// `traces` is given, for each the states its run begins test cases 0 to
// `test` in, modulo 2^31 (the rest 0).
std::vector<std::uint32_t> seeds_for(const Opening& opening, std::size_t test,
                                     const std::vector<std::uint32_t>& known,
                                     std::vector<std::array<std::uint32_t, 5>>* traces = nullptr);

}  // namespace check
