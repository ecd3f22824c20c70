#pragma once

// One test case's two files, each read once for both its verdict and the
// comparison with the runs that may have written it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "validate.h"

namespace check {

// Whether a run writes a test case's files byte for byte.
struct CaseWrites {
    bool input = false;
    bool answer = false;
};

struct CaseReading {
    CaseVerdict verdict;
    std::vector<CaseWrites> writes;   // one for each stream given
    std::vector<std::uint32_t> next;  // for each, the state its run's next test case begins at
    long long modified = 0;           // of the input file, where it was opened
    bool opened = false;
    // The answer file as read here, if it was: whether it opened, and its
    // first bytes, more than any answer has.
    bool answer_read = false;
    bool answer_opened = false;
    std::string answer_bytes;
};

// Checks test case `test`'s files in `dir` (0 for 96), named as `layout` says, and, for the run
// of each of `streams`, whether it writes them. Throws Unreadable where the
// surroundings keep a file from being read.
CaseReading read_case(const std::filesystem::path& dir, std::size_t test,
                      const std::vector<std::uint32_t>& streams, const Layout& layout = kRunLayout);

// The same, given for each run the state from which it draws test case
// `test`.
CaseReading read_case_from(const std::filesystem::path& dir, std::size_t test,
                           const std::vector<std::uint32_t>& starts, const Layout& layout = kRunLayout);

// The answer of the test case drawn from `start`, as write_input counts it,
// with no line made.
int answer_of(std::uint32_t start);

// The states from which the run of `stream` draws each of its test cases.
std::array<std::uint32_t, 5> starts_of(std::uint32_t stream);

// Whether the run whose drawing of test case `test` begins at `start`
// writes its files, and the input file's modification time. The answer file
// is read first, or taken from `read` where that read it for the verdict;
// where it holds no run's answer, the drawing stops at the input file's
// first difference, and is not made at all where there is no input file.
// Where `next` is given, it is set to the state the next test case begins at.
CaseWrites writes_case(const std::filesystem::path& dir, std::size_t test, std::uint32_t start,
                       long long& modified, const Layout& layout = kRunLayout,
                       const CaseReading* read = nullptr, std::uint32_t* next = nullptr);

}  // namespace check
