#include "durable.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "os.h"
#include "output.h"

namespace fs = std::filesystem;

namespace check {

namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

// Whether a failed hard link says only that the file system has none (FAT,
// some network shares), so that the file can be renamed aside instead.
bool no_links_here(const std::error_code& ec)
{
    return ec == std::errc::operation_not_permitted || ec == std::errc::operation_not_supported ||
           ec == std::errc::function_not_supported || ec == std::errc::too_many_links ||
           ec == std::errc::cross_device_link;
}

// Makes the first free name of the copy's own for `of` in `dest` (then with
// "-1" ... "-9" after PID) with `make`, which returns file_exists where the
// name is taken; `made` is the path last tried.
template <typename Make>
std::error_code make_free(const fs::path& dest, OwnName::Kind kind, const std::string& of, fs::path& made,
                          Make make)
{
    std::error_code ec;
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Another copy into this folder would have to get past its lock,
        // and the leftovers of a killed one are gone, but a name may
        // still be taken (a folder that could not be listed).
        made = dest / own_file_name(kind, of, attempt);
        ec = make(made);
        if (ec != std::errc::file_exists)
            break;
    }
    return ec;
}

// Whether `path` is a symbolic link to nothing: a folder cannot be made there.
bool dangling(const fs::path& path)
{
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec));
}

}  // namespace

Fault sync_names(const std::string& dir)
{
    if (!os::sync_folder(dir.c_str()))
        return Fault("cannot sync " + dir + ": " + std::strerror(errno));
    return {};
}

Fault write_new(const fs::path& dest, OwnName::Kind kind, const std::string& of, std::string_view bytes,
                const long long* modified, fs::path& made)
{
    int fd = -1;
    fs::path path;
    const std::error_code ec = make_free(dest, kind, of, path, [&fd](const fs::path& p) {
        fd = os::create_new(p.string().c_str());
        return fd < 0 ? last_error() : std::error_code();
    });
    if (ec)
        return Fault("cannot create " + path.string() + ": " + ec.message());
    made = path;
    const auto fail = [&](const char* what) {
        const int err = errno;
        os::close_fd(fd);
        return Fault(std::string("cannot ") + what + " " + path.string() + ": " +
                     (err != 0 ? std::strerror(err) : "write failed"));
    };
    // Written as gen writes its files: short and interrupted writes finished.
    if (!gen::OutputFile(fd).put(bytes))
        return fail("write");
    if (modified && !os::set_modified(fd, *modified))
        return fail("set the modification time of");
    // A write the file system loses is told by fsync, before the name is
    // given; and the time is kept with the bytes.
    if (!os::sync_fd(fd))
        return fail("write");
    if (!os::close_fd(fd))
        return Fault("cannot close " + path.string() + ": " + std::strerror(errno));
    return {};
}

Fault set_aside(const fs::path& dest, const std::string& name, fs::path& backup, bool& renamed)
{
    const fs::path at = dest / name;
    std::error_code ec = make_free(dest, OwnName::Kind::backup, name, backup, [&at](const fs::path& b) {
        std::error_code ec;
        fs::create_hard_link(at, b, ec);
        return ec;
    });
    renamed = false;
    if (ec && no_links_here(ec)) {
        ec = make_free(dest, OwnName::Kind::backup, name, backup, [&at](const fs::path& b) {
            std::error_code ec;
            if (fs::symlink_status(b, ec).type() != fs::file_type::not_found)
                return std::make_error_code(std::errc::file_exists);
            fs::rename(at, b, ec);
            return ec;
        });
        renamed = !ec;
    }
    if (ec) {
        const std::string tried = backup.string();
        backup.clear();
        return Fault("cannot keep " + at.string() + " as " + tried + ": " + ec.message());
    }
    return {};
}

Fault make_folders(const fs::path& dest, const std::string& shown, MadeFolders& folders)
{
    fs::path target = dest;
    if (target.filename().empty())  // "P/" names P
        target = target.parent_path();
    std::vector<fs::path> missing;
    for (fs::path p = target; !p.empty(); p = p.parent_path()) {
        std::error_code ec;
        const fs::file_status status = fs::status(p, ec);
        if (status.type() == fs::file_type::not_found && dangling(p))
            return Fault("cannot make " + shown + ": " + p.string() + " is a symbolic link to " +
                         fs::read_symlink(p, ec).string() + ", which does not exist");
        if (status.type() == fs::file_type::not_found) {
            missing.push_back(p);
            if (p == p.parent_path())
                break;
            continue;
        }
        if (ec)
            return Fault("cannot make " + shown + ": " + p.string() + ": " + ec.message());
        if (!fs::is_directory(status))
            return Fault("cannot make " + shown + ": " + p.string() + " is not a directory");
        break;
    }
    folders.existed = missing.empty();
    for (auto p = missing.rbegin(); p != missing.rend(); ++p) {
        std::error_code ec;
        const bool made = fs::create_directory(*p, ec);
        if (ec)
            return Fault("cannot make " + p->string() + ": " + ec.message());
        // Else another copy made it since it was looked at: not this one's to remove.
        if (made)
            folders.made.push_back(*p);
    }
    // A folder made is there after a power loss only once the one above it
    // has been synced too.
    return each(folders.made, [](const fs::path& p) {
        return sync_names(p.has_parent_path() ? p.parent_path().string() : ".");
    });
}

}  // namespace check
