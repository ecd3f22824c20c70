#include "output.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>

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

}  // namespace gen
