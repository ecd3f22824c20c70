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

namespace check {

// The largest number of points in one direction from a centre: offsets
// reduced by their gcd, sorted, and the longest run of equal ones. Opposite
// offsets are different directions; a repeated point counts each time.
class Recount {
public:
    // Throws std::invalid_argument for (0, 0), which has no direction.
    void add(int dx, int dy);
    // Sorts what was added; 0 when nothing was.
    int best();
    void clear() { reduced_.clear(); }

private:
    std::vector<std::pair<int, int>> reduced_;
};

// A file read in bounded pieces, and only if it is a regular file (after
// links): whatever stands at the name, a FIFO or a device among them, the
// open returns at once, and what is read is the file whose kind was checked.
class PieceReader {
public:
    static constexpr std::size_t kPiece = 64 * 1024;

    PieceReader();
    ~PieceReader();
    PieceReader(const PieceReader&) = delete;
    PieceReader& operator=(const PieceReader&) = delete;

    // Empty when the file is open; otherwise why it cannot be read, beginning
    // with `name`, e.g. ".97.in is a directory, not a regular file".
    std::string open(const std::filesystem::path& path, const std::string& name);
    // The next piece, empty at the end of the file or after a read error.
    std::string_view next();
    // Empty, or why the last read failed, beginning with the file's name.
    const std::string& error() const { return error_; }
    // The open file's modification time, in seconds since 1970.
    long long modified() const { return modified_; }

private:
    void close();

    std::string name_;
    int fd_ = -1;
    long long modified_ = 0;
    std::unique_ptr<char[]> buffer_;
    std::string error_;
};

// What a check of a test case found.
struct CaseVerdict {
    std::string problem;  // empty when the test case is valid
    int n = 0;
    int answer = 0;  // the recount; the answer file holds it when valid
};

// Checks an input file; on success `n` and `answer` (the recount) are set.
CaseVerdict check_input(const std::filesystem::path& path, const std::string& name);

// The same check of an input file's bytes, given in pieces of any size.
CaseVerdict check_input_pieces(const std::vector<std::string_view>& pieces, const std::string& name);

// Checks an answer file against the recount of its input file; empty if it
// holds that answer, exactly.
std::string check_answer(const std::filesystem::path& path, const std::string& name, int recount);

// The same check of an answer file's bytes; an answer file longer than one
// piece is read as its first piece.
std::string check_answer_text(std::string_view text, const std::string& name, int recount);

// Checks `.T.in` and `.T.out` in `dir` and names the first problem found.
CaseVerdict check_case(const std::filesystem::path& dir, int test);

}  // namespace check
