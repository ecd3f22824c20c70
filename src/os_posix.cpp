// The platform layer (os.h) on POSIX systems.

#include "os.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace os {

namespace {

Kind kind_of_mode(unsigned mode)
{
    if (S_ISREG(mode))
        return Kind::regular;
    if (S_ISDIR(mode))
        return Kind::directory;
    if (S_ISFIFO(mode))
        return Kind::fifo;
    if (S_ISCHR(mode))
        return Kind::character;
    if (S_ISBLK(mode))
        return Kind::block;
    if (S_ISSOCK(mode))
        return Kind::socket;
    return Kind::other;
}

}  // namespace

long write_some(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }
long read_some(int fd, char* data, std::size_t size) { return ::read(fd, data, size); }

void fill_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Open the other way round: a write to standard output still fails
        // with EBADF, as on the closed descriptor, and so does a read of stdin.
        int stand_in = ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
        if (stand_in < 0)
            stand_in = ::open("/", O_RDONLY | O_DIRECTORY);
        if (stand_in < 0)
            return;
        // The lowest free number: `fd` itself, as those below are open.
        if (stand_in != fd) {
            ::dup2(stand_in, fd);
            ::close(stand_in);
        }
    }
}

bool close_fd(int fd) { return ::close(fd) == 0; }
int stdout_fd() { return fileno(stdout); }
void stand_in_for_stdout() { ::dup2(2, stdout_fd()); }
void binary_stdout() {}

Opened open_for_reading(const char* path)
{
    Opened file;
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer; the
    // descriptor is read only once fstat has found it a regular file, where
    // the flag changes nothing.
    file.fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file.fd < 0) {
        file.error = errno;
        return file;
    }
    struct stat st;
    if (::fstat(file.fd, &st) != 0) {
        file.error = errno;
        ::close(file.fd);
        file.fd = -1;
        return file;
    }
    file.kind = kind_of_mode(st.st_mode);
    file.modified = static_cast<long long>(st.st_mtime);
    return file;
}

int create_new(const char* path)
{
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
}

bool set_modified(int fd, long long second)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(second), 0}};
    return ::futimens(fd, times) == 0;
}

bool sync_fd(int fd) { return ::fsync(fd) == 0; }

bool sync_folder(const char* dir)
{
    const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    errno = err;
    return synced;
}

namespace {

// EWOULDBLOCK when another holds the lock; any other failure means the file
// system has none (ENOLCK, EOPNOTSUPP, EINVAL; EBADF where NFS would lock
// the folder as a file open for writing).
int try_flock(int fd, int operation)
{
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

}  // namespace

FolderLock::FolderLock(const char* dir, Mode mode)
{
    const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    const int err = try_flock(fd, mode == Mode::exclusive ? LOCK_EX : LOCK_SH);
    if (err == 0) {
        held_ = fd;
        state_ = State::held;
        return;
    }
    if (err == EWOULDBLOCK && mode == Mode::exclusive && try_flock(fd, LOCK_SH) == 0) {
        // Readers share it, or its writer has just let it go, and then it is ours.
        if (try_flock(fd, LOCK_EX) == 0) {
            held_ = fd;
            state_ = State::held;
            return;
        }
        state_ = State::by_readers;
    } else if (err == EWOULDBLOCK) {
        state_ = State::by_writer;
    }
    ::close(fd);
}

FolderLock::~FolderLock()
{
    if (held_ >= 0)
        ::close(static_cast<int>(held_));
}

long process_id() { return static_cast<long>(::getpid()); }

std::uint64_t address_space_limit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return limit.rlim_cur;
}

bool set_thread_stack_size(std::uint64_t bytes)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return false;
    const bool set = pthread_attr_setstacksize(&attr, static_cast<std::size_t>(bytes)) == 0 &&
                     pthread_setattr_default_np(&attr) == 0;
    pthread_attr_destroy(&attr);
    return set;
}

std::uint64_t thread_stack_size()
{
    pthread_attr_t attr;
    std::size_t set = 0;
    if (pthread_getattr_default_np(&attr) == 0) {
        if (pthread_attr_getstacksize(&attr, &set) != 0)
            set = 0;
        pthread_attr_destroy(&attr);
    }
    if (set != 0)
        return set;
    // glibc gives a thread the soft stack limit, or a few MiB where there is none.
    constexpr std::uint64_t kWithoutLimit = 8u << 20;
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kWithoutLimit;
    return limit.rlim_cur;
}

unsigned free_descriptors(unsigned most)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return most;
    const rlim_t end = std::min<rlim_t>(limit.rlim_cur, std::numeric_limits<int>::max());
    unsigned found = 0;
    for (rlim_t fd = 0; fd < end && found < most; ++fd)
        if (::fcntl(static_cast<int>(fd), F_GETFD) == -1 && errno == EBADF)
            ++found;
    return found;
}

unsigned usable_cores()
{
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0)
        return static_cast<unsigned>(CPU_COUNT(&cores));
    return std::max(1u, std::thread::hardware_concurrency());
}

std::string own_path()
{
    // On the heap: the stack may be as small as 16 KiB.
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", &path[0], path.size());
    if (length <= 0 || static_cast<std::size_t>(length) == path.size())
        return {};
    path.resize(static_cast<std::size_t>(length));
    return path;
}

}  // namespace os
