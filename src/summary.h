#pragma once

#include <string>
#include <vector>

#include "provenance.h"

namespace check {

// The names one after another, separated by ", ".
std::string listed(const std::vector<std::string>& names);

// The summary lines, without a final line ending: which second writes which
// files, and `gen_at` with the second as the command that writes them again;
// where `copy_back` is given, followed by it, in a folder of its own.
std::string summary(const Provenance& found, const std::string& gen_at, const std::string& copy_back = "");

// What a copy replaced, of a package's `files` (those that stood): "the
// files of second S (DATE UTC)", "of seconds S (...) and T (...)", with "and
// files of no run", or "files of no run"; empty where `files` is.
std::string replaced(const Provenance& found, const std::vector<std::string>& files);

}  // namespace check
