#pragma once

// Recovering what a copy killed outright left in a package's folder, with
// the folder's lock held so that nothing else writes there: where its
// journal stands, the backups go back to their names and the names that
// were free are freed, so that the folder holds what it held before that
// copy; the copy's other files go.

#include <filesystem>

#include "fault.h"

namespace check {

enum class Recovered {
    nothing,  // no copy's leftovers found
    partly,   // found, and not all taken away
    wholly,
};

Fault recover(const std::filesystem::path& dest, Recovered& recovered);

}  // namespace check
