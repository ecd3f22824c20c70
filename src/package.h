#pragma once

// Copying a checked folder's ten files into a problem package's data folder,
// as the package holds them.

#include <filesystem>
#include <string>

#include "folder.h"

namespace check {

// How a copy ended: `status` 0 with the line for standard output; 1, the
// files having changed since they were checked, with the line for standard
// output; or 2 with the line for standard error (without "gen-check: ").
struct CopyOutcome {
    int status = 0;
    std::string line;
};

// Copies the ten files of `dir`, named as `from` says, into `dest` under the
// package's names: input files with LF line endings, each answer its digits
// and one line feed, each with its source's modification time. Makes `dest`
// and its parents as needed and holds `dest`'s lock while it writes. Every
// file is written under a temporary name and renamed only once all ten are
// written, so that `dest` never holds a partial file; on a failure it
// removes what it made and says what `dest` holds. Each file is checked
// again as it is copied, so that what is copied is what is valid. `shown` is
// `dest` as the user gave it.
CopyOutcome copy_to_package(const std::filesystem::path& dir, const Layout& from,
                            const std::filesystem::path& dest, const std::string& shown);

}  // namespace check
