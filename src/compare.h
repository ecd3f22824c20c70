#pragma once

// A test case's input file as gen's library draws it, held against a file's
// bytes line by line as they are drawn, with no copy of the whole.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <type_traits>

#include "generator.h"

namespace check {

namespace detail {

template <std::size_t N>
std::conditional_t<N == 8, std::uint64_t, std::uint32_t> word(const char* at)
{
    std::conditional_t<N == 8, std::uint64_t, std::uint32_t> w;
    std::memcpy(&w, at, N);
    return w;
}

}  // namespace detail

// Holds drawn lines against the file's bytes, pulled a piece at a time from
// `more` (empty at the end): each line feed as a line feed, or, where the
// file's first line ends in CR LF, every line feed as CR LF. It takes every
// line, so that the drawing goes on to the answer, but pulls and compares
// no more once a line differs.
//
// Where `stop_at_difference`, it refuses the first line that differs
// instead, so that the drawing stops there: for where the answer drawn is
// not needed.
class FileMatch final : public gen::LineSink {
public:
    // CR LF is taken only where `crlf_allowed`.
    FileMatch(std::function<std::string_view()> more, bool crlf_allowed = true,
              bool stop_at_difference = false)
        : more_(std::move(more)), crlf_allowed_(crlf_allowed), stop_(stop_at_difference)
    {
    }

    // Inline for the common line, 5 to 16 bytes wholly in the piece at hand:
    // its text compared in four words of four bytes, at places that overlap
    // as its length has them, so that no branch guesses at how long a line is.
    bool put(std::string_view line) override
    {
        const std::size_t n = line.size();
        const std::size_t ending = crlf_ ? 1 : 0;  // the CR before the LF
        if (!failed_ && !first_line_ && n >= 5 && n <= 16 && n + ending <= piece_.size() &&
            line[n - 1] == '\n') {
            const char* const a = line.data();
            const char* const b = piece_.data();
            const std::size_t m = n - 1;  // the text before the line feed
            const std::size_t last = m - 4;
            const std::size_t second = last - (last > 4) * (last - 4), third = last - (last > 8) * (last - 8);
            using detail::word;
            const std::uint32_t differ =
                (word<4>(a) ^ word<4>(b)) | (word<4>(a + second) ^ word<4>(b + second)) |
                (word<4>(a + third) ^ word<4>(b + third)) | (word<4>(a + last) ^ word<4>(b + last)) |
                static_cast<std::uint32_t>(b[m + ending] ^ '\n') |
                static_cast<std::uint32_t>(ending & (b[m] ^ '\r'));
            if (differ == 0) {
                piece_.remove_prefix(n + ending);
                return true;
            }
            failed_ = true;
            return !stop_;
        }
        return put_slowly(line);
    }

    // A batch of whole lines, taken at once where the piece at hand holds
    // them all, in LF; where it does not, or they differ, none is taken, for
    // them to come one by one.
    bool put_lines(std::string_view lines)
    {
        if (failed_ || first_line_ || crlf_ || lines.size() > piece_.size() ||
            std::memcmp(lines.data(), piece_.data(), lines.size()) != 0)
            return false;
        piece_.remove_prefix(lines.size());
        return true;
    }

    // After the drawing: whether every line drawn was in the file and the
    // file ends where they do.
    bool whole();

private:
    bool put_slowly(std::string_view line);
    // Matches `bytes` at the current place in the file.
    bool match(std::string_view bytes);

    std::function<std::string_view()> more_;
    std::string_view piece_;
    bool first_line_ = true;
    bool crlf_allowed_;
    bool crlf_ = false;
    bool stop_;
    bool failed_ = false;
};

}  // namespace check
