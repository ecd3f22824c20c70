#pragma once

#include <string_view>

#include "generator.h"

namespace gen {

// A file written straight to its descriptor, one system write a whole line,
// so that every line is on disk as soon as it is complete. A short write is
// finished, not left torn; only a write the file system refuses cuts a line.
// On failure every call returns false with the reason in errno.
class OutputFile : public LineSink {
public:
    OutputFile() = default;
    explicit OutputFile(int fd) : fd_(fd) {}

    // Attaches the standard output stream to `name`, created or truncated, in
    // text mode, and writes there from now on. Close the file before first:
    // the stream's own reattaching would drop the result of that close.
    bool open_as_stdout(const char* name);

    bool put(std::string_view line) override;
    // Whether a line was refused since the file was opened.
    bool write_failed() const { return write_failed_; }

    // False if the file system could not keep what was written.
    bool close();

private:
    int fd_ = -1;
    bool write_failed_ = false;
};

}  // namespace gen
