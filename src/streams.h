#pragma once

// The search of all the generator's streams for the ones that draw a given
// header.

#include <cstdint>
#include <vector>

#include "generator.h"

namespace check {

// The first line of an input file, as drawn.
using gen::Header;

// A draw sees bits 16..30 of the state only, and the state's bits never
// carry downward, so seeds s and s + 2^31 give the same draws: a stream is
// a seed modulo 2^31.
constexpr std::uint32_t kStreams = 1u << 31;
constexpr std::uint32_t kStreamMask = kStreams - 1;

// The streams whose first five draws give `header`, of those whose first
// state has bits 16..30 in [first, end) (at most 2^15). Ascending.
std::vector<std::uint32_t> streams_for_header(Header header, std::uint32_t first, std::uint32_t end);

// All 2^31 streams searched, split across `threads` threads. Ascending.
std::vector<std::uint32_t> search_all(Header header, unsigned threads);

// The streams of the seconds `first` to `last`, each cut to 32 bits, whose
// first five draws give `header`, in the order of the seconds.
std::vector<std::uint32_t> streams_of_seconds(Header header, long long first, long long last);

// Whether stream `s`'s first five draws give `header`.
bool header_fits(std::uint32_t s, Header header);

}  // namespace check
