#include "output.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <streambuf>
#include <string>

#include "signals.h"

namespace gen {

bool OutputFile::open_as_stdout(const char* name)
{
    fd_ = -1;
    write_failed_ = false;
    // When the open fails, glibc's freopen closes the stream's descriptor
    // once more, and on a descriptor closed already that puts EBADF in place
    // of the open's reason. A stand-in (a copy of stderr) keeps the reason;
    // the reopening drops it again unseen.
    os::stand_in_for_stdout();
    if (!std::freopen(name, "w", stdout))
        return false;
    fd_ = os::stdout_fd();
    return true;
}

bool OutputFile::finish(std::string_view line, long written)
{
    for (;;) {
        if (written > 0) {
            line.remove_prefix(static_cast<std::size_t>(written));
            if (line.empty())
                return true;
        } else if (written == 0 || errno != EINTR) {
            // A write that takes nothing sets no reason: an earlier one's
            // must not be reported as its own.
            if (written == 0)
                errno = 0;
            write_failed_ = true;
            return false;
        }
        written = os::write_some(fd_, line.data(), line.size());
    }
}

bool OutputFile::close()
{
    const int fd = fd_;
    fd_ = -1;
    return os::close_fd(fd);
}

namespace {

// A stream's buffer that hands its descriptor whole lines: the lines held
// go in one write as soon as one ends, the rest at a flush, each write
// finished as an OutputFile finishes it. So a line of a program sharing a
// terminal or a log with others reaches it whole, never cut by theirs. A
// line longer than the buffer (names of some thousands of bytes) goes in
// pieces of its size.
class LineBuf final : public std::streambuf {
public:
    explicit LineBuf(int fd) : fd_(fd) {}  // no put area: each character comes to overflow

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
        const char one = traits_type::to_char_type(c);
        return xsputn(&one, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* text, std::streamsize size) override
    {
        std::streamsize taken = 0;
        while (taken < size) {
            if (held_ == sizeof buffer_ && !put(held_))
                return taken;
            const std::size_t part =
                std::min(sizeof buffer_ - held_, static_cast<std::size_t>(size - taken));
            std::memcpy(buffer_ + held_, text + taken, part);
            held_ += part;
            taken += static_cast<std::streamsize>(part);
            for (std::size_t end = held_; end > held_ - part; --end)
                if (buffer_[end - 1] == '\n') {
                    if (!put(end))
                        return taken - static_cast<std::streamsize>(part);
                    break;
                }
        }
        return taken;
    }
    int sync() override { return held_ == 0 || put(held_) ? 0 : -1; }

private:
    // Writes the first `size` bytes held and keeps the rest; a failed write
    // drops them all.
    bool put(std::size_t size)
    {
        const bool written = OutputFile(fd_).put({buffer_, size});
        held_ = written ? held_ - size : 0;
        std::memmove(buffer_, buffer_ + size, held_);
        return written;
    }

    int fd_;
    std::size_t held_ = 0;
    char buffer_[8192];
};

}  // namespace

void finish_standard_writes()
{
    // Never destroyed: the streams are flushed once more after every static
    // object of the program has gone. In static storage, not on the heap,
    // which may be short.
    alignas(LineBuf) static unsigned char out[sizeof(LineBuf)];
    alignas(LineBuf) static unsigned char err[sizeof(LineBuf)];
    std::cout.rdbuf(new (out) LineBuf(1));
    std::cerr.rdbuf(new (err) LineBuf(2));
    // Flushed after each insertion, a line would go in as many writes as it
    // has parts; the buffer writes it when it ends.
    std::cerr.unsetf(std::ios_base::unitbuf);
}

int print_text(const char* program, const char* text)
{
    // A reader gone from a pipe: a line and status 2, not the end by a signal.
    os::let_writes_fail();
    std::cout << text;
    if (std::cout.flush())
        return 0;
    std::cerr << std::string(program) + ": cannot write the standard output\n";
    return 2;
}

}  // namespace gen
