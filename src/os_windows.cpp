// The platform layer (os.h) on Windows, over the C runtime and the Win32 API.

#include "os.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace os {

namespace {

Kind kind_of_mode(unsigned mode)
{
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
}

// A file's times are 100 ns ticks since 1601 here, read and set on its
// handle: the runtime's _fstat64 under wine gives the access time for a
// modification time of 2^32 or later, and its _futime64 keeps a wrong time
// from the end of 3000 on.
constexpr long long kTicksPerSecond = 10000000;
constexpr long long kSecondsBefore1970 = 11644473600LL;
constexpr long long kLastSecond = std::numeric_limits<long long>::max() / kTicksPerSecond - kSecondsBefore1970;

long long seconds_of(const FILETIME& time)
{
    const unsigned long long ticks =
        (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<long long>(ticks / kTicksPerSecond) - kSecondsBefore1970;
}

FILETIME file_time_of(long long second)
{
    const unsigned long long ticks = static_cast<unsigned long long>(second + kSecondsBefore1970) * kTicksPerSecond;
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// errno for the last failure of a Win32 call on a file.
int last_errno()
{
    switch (GetLastError()) {
        case ERROR_ACCESS_DENIED:
            return EACCES;
        case ERROR_INVALID_PARAMETER:
            return EINVAL;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        default:
            return EIO;
    }
}

}  // namespace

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
    const auto failed = [&file](int error) {
        file.error = error;
        _close(file.fd);
        file.fd = -1;
        return file;
    };
    struct _stat64 st;
    if (_fstat64(file.fd, &st) != 0)
        return failed(errno);
    file.kind = kind_of_mode(st.st_mode);
    // Only a regular file is read, and only a file on disk has times.
    if (file.kind != Kind::regular)
        return file;
    FILETIME written{};
    if (!GetFileTime(reinterpret_cast<HANDLE>(_get_osfhandle(file.fd)), nullptr, nullptr, &written))
        return failed(last_errno());
    file.modified = seconds_of(written);
    return file;
}

// The runtime keeps descriptors 0 to 2 for the standard streams whether or
// not they have a handle, so no file opened later takes their numbers.
void fill_standard_descriptors() {}

int create_new(const char* path)
{
    return _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

bool set_modified(int fd, long long second)
{
    // After the start of 1601 (a time of 0 there means "leave it as it is")
    // to some 30,828 years later; the access time left as it is.
    if (second <= -kSecondsBefore1970 || second > kLastSecond) {
        errno = EINVAL;
        return false;
    }
    const FILETIME written = file_time_of(second);
    if (SetFileTime(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), nullptr, nullptr, &written))
        return true;
    errno = last_errno();
    return false;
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
            const HANDLE event = CreateEventW(&open_to_all.attributes, TRUE, FALSE,
                                              (mode == Mode::exclusive ? writer : readers).c_str());
            if (event != nullptr) {
                held_ = reinterpret_cast<std::intptr_t>(event);
                state_ = State::held;
            }
        }
        ReleaseMutex(gate);
    }
    CloseHandle(gate);
}

FolderLock::~FolderLock()
{
    if (state_ == State::held)
        CloseHandle(reinterpret_cast<HANDLE>(held_));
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

}  // namespace os
