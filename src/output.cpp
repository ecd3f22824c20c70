// The only code here beyond the standard library: descriptor writes and closes.
#include "output.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace gen {

namespace {

#ifdef _WIN32
// Text mode still turns each line feed into CR LF here.
long write_some(int fd, const char* data, std::size_t size)
{
    return _write(fd, data, static_cast<unsigned>(size));
}
int close_fd(int fd) { return _close(fd); }
int stand_in(int fd) { return _dup2(2, fd); }
int stdout_fd() { return _fileno(stdout); }
#else
long write_some(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }
int close_fd(int fd) { return ::close(fd); }
int stand_in(int fd) { return ::dup2(2, fd); }
int stdout_fd() { return fileno(stdout); }
#endif

}  // namespace

bool OutputFile::open_as_stdout(const char* name)
{
    fd_ = -1;
    write_failed_ = false;
    // When the open fails, glibc's freopen closes the stream's descriptor
    // once more, and on a descriptor closed already that puts EBADF in place
    // of the open's reason. A stand-in (a copy of stderr) keeps the reason;
    // the reopening drops it again unseen.
    stand_in(stdout_fd());
    if (!std::freopen(name, "w", stdout))
        return false;
    fd_ = stdout_fd();
    return true;
}

bool OutputFile::put(std::string_view line)
{
    while (!line.empty()) {
        errno = 0;
        const long written = write_some(fd_, line.data(), line.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            write_failed_ = true;
            return false;
        }
        line.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool OutputFile::close()
{
    const int fd = fd_;
    fd_ = -1;
    // Not retried on EINTR: the descriptor is gone either way.
    return close_fd(fd) == 0;
}

}  // namespace gen
