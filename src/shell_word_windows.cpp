#include <string>
#include <vector>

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

namespace {

// cmd has no mktemp: a folder of the user's own, made where it is missing
// and used again, as gen-at replaces a run's files in it.
const char kRunFolder[] = "\"%TEMP%\\gen-check\"";

}  // namespace

std::string into_new_folder()
{
    return std::string("mkdir ") + kRunFolder + " 2>nul & cd /d " + kRunFolder;
}

std::string moved_into_new_folder(const std::string& folder, const std::vector<std::string>& names)
{
    std::string command = std::string("mkdir ") + kRunFolder + " 2>nul & cd /d " + folder_word(folder);
    for (const std::string& name : names)
        command += " && move /y " + shell_word(name) + " " + kRunFolder + " >nul";
    return command + " && cd /d " + kRunFolder;
}

}  // namespace check
