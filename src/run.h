#pragma once

#include <cstdint>

namespace gen {

// Writes test cases 96 to 100 into the working directory, as .96.in, .96.out
// and so on, all through the standard output stream, which it reopens onto
// each file in turn and closes at the end, holding the folder's lock
// throughout. Returns the exit status: 0, or 1 after one line on standard
// error that names the file that failed or says that another holds the
// folder, which it then leaves untouched.
int run(std::uint32_t seed);

}  // namespace gen
