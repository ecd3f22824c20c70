#include "folder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

#include "os.h"

namespace fs = std::filesystem;

namespace check {

const char* const kFiles[10] = {".96.in",  ".96.out", ".97.in",  ".97.out", ".98.in",
                                ".98.out", ".99.in",  ".99.out", ".100.in", ".100.out"};

namespace {
const char* const kPackageFiles[10] = {"96.in",  "96.ans", "97.in",  "97.ans", "98.in",
                                       "98.ans", "99.in",  "99.ans", "100.in", "100.ans"};
}  // namespace

const Layout kRunLayout = {kFiles, true, false};
const Layout kPackageLayout = {kPackageFiles, false, true};

int NamesIn::count() const { return static_cast<int>(std::count(std::begin(at), std::end(at), true)); }

NamesIn names_in(const fs::path& dir, const Layout& layout)
{
    // Anything at a name counts, a dangling link too: the layout is told by
    // names, and what stands there is judged later.
    NamesIn names;
    for (int i = 0; i < 10; ++i) {
        std::error_code ec;
        names.at[i] = fs::symlink_status(dir / layout.files[i], ec).type() != fs::file_type::not_found && !ec;
    }
    return names;
}

const Layout& layout_of(const fs::path& dir)
{
    return names_in(dir, kRunLayout).count() == 0 && names_in(dir, kPackageLayout).count() > 0
               ? kPackageLayout
               : kRunLayout;
}

namespace {

const char* kind_of(os::Kind kind)
{
    switch (kind) {
        case os::Kind::directory:
            return "a directory";
        case os::Kind::fifo:
            return "a FIFO";
        case os::Kind::character:
            return "a character device";
        case os::Kind::block:
            return "a block device";
        case os::Kind::socket:
            return "a socket";
        default:
            return "not a regular file";
    }
}

// Whether an open that failed so says something of what stands at the name:
// nothing, a link to nothing or in a loop, no leave to read it, a device or
// socket that cannot be opened. Anything else (no descriptor or memory free,
// an I/O error) is the surroundings'.
bool fault_of_the_file(int error)
{
    switch (error) {
        case ENOENT:
        case EACCES:
        case EPERM:
        case EISDIR:
        case ENXIO:
        case ENODEV:
#ifdef ELOOP
        case ELOOP:
#endif
            return true;
        default:
            return false;
    }
}

// The descriptors the check allows itself: as many as are free when the
// first file is opened, but one left to whoever else in the process needs
// one for a moment, and no more than kMostOpen.
class Slots {
public:
    // False when none can ever be had.
    bool take()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (total_ < 0) {
            const unsigned free = os::free_descriptors(kMostOpen + 1);
            total_ = static_cast<int>(free > 1 ? std::min(free - 1, kMostOpen) : free);
            left_ = total_;
        }
        if (total_ == 0)
            return false;
        freed_.wait(lock, [this] { return left_ > 0; });
        --left_;
        return true;
    }
    void give()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ++left_;
        }
        freed_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    int total_ = -1;  // not yet counted
    int left_ = 0;
};

// How often an open is tried while the process's descriptors are all taken.
constexpr int kTriesWhileTaken = 20;

Slots& slots()
{
    static Slots all;
    return all;
}

}  // namespace

Unreadable::Unreadable(const fs::path& path, int error)
    : std::runtime_error(error != 0 ? std::strerror(error) : "read failed"), path_(path)
{
}

PieceReader::PieceReader() : buffer_(new char[kPiece]) {}

PieceReader::~PieceReader() { close(); }

void PieceReader::close()
{
    if (fd_ < 0)
        return;
    os::close_fd(fd_);
    fd_ = -1;
    slots().give();
}

std::string PieceReader::open(const fs::path& path, const std::string& name)
{
    close();
    path_ = path;
    if (!slots().take())
        throw Unreadable(path, EMFILE);
    os::Opened file;
    for (int tries = 0;; ++tries) {
        file = os::open_for_reading(path.string().c_str());
        if (file.fd < 0 && file.error == EINTR)
            continue;
        // With a slot held, a descriptor is free but for one the runtime
        // holds for a moment (glibc reads a setting of the kernel when a
        // thread's heap first shrinks).
        if (file.fd < 0 && file.error == EMFILE && tries < kTriesWhileTaken) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        break;
    }
    if (file.fd < 0) {
        slots().give();
        if (!fault_of_the_file(file.error))
            throw Unreadable(path, file.error);
    }
    // The name is looked at again only to word the message; what is read is
    // decided on the open descriptor.
    std::error_code ec;
    const bool is_link =
        file.fd < 0 || file.kind != os::Kind::regular ? fs::is_symlink(fs::symlink_status(path, ec)) : false;
    if (file.fd < 0) {
        if (file.error == ENOENT)
            return name + (is_link ? " is a link to nothing" : " is missing");
        // Where what stands there cannot be opened at all: a folder, a
        // socket, a device without a driver, said as when it can.
        const fs::file_type type = fs::status(path, ec).type();
        const os::Kind kind = type == fs::file_type::directory ? os::Kind::directory
                              : type == fs::file_type::socket  ? os::Kind::socket
                              : type == fs::file_type::character ? os::Kind::character
                              : type == fs::file_type::block   ? os::Kind::block
                              : type == fs::file_type::fifo    ? os::Kind::fifo
                                                               : os::Kind::regular;
        if (!ec && kind != os::Kind::regular)
            return name + " is " + (is_link ? "a link to " : "") + kind_of(kind) + ", not a regular file";
        return name + " cannot be read: " + std::strerror(file.error);
    }
    if (file.kind != os::Kind::regular) {
        os::close_fd(file.fd);
        slots().give();
        return name + " is " + (is_link ? "a link to " : "") + kind_of(file.kind) + ", not a regular file";
    }
    fd_ = file.fd;
    modified_ = file.modified;
    return {};
}

std::string_view PieceReader::next()
{
    if (fd_ < 0)
        return {};
    std::size_t got = 0;
    while (got < kPiece) {
        errno = 0;
        const long n = os::read_some(fd_, buffer_.get() + got, kPiece - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Unreadable(path_, errno);
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got == 0)
        close();
    return {buffer_.get(), got};
}

}  // namespace check
