#pragma once

// What one of the ten files becomes in the package: read again as the check
// reads it, checked again, so that what is copied is what is valid, and
// turned into the package's form (LF line endings, each answer its digits
// and one line feed).

#include <filesystem>
#include <string>

#include "fault.h"
#include "folder.h"

namespace check {

struct CheckedFile {
    std::string bytes;       // as the package holds them
    long long modified = 0;  // the source's modification time
    std::string changed;     // why the file is no longer valid, if it is not
};

// The `i`-th of the ten files of `dir`, named as `from` says; `recount` is
// the answer the input file before an answer gives, and is set by an input
// file. A fault where the file cannot be read at all (no verdict on it).
Fault read_checked(const std::filesystem::path& dir, const Layout& from, int i, int& recount,
                   CheckedFile& file);

// The whole of a file, read as the check reads it, into `text`; empty, or
// the file's fault. Throws Unreadable as PieceReader does.
std::string read_whole(const std::filesystem::path& path, const std::string& name, std::string& text,
                       long long& modified);

}  // namespace check
