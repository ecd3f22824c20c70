#include "os.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <stdlib.h>
#include <sys/utime.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <pthread.h>
#include <sched.h>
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
void binary_stdout() { _setmode(stdout_fd(), _O_BINARY); }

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
    // The runtime's range, 1970 to the end of 3000; wine's takes times past
    // it and keeps a wrong one.
    constexpr long long kLastSecond = 32535215999LL;
    if (second < 0 || second > kLastSecond) {
        errno = EINVAL;
        return false;
    }
    __utimbuf64 times{static_cast<__time64_t>(second), static_cast<__time64_t>(second)};
    return _futime64(fd, &times) == 0;
}

bool sync_fd(int fd) { return _commit(fd) == 0; }

// A folder's names are kept with the folder's own writes here.
bool sync_folder(const char*) { return true; }

// A directory here takes no lock of its own. A share mode on its handle
// falls short: every process holds its working folder open, sharing no
// deletion, so that an open asking for deletion or sharing no reading is
// refused there; and a rename into a folder opens it for writing, which a
// holder sharing no writes would refuse to --copy-to's own renames. So the
// lock is in named objects of the machine, one set for each folder, told
// apart by the id of its volume and its id on that volume: an event open
// while a writer holds the folder, another while any reader does, and a
// mutex under which they are looked at and made. The system closes a
// process's handles when it ends, however it ends, so no lock outlives its
// holder.
namespace {

// The names of a folder's objects, a kind letter to be appended; empty
// where the folder cannot be opened or its file system gives no ids.
std::wstring lock_names(const char* dir)
{
    // No access that a share mode weighs, so that no handle on the folder keeps this one out.
    const HANDLE folder =
        CreateFileA(dir, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return {};
    unsigned char id[16] = {};
    unsigned long long volume = 0;
    FILE_ID_INFO wide{};
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandleEx(folder, FileIdInfo, &wide, sizeof wide)) {
        // 128 bits, which ReFS needs; the older 64 are not unique there.
        volume = wide.VolumeSerialNumber;
        static_assert(sizeof wide.FileId.Identifier == sizeof id, "a file id of 128 bits");
        std::copy(wide.FileId.Identifier, wide.FileId.Identifier + sizeof id, id);
    } else if (GetFileInformationByHandle(folder, &info)) {
        volume = info.dwVolumeSerialNumber;
        const unsigned long long index =
            (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        for (int i = 0; i < 8; ++i)
            id[i] = static_cast<unsigned char>(index >> (8 * i));
    }
    CloseHandle(folder);
    if (std::all_of(id, id + sizeof id, [](unsigned char b) { return b == 0; }))
        return {};
    // Global: runs in other sessions of the machine see the same objects.
    std::wstring name = L"Global\\gen-folder-lock-";
    const auto hex = [&name](unsigned long long value, int digits) {
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
            name += L"0123456789abcdef"[(value >> shift) & 0xf];
    };
    hex(volume, 16);
    name += L'-';
    for (unsigned char b : id)
        hex(b, 2);
    return name;
}

// Any process may open the objects, whoever made them: as any user who may
// read a folder may lock it on other systems. Where the descriptor cannot
// be made, the objects get the default one, their maker's.
struct OpenToAll {
    SECURITY_DESCRIPTOR descriptor{};
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    OpenToAll()
    {
        if (InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
            SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE))
            attributes.lpSecurityDescriptor = &descriptor;
    }
    OpenToAll(const OpenToAll&) = delete;
    OpenToAll& operator=(const OpenToAll&) = delete;
};

// Whether the event of that name stands; one that cannot be opened for
// another reason (made by some other program as another kind) counts.
bool stands(const std::wstring& name)
{
    const HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
    if (event != nullptr) {
        CloseHandle(event);
        return true;
    }
    return GetLastError() != ERROR_FILE_NOT_FOUND;
}

}  // namespace

FolderLock::FolderLock(const char* dir, Mode mode)
{
    const std::wstring names = lock_names(dir);
    if (names.empty())
        return;
    OpenToAll open_to_all;
    const HANDLE gate = CreateMutexW(&open_to_all.attributes, FALSE, (names + L"g").c_str());
    if (gate == nullptr)
        return;
    // Held only while two events are looked at and one is made; abandoned
    // by a holder that ended, it is ours. One that is never let go (its
    // holder stopped in between) leaves the run unguarded rather than hung.
    const DWORD waited = WaitForSingleObject(gate, 10000);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        const std::wstring writer = names + L"w";
        const std::wstring readers = names + L"r";
        if (stands(writer)) {
            state_ = State::by_writer;
        } else if (mode == Mode::exclusive && stands(readers)) {
            state_ = State::by_readers;
        } else {
            // A reader's event is made by the first and opened by the others.
            held_ = CreateEventW(&open_to_all.attributes, TRUE, FALSE,
                                 (mode == Mode::exclusive ? writer : readers).c_str());
            if (held_ != nullptr)
                state_ = State::held;
        }
        ReleaseMutex(gate);
    }
    CloseHandle(gate);
}

FolderLock::~FolderLock()
{
    if (held_ != nullptr)
        CloseHandle(held_);
}

long process_id() { return _getpid(); }

std::uint64_t address_space_limit() { return 0; }
// A thread's stack is the program's reserve, 1 MiB, unless a thread is started with another.
bool set_thread_stack_size(std::uint64_t) { return false; }
std::uint64_t thread_stack_size() { return 1u << 20; }
unsigned free_descriptors(unsigned most) { return most; }
unsigned usable_cores() { return std::max(1u, std::thread::hardware_concurrency()); }

std::string own_path()
{
    // The runtime's record of the program's full path.
    return _pgmptr != nullptr ? std::string(_pgmptr) : std::string();
}

#else

#if defined(__x86_64__) && defined(__linux__) && defined(__GLIBC__)
// The entry of a statically linked program (linked with -e os_start): the C
// library's start-up and main run on a stack of their own, mapped here
// before anything is pushed, with a page below it that faults. The kernel's
// stack is as small as the stack limit less the environment and a random
// offset of up to 8 KiB: under `ulimit -s 16` with a few KiB of environment
// the start-up overran it before main. Where the stack cannot be mapped
// (a tiny address space), the program stays on the kernel's. It is mapped
// with as much again above it, given back at once, so that it is taken only
// where the C library's start-up still finds memory beside it: taking the
// last of it, the start-up died where on the kernel's stack the program ran.
asm(R"(
    .text
    .globl os_start
    .type os_start, @function
os_start:
    xor %ebp, %ebp
    mov %rdx, %r12
    mov %rsp, %r13
    mov $9, %eax
    xor %edi, %edi
    mov $(2 * 256 * 1024 + 4096), %esi
    mov $3, %edx
    mov $0x20022, %r10d
    mov $-1, %r8
    xor %r9d, %r9d
    syscall
    cmp $-4095, %rax
    jae 1f
    mov %rax, %r14
    lea (256 * 1024 + 4096)(%r14), %rdi
    mov $(256 * 1024), %esi
    mov $11, %eax
    syscall
    mov %r14, %rdi
    mov $10, %eax
    mov $4096, %esi
    xor %edx, %edx
    syscall
    lea (256 * 1024 + 4096)(%r14), %rsp
1:
    mov %r12, %r9
    mov (%r13), %rsi
    lea 8(%r13), %rdx
    and $-16, %rsp
    push %rax
    push %rsp
    xor %r8d, %r8d
    xor %ecx, %ecx
    lea main(%rip), %rdi
    call __libc_start_main@PLT
    hlt
    .size os_start, . - os_start
)");
#endif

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

#endif

}  // namespace os
