#include <string>

#include "shell_word.h"

namespace check {

// For cmd: a name with none of its special characters as it is, else in
// double quotes, which no Windows name holds.
std::string shell_word(const std::string& path)
{
    if (path.find_first_of(" &()[]{}^=;!'+,`~%") == std::string::npos)
        return path;
    return '"' + path + '"';
}

}  // namespace check
