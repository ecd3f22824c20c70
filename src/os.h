#pragma once

// What the programs need of the operating system beyond the standard
// library: descriptor writes and checked closes, opening a file for reading
// without blocking, creating a file and setting its time, the lock on a
// folder, and a few facts about the process. The only platform calls of the
// project are behind these, and the signals (signals.h). One API: each
// platform's half is a file of its own, os_posix.cpp or os_windows.cpp, the
// one the build compiles.

#include <cstddef>
#include <cstdint>
#include <string>

namespace os {

// Writes some of `data`; the count written, or -1 with the reason in errno.
long write_some(int fd, const char* data, std::size_t size);

// Reads up to `size` bytes; the count read, 0 at the end, or -1 with errno.
long read_some(int fd, char* data, std::size_t size);

// False with the reason in errno. Not to be retried: the descriptor is gone
// either way.
bool close_fd(int fd);

// Called first in main: puts a stand-in on each of descriptors 0, 1 and 2
// that was closed at the start, one that fails reads or writes as the closed
// descriptor did, so that no file the program opens later (the folder it
// locks) lands on a standard stream's number and is taken over by it.
// Windows' runtime keeps 0 to 2 for the standard streams, with a handle or
// without: there this does nothing.
void fill_standard_descriptors();

// The descriptor of the standard output stream.
int stdout_fd();

// Puts a copy of standard error on the standard output stream's descriptor.
void stand_in_for_stdout();

// Has the standard output stream's descriptor write bytes as they are, where
// its text mode turns each line feed into CR LF (Windows); elsewhere there is
// no such mode, and this does nothing.
void binary_stdout();

enum class Kind { regular, directory, fifo, character, block, socket, other };

// A file opened for reading, its kind and modification time taken from the
// open descriptor, so that they are those of the file that is read.
struct Opened {
    int fd = -1;  // -1 when the open failed, with the reason in `error`
    int error = 0;
    Kind kind = Kind::other;
    long long modified = 0;  // seconds since 1970, as the file system holds it
};

// Opens `path` for reading without waiting for a writer (a FIFO) or a
// device, so that whatever stands at the name, the open returns at once.
// The caller closes `fd`.
Opened open_for_reading(const char* path);

// Creates `path` for writing, in binary, failing if anything stands at the
// name; the descriptor, or -1 with the reason in errno.
int create_new(const char* path);

// Sets the modification time of an open file, in seconds since 1970; false
// with the reason in errno.
bool set_modified(int fd, long long second);

// Has the file system keep what was written to `fd`; false with errno.
bool sync_fd(int fd);

// Has the file system keep the names in folder `dir` as they now stand
// (created, renamed, removed); false with errno. Where folders cannot be
// synced so (Windows), true.
bool sync_folder(const char* dir);

// An advisory lock on a folder itself, from construction to destruction,
// that adds no file to the folder: a writer holds it alone, readers share
// it, and neither waits. Where the folder cannot be opened to be locked, or
// its file system has no such locks, there is no lock and no refusal.
class FolderLock {
public:
    enum class Mode { shared, exclusive };
    enum class State {
        held,        // ours
        by_writer,   // another holds it exclusively
        by_readers,  // others share it (told only to an exclusive try)
        none,        // no lock to be had here: go on without
    };

    FolderLock(const char* dir, Mode mode);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    State state() const { return state_; }
    bool refused() const { return state_ == State::by_writer || state_ == State::by_readers; }

private:
    // What holds it while it is held: the folder's descriptor (POSIX), or the
    // handle of the object that marks this holder to the others (Windows).
    std::intptr_t held_ = -1;
    State state_ = State::none;
};

// The id of the running process.
long process_id();

// The process's limit on its address space in bytes, or 0 if it has none.
std::uint64_t address_space_limit();

// Gives every thread started from now on a stack of `bytes`, whatever the
// stack limit of the process (glibc would give the soft limit, 16 KiB under
// `ulimit -s 16`). False where it cannot be set.
bool set_thread_stack_size(std::uint64_t bytes);

// The stack a new thread gets, in bytes.
std::uint64_t thread_stack_size();

// How many descriptors could still be opened, counting no further than `most`.
unsigned free_descriptors(unsigned most);

// How many cores the process may run on (a `taskset` gives fewer than the
// machine has); at least 1.
unsigned usable_cores();

// The full path of the running program, or empty if it cannot be told.
std::string own_path();

}  // namespace os
