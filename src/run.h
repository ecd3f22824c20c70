#pragma once

#include <cstdint>
#include <optional>

namespace gen {

// Writes test cases 96 to 100 into the working directory, as .96.in, .96.out
// and so on, all through the standard output stream, which it reopens onto
// each file in turn and closes at the end, holding the folder's lock
// throughout. Returns the exit status: 0, or 1 after one line on standard
// error that names the file that failed or says that another holds the
// folder, which it then leaves untouched. Its lines begin with `program`.
// Where `dated`, each file is given that modification time as it is
// finished, the time a run started then leaves; where the file system
// cannot hold it, the file keeps the time it was written at.
int run(std::uint32_t seed, const char* program = "gen", std::optional<long long> dated = std::nullopt);

}  // namespace gen
