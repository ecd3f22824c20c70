#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "folder.h"

namespace check {

// Checks the ten files in `dir`, named as `layout` says: one line per test
// case, 96 to 100, then the summary naming the second of each run found,
// with `gen_at` as the command that writes a second's files. Returns the exit status: 0 when every file
// is present and valid and every answer right, else 1. The second found has
// no say in the status. Where `copy_back` is given (a package's folder), a
// run is written again in a folder of its own and then copied with
// `copy_back`, never into `dir`.
// `recover`, where given, is the command that recovers `dir` from a killed
// copy, for the line naming what that left.
int check_folder(const std::filesystem::path& dir, std::ostream& out, const std::string& gen_at,
                 const Layout& layout = kRunLayout, const std::string& copy_back = "",
                 const std::string& recover = "");

// Why `dir`, shown as `shown`, holds no one set of ten files to check: none of
// the twenty names of either layout, or names of both, with the command that
// moves the run's files out of `whole` (`dir` by its full path) and checks
// them with `gen_check`; empty where it holds names of one layout alone.
std::string unfit(const std::filesystem::path& dir, const std::string& shown, const std::string& whole,
                  const std::string& gen_check);

// What a copy into `dest` replaces, as replaced() words it: the runs that
// wrote the package's files that stand there; empty where none stands, where
// an interrupted copy's leftovers make what it holds unclear until the copy
// takes them back, or where they cannot be read.
std::string replaced_in(const std::filesystem::path& dest);

// Prints the line naming the files a killed copy left in `dir`, if any: for a
// folder that unfit() refused, whose files are not checked.
void report_leftovers(const std::filesystem::path& dir, std::ostream& out, const std::string& recover = "");

}  // namespace check
