#pragma once

// Which second's run wrote a folder's files, found while the files are read
// for their verdict. The runs are reproduced with gen's own library, which
// has no say in whether the files are valid.

#include <filesystem>
#include <string>
#include <vector>

#include "folder.h"

#include "validate.h"

namespace check {

// A run found, and the files of the folder given to it.
struct Run {
    long long second = 0;            // of its stream, the one nearest to the files
    std::vector<std::string> files;  // in the order of the ten
};

// A file that no run writes whole, but whose bytes begin the file a run
// writes: cut short, as a run stopped by a full disk leaves it.
struct Cut {
    std::string file;
    std::size_t index = 0;  // of the ten
    long long second = 0;   // of the run, named as for a run found
    long long lines = 0;    // whole lines it holds
    long long bytes = 0;    // of the line after them (of an answer file, all of it)
};

// What the search found for a folder: the runs, in the order of the first
// file each writes, and the files that none writes; of those, the ones cut
// short from a run's (only in a run's folder, where a run writes them).
struct Provenance {
    std::vector<Run> runs;
    std::vector<std::string> unwritten;
    std::vector<Cut> cut;
};

// The verdict on a folder's test cases and the runs that wrote its files.
struct Findings {
    CaseVerdict cases[5];  // 96 to 100
    Provenance provenance;
};

// Checks a folder's five test cases and finds the runs that wrote its files.
// The runs that write .96.in's first lines are found first; then each test
// case's files are read once, all beside each other, for the verdict and
// for the comparison with the drawing of each of those runs. For each input
// file that no run found so far writes, the runs whose drawing of its test
// case begins with its header and first lines are found and drawn against
// the files. Every file goes to a run that writes it byte for byte; the
// second of a run is the one of its stream nearest to the modification time
// of the first input file it writes. Throws Unreadable where the
// surroundings keep a file from being read. The files are named, and
// answer files end, as `layout` says.
Findings examine_folder(const std::filesystem::path& dir, const Layout& layout = kRunLayout);

}  // namespace check
