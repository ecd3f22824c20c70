#include "output.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <iostream>
#include <new>
#include <streambuf>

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

// A stream's buffer whose contents go to a descriptor as an OutputFile
// writes them.
class DescriptorBuf final : public std::streambuf {
public:
    explicit DescriptorBuf(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }

protected:
    int_type overflow(int_type c) override
    {
        if (sync() != 0)
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override
    {
        const bool written =
            OutputFile(fd_).put({pbase(), static_cast<std::size_t>(pptr() - pbase())});
        setp(buffer_, buffer_ + sizeof buffer_);
        return written ? 0 : -1;
    }

private:
    int fd_;
    char buffer_[4096];
};

}  // namespace

void finish_standard_writes()
{
    // Never destroyed: the streams are flushed once more after every static
    // object of the program has gone. In static storage, not on the heap,
    // which may be short.
    alignas(DescriptorBuf) static unsigned char out[sizeof(DescriptorBuf)];
    alignas(DescriptorBuf) static unsigned char err[sizeof(DescriptorBuf)];
    std::cout.rdbuf(new (out) DescriptorBuf(1));
    std::cerr.rdbuf(new (err) DescriptorBuf(2));
}

}  // namespace gen
