#pragma once

// Every line the copy ends with, and the line naming what a killed copy
// left, put together from what its steps report.

#include <string>
#include <vector>

#include "copy_names.h"
#include "journal.h"
#include "recovery.h"

namespace check {

// What the copy leaves `shown` holding, as its line ends: "nothing copied"
// and what the folder holds, or what was not taken back.
std::string undone_line(const std::string& shown, const Undone& undone, Recovered recovered);

// A copy ended by `why` before it was done.
std::string ended_line(const std::string& shown, const std::string& why, const Undone& undone,
                       Recovered recovered);

// A copy ended by a file found not valid as it was copied.
std::string changed_line(const std::string& shown, const std::string& problem, const Undone& undone,
                         Recovered recovered);

// "stopped by SIGINT", ...
std::string stopped_by(const std::string& signal);

// What a recovery did in `shown`: the line of gen-check --recover, and the
// start of the line of a copy that recovered first.
std::string recovered_line(const std::string& shown, const Recovery& done);

// A copy done, with what its recovery did first and what finish() left.
std::string copied_line(const std::string& shown, const Recovery& recovered, const Finished& finished);

// The line (with its line feed) that names what a killed copy left, with
// `recover`, the command that recovers the folder, where given; or nothing
// where it left nothing.
std::string leftovers_line(const Leftovers& leftovers, const std::string& recover);

}  // namespace check
