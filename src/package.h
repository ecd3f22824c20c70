#pragma once

// Copying a checked folder's ten files into a problem package's data folder,
// as the package holds them.

#include <filesystem>
#include <string>

#include "folder.h"

namespace check {

// How a copy ended: `status` 0 with the line for standard output; 1, the
// files having changed since they were checked, with the line for standard
// output; or 2, or 128 + a signal's number, with the line for standard
// error (without "gen-check: ").
struct CopyOutcome {
    int status = 0;
    std::string line;
};

// Copies the ten files of `dir`, named as `from` says, into `dest` under the
// package's names: input files with LF line endings, each answer its digits
// and one line feed, each with its source's modification time. Makes `dest`
// and its parents as needed and holds `dest`'s lock while it writes.
// All or nothing: every file is written under a temporary name, each file it
// replaces backed up, and only once all ten are in place is the copy done.
// A failure, or SIGINT, SIGTERM, SIGHUP or SIGQUIT, before then puts back
// what `dest` held (status 2, or 128 + the signal's number, with the line for
// standard error). What a copy killed outright left is taken back first.
// Each file is checked again as it is copied, so that what is copied is what
// is valid. The lines name `dest` as the user gave it; the line of a copy
// done says it replaced `replaced`, where given.
CopyOutcome copy_to_package(const std::filesystem::path& dir, const Layout& from, const std::string& dest,
                            const std::string& replaced = "");

// Takes back what copies killed outright left in `dest`, as the next copy
// would before it writes, holding `dest`'s lock: status 0 with the line for
// standard output saying what it did, or 2 with the line for standard error
// (without "gen-check: ").
CopyOutcome recover_package(const std::string& dest);

}  // namespace check
