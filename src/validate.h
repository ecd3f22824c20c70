#pragma once

// The verdict on a folder's files. Nothing here draws or counts with gen's
// own code, so that a fault there cannot hide behind the same fault here.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "folder.h"

namespace check {

// The longest line of an input file, in bytes before its line ending.
constexpr std::size_t kLongestLine = 32;
// The longest answer, "100000"; and the most bytes of an answer file
// looked at, more than any answer file of either layout holds: a longer
// file is named longer than any answer.
constexpr std::size_t kLongestAnswer = 6;
constexpr std::size_t kAnswerLooked = 16;

// The largest number of points in one direction from a centre: offsets
// reduced by their gcd, sorted, and the longest run of equal ones. Opposite
// offsets are different directions; a repeated point counts each time.
class Recount {
public:
    // Throws std::invalid_argument for (0, 0), which has no direction.
    void add(int dx, int dy);
    // The same for an offset on an axis, not (0, 0): a point of a valid file.
    void add_on_axis(int dx, int dy) { ++units_[((dx > 0) - (dx < 0) + 1) * 3 + ((dy > 0) - (dy < 0) + 1)]; }
    // The same for `count` offsets of one direction on an axis, up or down (`vertical`) or
    // across, towards higher numbers or lower.
    void add_steps(bool vertical, bool higher, int count)
    {
        units_[4 + (2 * higher - 1) * (3 - 2 * vertical)] += count;
    }
    // Sorts what was added; 0 when nothing was.
    int best();
    void clear();

private:
    // The eight reduced directions of steps of one, counted in place (the
    // points of a test file lie on four of them); the others listed.
    int units_[9] = {};
    std::vector<std::pair<int, int>> reduced_;
};

// What a check of a test case found.
struct CaseVerdict {
    std::string problem;  // empty when the test case is valid
    int n = 0;
    int answer = 0;  // the recount; the answer file holds it when valid
};

// Checks an input file's bytes as they come, in pieces of any size, holding
// no more than the line being read and the reduced offsets of its points.
class InputChecker {
public:
    // Line endings: every line CR LF, or every line LF, where `crlf_allowed`;
    // else LF only.
    explicit InputChecker(std::string name, bool crlf_allowed = true);
    ~InputChecker();
    InputChecker(const InputChecker&) = delete;
    InputChecker& operator=(const InputChecker&) = delete;

    // False once a problem is found; what comes after it is not looked at.
    bool feed(std::string_view piece);
    // At the end of the file: the verdict, `n` and `answer` set when valid.
    CaseVerdict finish();

private:
    class Lines;
    std::unique_ptr<Lines> lines_;
    bool failed_ = false;
};

// Checks an input file, its line endings as `layout` allows; on success `n`
// and `answer` (the recount) are set.
CaseVerdict check_input(const std::filesystem::path& path, const std::string& name,
                        const Layout& layout = kRunLayout);

// The same check of an input file's bytes, given in pieces of any size.
CaseVerdict check_input_pieces(const std::vector<std::string_view>& pieces, const std::string& name,
                               const Layout& layout = kRunLayout);

// Checks an answer file against the recount of its input file; empty if it
// holds that answer, exactly, and ends as `layout` says.
std::string check_answer(const std::filesystem::path& path, const std::string& name, int recount,
                         const Layout& layout = kRunLayout);

// The same check of an answer file's bytes; an answer file longer than one
// piece is read as its first piece.
std::string check_answer_text(std::string_view text, const std::string& name, int recount,
                              const Layout& layout = kRunLayout);

// Checks test case `test`'s (0 for 96) input and answer files in `dir`, named as
// `layout` names them, and names the first problem found.
CaseVerdict check_case(const std::filesystem::path& dir, std::size_t test, const Layout& layout = kRunLayout);

}  // namespace check
