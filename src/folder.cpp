#include "folder.h"

#include <cerrno>
#include <cstring>
#include <system_error>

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

const Layout& layout_of(const fs::path& dir)
{
    // Anything at a name counts, a dangling link too: the layout is told by
    // names, and what stands there is judged later.
    const auto any_of = [&dir](const Layout& layout) {
        for (int i = 0; i < 10; ++i) {
            std::error_code ec;
            if (fs::symlink_status(dir / layout.files[i], ec).type() != fs::file_type::not_found && !ec)
                return true;
        }
        return false;
    };
    return !any_of(kRunLayout) && any_of(kPackageLayout) ? kPackageLayout : kRunLayout;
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

std::string reason(int err) { return err != 0 ? std::strerror(err) : "read failed"; }

}  // namespace

PieceReader::PieceReader() : buffer_(new char[kPiece]) {}

PieceReader::~PieceReader() { close(); }

void PieceReader::close()
{
    if (fd_ >= 0)
        os::close_fd(fd_);
    fd_ = -1;
}

std::string PieceReader::open(const fs::path& path, const std::string& name)
{
    close();
    name_ = name;
    error_.clear();
    const os::Opened file = os::open_for_reading(path.string().c_str());
    // The name is looked at again only to word the message; what is read is
    // decided on the open descriptor.
    std::error_code ec;
    const bool is_link = fs::is_symlink(fs::symlink_status(path, ec));
    if (file.fd < 0) {
        if (file.error == ENOENT)
            return name + (is_link ? " is a link to nothing" : " is missing");
        if (fs::is_directory(fs::status(path, ec)))  // where a folder cannot be opened at all
            return name + " is " + (is_link ? "a link to " : "") + "a directory, not a regular file";
        return name + " cannot be read: " + reason(file.error);
    }
    if (file.kind != os::Kind::regular) {
        os::close_fd(file.fd);
        return name + " is " + (is_link ? "a link to " : "") + kind_of(file.kind) + ", not a regular file";
    }
    fd_ = file.fd;
    modified_ = file.modified;
    return {};
}

std::string_view PieceReader::next()
{
    if (fd_ < 0 || !error_.empty())
        return {};
    std::size_t got = 0;
    while (got < kPiece) {
        errno = 0;
        const long n = os::read_some(fd_, buffer_.get() + got, kPiece - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error_ = name_ + " cannot be read: " + reason(errno);
            return {};
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got == 0)
        close();
    return {buffer_.get(), got};
}

}  // namespace check
