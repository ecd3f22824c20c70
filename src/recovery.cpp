#include "recovery.h"

#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "checked_file.h"
#include "copy_names.h"
#include "durable.h"
#include "folder.h"

namespace fs = std::filesystem;

namespace check {

namespace {

// What one killed copy left.
struct Left {
    std::vector<fs::path> parts, backups, journals;
};

// What each killed copy left, by its process id.
std::map<std::string, Left> left_by_copy(const fs::path& dest)
{
    std::map<std::string, Left> by_pid;
    each_own_file(dest, [&by_pid](const fs::path& path, const OwnName& own) {
        Left& left = by_pid[own.pid];
        (own.kind == OwnName::Kind::part     ? left.parts
         : own.kind == OwnName::Kind::backup ? left.backups
                                             : left.journals)
            .push_back(path);
    });
    return by_pid;
}

Fault remove_leftover(const fs::path& path, Recovery& done)
{
    std::error_code ec;
    if (fs::remove(path, ec))
        ++done.removed;
    else if (ec)
        return Fault("cannot remove " + path.string() + ", left by an interrupted copy: " + ec.message());
    return {};
}

// Adds the names that were free, as `journal` names them, to `names`.
Fault read_free_names(const fs::path& journal, std::vector<std::string>& names)
{
    std::string text;
    long long modified = 0;
    std::string problem;
    try {
        problem = read_whole(journal, journal.string(), text, modified);
    } catch (const Unreadable& e) {
        problem = e.reason();
    }
    if (!problem.empty())
        return Fault("cannot read " + journal.string() + ", left by an interrupted copy: " + problem);
    // A line cut by the kill names no file; one whole names a name that was free.
    for (std::size_t at = 0, feed; (feed = text.find('\n', at)) != std::string::npos; at = feed + 1)
        if (is_package_name(text.substr(at, feed - at)))
            names.push_back(text.substr(at, feed - at));
    return {};
}

// Puts `backup` back at the name it is the backup of.
Fault put_back(const fs::path& dest, const fs::path& backup, Recovery& done)
{
    OwnName own;
    own_name(backup.filename().string(), own);
    const fs::path at = dest / own.of;
    std::error_code ec;
    fs::rename(backup, at, ec);
    if (ec)
        return Fault("cannot put " + backup.string() + " back as " + at.string() +
                     ", left by an interrupted copy: " + ec.message());
    // A rename between two links of one file does nothing: the file is in
    // its place, and the backup only a second name of it.
    if (fs::symlink_status(backup, ec).type() != fs::file_type::not_found)
        return remove_leftover(backup, done);
    ++done.put_back;
    return {};
}

// A backup with no journal: the copy was done and the file it replaced
// goes; or the journal was lost to a power loss before the name was
// synced, and the file, set aside by a rename, goes back to its free name.
Fault unjournaled(const fs::path& dest, const fs::path& backup, Recovery& done)
{
    OwnName own;
    own_name(backup.filename().string(), own);
    std::error_code ec;
    if (fs::symlink_status(dest / own.of, ec).type() == fs::file_type::not_found)
        return put_back(dest, backup, done);
    return remove_leftover(backup, done);
}

// Takes back what one killed copy did; its journal goes last, once what it
// told is done and kept.
Fault recover_copy(const fs::path& dest, const Left& left, Recovery& done)
{
    std::vector<std::string> free_names;
    const bool journaled = !left.journals.empty();
    done.undone = done.undone || journaled;
    const auto remove = [&done](const fs::path& path) { return remove_leftover(path, done); };
    return each(left.journals, [&](const fs::path& j) { return read_free_names(j, free_names); })
        .then([&] {
            if (!journaled)
                return Fault();
            return each(left.backups, [&](const fs::path& b) { return put_back(dest, b, done); }).then([&] {
                return each(free_names, [&](const std::string& name) { return remove(dest / name); });
            });
        })
        .then([&] { return each(left.parts, remove); })
        .then([&] {
            return journaled
                       ? Fault()
                       : each(left.backups, [&](const fs::path& b) { return unjournaled(dest, b, done); });
        })
        .then([&] { return journaled ? sync_names(dest.string()) : Fault(); })
        .then([&] { return each(left.journals, remove); });
}

}  // namespace

Fault recover(const fs::path& dest, Recovery& done)
{
    const std::map<std::string, Left> by_pid = left_by_copy(dest);
    if (by_pid.empty())
        return {};
    // Until it is done, the folder holds part of what was left: so too where
    // an exception ends it.
    done.state = Recovered::partly;
    Fault fault = each(by_pid, [&](const auto& copy) {
                      return recover_copy(dest, copy.second, done);
                  }).then([&] { return sync_names(dest.string()); });
    if (!fault)
        done.state = Recovered::wholly;
    return fault;
}

}  // namespace check
