#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "one_line.h"
#include "shell_word.h"

namespace check {

namespace {

bool plain(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_-./+:,@%=").find(c) != std::string_view::npos;
}

bool printable(const std::string& text)
{
    for (std::size_t at = 0, length = 0; at < text.size(); at += length)
        if ((length = printable_at(text, at)) == 0)
            return false;
    return true;
}

// "$(printf 'FORMAT')", whose output is `text`: every byte that is no
// printable character as an octal escape, which every POSIX shell's printf
// reads (dash has no $'...'). Its output loses a final line feed.
std::string printed_by_printf(const std::string& text)
{
    std::string format;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const std::size_t length = printable_at(text, at);
        if (c == '\\' || c == '%') {
            format += {c, c};
        } else if (c == '\n') {
            format += "\\n";
        } else if (c == '\t') {
            format += "\\t";
        } else if (length > 0 && c != '\'' && !(at == 0 && c == '-')) {
            format.append(text, at, length);
            at += length;
            continue;
        } else {
            // A quote, a leading minus sign (read as an option), any other byte.
            const unsigned byte = static_cast<unsigned char>(c);
            format += {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
                       static_cast<char>('0' + (byte & 7))};
        }
        ++at;
    }
    return "\"$(printf '" + format + "')\"";
}

}  // namespace

std::string shell_word(const std::string& path)
{
    if (!path.empty() && std::all_of(path.begin(), path.end(), plain))
        return path;
    // A line feed kept would split the printed line, a tab would complete
    // when pasted, a stray byte would show as something else.
    if (!printable(path))
        return printed_by_printf(path);
    std::string word = "'";
    for (const char c : path)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// A fresh folder that no one else may enter, whose name goes into a
// variable of the shell: `cd "$(mktemp -d)"` would stay where it is, as
// cd "" does, where mktemp fails.
std::string into_new_folder() { return "d=$(mktemp -d) && cd \"$d\""; }

std::string moved_into_new_folder(const std::string& folder, const std::vector<std::string>& names)
{
    std::string command = "d=$(mktemp -d) && cd " + folder_word(folder) + " && mv";
    for (const std::string& name : names)
        command += " " + shell_word(name);
    return command + " \"$d\" && cd \"$d\"";
}

}  // namespace check
