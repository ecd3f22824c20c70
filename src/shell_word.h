#pragma once

// The shell a setter pastes gen-check's commands into (a POSIX shell; on
// Windows cmd): a name as one word of it, in printable characters only, so
// that the word is shown as it is and reads back as the very name; and its
// commands for a folder of a run's own.

#include <string>
#include <vector>

namespace check {

// `path` as one shell word. A name that ends in a line feed cannot be given
// so on a POSIX shell, which strips it: name a folder by folder_word().
std::string shell_word(const std::string& path);

// `folder` as one shell word, with a slash after a name that ends in a line
// feed, which still names the folder.
inline std::string folder_word(const std::string& folder)
{
    return shell_word(!folder.empty() && folder.back() == '\n' ? folder + '/' : folder);
}

// A command that makes a folder of its own, for a run, and goes into it; a
// command that follows it with && runs there. (On Windows, whose cmd makes
// no fresh folder, one of the user's own, made where missing.)
std::string into_new_folder();

// A command that moves the files `names` of `folder` into a folder of their
// own, made as into_new_folder() makes it, and goes into that folder.
std::string moved_into_new_folder(const std::string& folder, const std::vector<std::string>& names);

}  // namespace check
