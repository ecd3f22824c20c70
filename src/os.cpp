#include "os.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <stdlib.h>
#include <sys/utime.h>
#else
#include <pthread.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace os {

namespace {

Kind kind_of(unsigned mode)
{
#ifdef _WIN32
    switch (mode & _S_IFMT) {
        case _S_IFREG:
            return Kind::regular;
        case _S_IFDIR:
            return Kind::directory;
        case _S_IFCHR:
            return Kind::character;
        case _S_IFIFO:
            return Kind::fifo;
        default:
            return Kind::other;
    }
#else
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
#endif
}

}  // namespace

#ifdef _WIN32

// Text mode still turns each line feed into CR LF here.
long write_some(int fd, const char* data, std::size_t size)
{
    return _write(fd, data, static_cast<unsigned>(size));
}
long read_some(int fd, char* data, std::size_t size) { return _read(fd, data, static_cast<unsigned>(size)); }
bool close_fd(int fd) { return _close(fd) == 0; }
int stdout_fd() { return _fileno(stdout); }
void stand_in_for_stdout() { _dup2(2, stdout_fd()); }

Opened open_for_reading(const char* path)
{
    Opened file;
    file.fd = _open(path, _O_RDONLY | _O_BINARY);
    if (file.fd < 0) {
        file.error = errno;
        return file;
    }
    struct _stat64 st;
    if (_fstat64(file.fd, &st) != 0) {
        file.error = errno;
        _close(file.fd);
        file.fd = -1;
        return file;
    }
    file.kind = kind_of(st.st_mode);
    file.modified = static_cast<long long>(st.st_mtime);
    return file;
}

int create_new(const char* path)
{
    return _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

bool set_modified(int fd, long long second)
{
    __utimbuf64 times{static_cast<__time64_t>(second), static_cast<__time64_t>(second)};
    return _futime64(fd, &times) == 0;
}

bool sync_fd(int fd) { return _commit(fd) == 0; }

// A folder's names are kept with the folder's own writes here.
bool sync_folder(const char*) { return true; }

// A directory here takes no lock of its own that would keep other programs
// from creating files in it, so there is none.
FolderLock::FolderLock(const char*, Mode) {}
FolderLock::~FolderLock() {}

long process_id() { return _getpid(); }

std::uint64_t address_space_limit() { return 0; }
// A thread's stack is the program's reserve, 1 MiB, unless a thread is started with another.
bool set_thread_stack_size(std::uint64_t) { return false; }
std::uint64_t thread_stack_size() { return 1u << 20; }
unsigned free_descriptors(unsigned most) { return most; }

std::string own_path()
{
    // The runtime's record of the program's full path.
    return _pgmptr != nullptr ? std::string(_pgmptr) : std::string();
}

#else

long read_some(int fd, char* data, std::size_t size) { return ::read(fd, data, size); }
bool close_fd(int fd) { return ::close(fd) == 0; }
int stdout_fd() { return fileno(stdout); }
void stand_in_for_stdout() { ::dup2(2, stdout_fd()); }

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
    file.kind = kind_of(st.st_mode);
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
    fd_ = ::open(dir, O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    const int err = try_flock(fd_, mode == Mode::exclusive ? LOCK_EX : LOCK_SH);
    if (err == 0) {
        state_ = State::held;
        return;
    }
    if (err == EWOULDBLOCK && mode == Mode::exclusive && try_flock(fd_, LOCK_SH) == 0) {
        // Readers share it, or its writer has just let it go, and then it is ours.
        if (try_flock(fd_, LOCK_EX) == 0) {
            state_ = State::held;
            return;
        }
        state_ = State::by_readers;
    } else if (err == EWOULDBLOCK) {
        state_ = State::by_writer;
    }
    ::close(fd_);
    fd_ = -1;
}

FolderLock::~FolderLock()
{
    if (fd_ >= 0)
        ::close(fd_);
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

#endif

}  // namespace os
