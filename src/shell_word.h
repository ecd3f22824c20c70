#pragma once

// How the commands gen-check prints name a file: as one word of the shell a
// setter pastes them into (a POSIX shell; on Windows cmd), in printable
// characters only, so that the word is shown as it is and reads back as the
// very name.

#include <string>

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

}  // namespace check
