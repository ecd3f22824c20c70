#pragma once

#include <string_view>

#include "generator.h"
#include "os.h"

namespace gen {

// A file written straight to its descriptor, one system write a whole line,
// so that every line is on disk as soon as it is complete. A short write is
// finished, not left torn; only a write the file system refuses cuts a line.
// On failure every call returns false with the reason in errno.
class OutputFile final : public LineSink {
public:
    OutputFile() = default;
    explicit OutputFile(int fd) : fd_(fd) {}

    // Attaches the standard output stream to `name`, created or truncated, in
    // text mode, and writes there from now on. Close the file before first:
    // the stream's own reattaching would drop the result of that close.
    bool open_as_stdout(const char* name);

    // Inline, as a line is nearly always taken whole by its first write.
    bool put(std::string_view line) override
    {
        if (!line.empty()) {
            const long written = os::write_some(fd_, line.data(), line.size());
            if (written == static_cast<long>(line.size()))
                return true;
            return finish(line, written);
        }
        return true;
    }
    // Whether a line was refused since the file was opened.
    bool write_failed() const { return write_failed_; }

    // Gives the file the modification time `second`; false with errno.
    bool set_modified(long long second) { return os::set_modified(fd_, second); }

    // False if the file system could not keep what was written.
    bool close();

private:
    // The rest of a line after its first write took `written` of it.
    bool finish(std::string_view line, long written);

    int fd_ = -1;
    bool write_failed_ = false;
};

// Called at the start of main, after os::fill_standard_descriptors:
// std::cout and std::cerr write to descriptors 1 and 2 as an OutputFile
// does, each line in one write as soon as it ends, their writes finished
// where a signal interrupts them (EINTR) or they take part of the bytes;
// the C library's own stdio gives up on an interrupted write. A write that
// fails leaves the stream bad, as before.
// On Windows the descriptors' text mode still turns a line feed into CR LF.
void finish_standard_writes();

// Prints `text`, a program's help or version, on standard output: 0, or
// where it cannot be written (a full device, a reader gone from a pipe) 2
// and a line "PROGRAM: cannot write the standard output".
int print_text(const char* program, const char* text);

}  // namespace gen
