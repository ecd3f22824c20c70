#pragma once

// A test case's input file as gen's library draws it, held against a file's
// bytes line by line as they are drawn, with no copy of the whole.

#include <functional>
#include <string_view>

#include "generator.h"

namespace check {

// Holds drawn lines against the file's bytes, pulled a piece at a time from
// `more` (empty at the end): each line feed as a line feed, or, where the
// file's first line ends in CR LF, every line feed as CR LF. It takes every
// line, so that the drawing goes on to the answer, but pulls and compares
// no more once a line differs.
class FileMatch : public gen::LineSink {
public:
    // CR LF is taken only where `crlf_allowed`.
    FileMatch(std::function<std::string_view()> more, bool crlf_allowed = true)
        : more_(std::move(more)), crlf_allowed_(crlf_allowed)
    {
    }

    bool put(std::string_view line) override;

    // After the drawing: whether every line drawn was in the file and the
    // file ends where they do.
    bool whole();

private:
    // Matches `bytes` at the current place in the file.
    bool match(std::string_view bytes);

    std::function<std::string_view()> more_;
    std::string_view piece_;
    bool first_line_ = true;
    bool crlf_allowed_;
    bool crlf_ = false;
    bool failed_ = false;
};

}  // namespace check
