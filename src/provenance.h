#pragma once

// Which second's run wrote a folder's files. This reproduces runs with gen's
// own library, so it has no say in whether the files are valid.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace check {

// The first line of an input file, as drawn.
struct Header {
    int x0, y0, n;
};

// A draw sees bits 16..30 of the state only, and the state's bits never
// carry downward, so seeds s and s + 2^31 give the same draws: a stream is
// a seed modulo 2^31.
constexpr std::uint32_t kStreams = 1u << 31;

// The streams whose first five draws give `header`, of those whose first
// state has bits 16..30 in [first, end) (at most 2^15). Ascending.
std::vector<std::uint32_t> streams_for_header(Header header, std::uint32_t first, std::uint32_t end);

// All 2^31 streams searched, split across `threads` threads. Ascending.
std::vector<std::uint32_t> search_all(Header header, unsigned threads);

// Whether stream `s`'s first five draws give `header`.
bool header_fits(std::uint32_t s, Header header);

// Of the seconds t with t mod 2^31 == stream, the one nearest to `near`.
long long nearest_second(std::uint32_t stream, long long near);

// "YYYY-MM-DD hh:mm:ss" in UTC, for any second, negative or past 2^32.
std::string utc(long long second);

// A file's modification time in whole seconds since 1970.
long long modified_second(const std::filesystem::path& path);

// What the search found for a folder.
struct Provenance {
    bool found = false;
    long long second = 0;
    std::vector<std::string> differing;  // the files that differ from that second's run, in order
};

// Finds the second whose run writes `.96.in`'s header and first lines:
// first among the seconds within two days of its modification time, then
// among all streams; then compares all ten files with that run.
Provenance find_provenance(const std::filesystem::path& dir);

// The summary line, without a line ending.
std::string summary(const Provenance& found);

}  // namespace check
