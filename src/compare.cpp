/*
 * Compares drawn lines with the file where put() cannot do so inline, such as the first line, very
 * short or long ones, and those that cross a piece's end.
 */
#include "compare.h"

#include <algorithm>
#include <cstring>

namespace check {

bool FileMatch::match(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (piece_.empty()) {
            piece_ = more_();
            if (piece_.empty())
                return false;
        }
        const std::size_t n = std::min(bytes.size(), piece_.size());
        if (std::memcmp(bytes.data(), piece_.data(), n) != 0)
            return false;
        bytes.remove_prefix(n);
        piece_.remove_prefix(n);
    }
    return true;
}

bool FileMatch::put_slowly(std::string_view line)
{
    if (failed_)
        return !stop_;
    if (line.empty() || line.back() != '\n') {
        failed_ = true;
        return !stop_;
    }
    bool ok = true;
    if (first_line_) {
        // The file's first line ending says which the file has.
        first_line_ = false;
        ok = match(line.substr(0, line.size() - 1));
        // A CR that does not match is a single byte, so nothing is consumed and the LF is then
        // tried at the same place.
        crlf_ = ok && crlf_allowed_ && match("\r");
        ok = ok && match("\n");
    } else if (crlf_) {
        ok = match(line.substr(0, line.size() - 1)) && match("\r\n");
    } else {
        ok = match(line);
    }
    failed_ = !ok;
    return ok || !stop_;
}

bool FileMatch::whole()
{
    // If no line was drawn, first_line_ still stands and even an empty file is refused.
    if (failed_ || first_line_ || !piece_.empty())
        return false;
    piece_ = more_();
    return piece_.empty();
}

}  // namespace check
