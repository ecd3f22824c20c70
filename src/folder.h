#pragma once

// Reading a folder's files, for both the verdict and the search for runs:
// opened without blocking, judged by kind on the open descriptor, read in
// bounded pieces, and a failure told apart as the file's own or the
// surroundings'.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace check {

// The ten files of a run, in the order it writes them.
extern const char* const kFiles[10];

// How a folder holds the ten files: their names, in the order a run writes
// them, and the line endings its files may have.
struct Layout {
    const char* const* files;
    bool input_crlf_allowed;  // every line CR LF, as the Windows build writes, or else every line LF
    bool answer_line_feed;    // an answer file is its digits and one line feed, else digits alone
};

// As gen writes them: .96.in, .96.out, ...
extern const Layout kRunLayout;
// As a problem package holds them: 96.in, 96.ans, ..., LF only.
extern const Layout kPackageLayout;

// The package layout where none of the ten names of a run stands in `dir`
// and one of the package's does; else the run's.
const Layout& layout_of(const std::filesystem::path& dir);

// Which of a layout's ten names stand in `dir`, whatever stands there.
struct NamesIn {
    bool at[10] = {};
    int count() const;
};
NamesIn names_in(const std::filesystem::path& dir, const Layout& layout);

// A file that could not be opened or read for a reason of the surroundings
// (no descriptor free, memory short, an I/O error): nothing can be said of
// it, neither a verdict nor which run writes it, so the check ends.
class Unreadable : public std::runtime_error {
public:
    Unreadable(const std::filesystem::path& path, int error);
    const std::filesystem::path& path() const { return path_; }
    // The system's reason, e.g. "Too many open files".
    std::string reason() const { return what(); }

private:
    std::filesystem::path path_;
};

// At most this many of the folder's files are open at once, all threads
// together, and fewer where fewer descriptors are free.
constexpr unsigned kMostOpen = 5;

// A file read in bounded pieces, and only if it is a regular file (after
// links): whatever stands at the name, a FIFO or a device among them, the
// open returns at once, and what is read is the file whose kind was checked.
// An open file holds one of the descriptors the check allows itself; an open
// waits for one. So that waiting cannot deadlock, no code holds two open.
class PieceReader {
public:
    static constexpr std::size_t kPiece = 64 * 1024;

    PieceReader();
    ~PieceReader();
    PieceReader(const PieceReader&) = delete;
    PieceReader& operator=(const PieceReader&) = delete;

    // Empty when the file is open; otherwise the fault of the file, beginning
    // with `name`, e.g. ".97.in is a directory, not a regular file". Throws
    // Unreadable where the surroundings keep it from being opened.
    std::string open(const std::filesystem::path& path, const std::string& name);
    // The next piece, empty at the end of the file. Throws Unreadable where
    // a read fails.
    std::string_view next();
    // The open file's modification time, in seconds since 1970.
    long long modified() const { return modified_; }
    void close();

private:
    std::filesystem::path path_;
    int fd_ = -1;
    long long modified_ = 0;
    std::unique_ptr<char[]> buffer_;
};

}  // namespace check
