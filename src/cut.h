#pragma once

// A file cut short, as a run stopped by a full disk or a file-size limit
// leaves it: its bytes are the beginning of a run's file, and no more.

#include <cstdint>
#include <filesystem>

namespace check {

// How much of a run's file a file holds.
struct CutShort {
    bool cut = false;     // its bytes a beginning of the run's, but not all of them, and not none
    long long lines = 0;  // whole lines, each with its line ending
    long long bytes = 0;  // of the line after them
};

// Whether the input file at `path` holds the beginning of the one the run
// whose drawing of the test case begins at `start` writes: in LF, or, where
// `crlf_allowed`, in CR LF as its first line ending says.
CutShort input_cut_short(const std::filesystem::path& path, std::uint32_t start, bool crlf_allowed);

// The same for an answer file (digits alone), the test case drawn from `start`.
CutShort answer_cut_short(const std::filesystem::path& path, std::uint32_t start);

}  // namespace check
