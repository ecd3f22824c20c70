#pragma once

#include <cstdint>

namespace gen {

// Draws test case `test` (96..100) of the run of `seed`, the test cases
// before it drawn to their end but not written, and writes its input file to
// standard output as a problem package holds it (LF line endings); then,
// where `answer` is given, its answer and a line feed into that file,
// created or truncated. No other file is written and no lock taken, so that
// any number of calls run at once in one folder. Returns the exit status: 0,
// or 1 after one line on standard error, begun with `program`, that names
// what failed; where standard output fails, `answer` is not touched, and
// where `answer` cannot be written it may be left empty.
int write_case(std::uint32_t seed, int test, const char* answer, const char* program);

}  // namespace gen
