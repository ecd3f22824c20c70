#pragma once

// Which second's run wrote a folder's files. This reproduces runs with gen's
// own library, so it has no say in whether the files are valid.

#include <filesystem>
#include <string>
#include <vector>

#include "folder.h"

namespace check {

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
// writes. The files are named, and answer files end, as `layout` says.
Provenance find_provenance(const std::filesystem::path& dir, const Layout& layout = kRunLayout);

}  // namespace check
