#pragma once

// Recovering what a copy killed outright left in a package's folder, with
// the folder's lock held so that nothing else writes there: where its
// journal stands, the backups go back to their names and the names that
// were free are freed, so that the folder holds what it held before that
// copy; the copy's other files go.

#include <cstddef>
#include <filesystem>

#include "fault.h"

namespace check {

enum class Recovered {
    nothing,  // no copy's leftovers found
    partly,   // found, and not all taken away
    wholly,
};

// What a recovery did.
struct Recovery {
    Recovered state = Recovered::nothing;
    bool undone = false;       // a journal stood: a copy that was not done is undone
    std::size_t put_back = 0;  // backups back at their names
    std::size_t removed = 0;   // the copies' own files, and new files at names that were free
};

Fault recover(const std::filesystem::path& dest, Recovery& done);

}  // namespace check
