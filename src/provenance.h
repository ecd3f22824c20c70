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

// A run found, and the files of the folder given to it.
struct Run {
    long long second = 0;            // of its stream, the one nearest to the files
    std::vector<std::string> files;  // in the order of the ten
};

// What the search found for a folder: the runs, in the order of the first
// file each writes, and the files that none writes.
struct Provenance {
    std::vector<Run> runs;
    std::vector<std::string> unwritten;
};

// Finds the runs that wrote a folder's files: for each input file that no
// run found so far writes, the runs whose drawing of its test case begins
// with its header and first lines; then draws each run and gives every file
// to a run that writes it byte for byte. The second of a run is the one of
// its stream nearest to the modification time of the first input file it
// writes.
Provenance find_provenance(const std::filesystem::path& dir);

// The summary lines, without a final line ending: which second writes which
// files, and `gen_at` with the second as the command that writes them again.
std::string summary(const Provenance& found, const std::string& gen_at);

}  // namespace check
