#include "journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <system_error>

#include "folder.h"
#include "os.h"

namespace fs = std::filesystem;

namespace check {

Journal::Journal(const fs::path& dest) : dest_(dest)
{
    for (int i = 0; i < 10; ++i)
        files_[i].name = kPackageLayout.files[i];
}

Journal::~Journal()
{
    try {
        undo();
    } catch (...) {
    }
}

Fault Journal::make_folders(const std::string& shown) { return check::make_folders(dest_, shown, folders_); }

Fault Journal::write_temporary(int i, const CheckedFile& file)
{
    return write_new(dest_, OwnName::Kind::part, files_[i].name, file.bytes, &file.modified, files_[i].part);
}

// Names the names that are free, for a copy killed from here on to be
// recovered by the next.
Fault Journal::write()
{
    std::string text;
    for (File& f : files_) {
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(dest_ / f.name, ec);
        if (ec && status.type() != fs::file_type::not_found)
            return Fault("cannot look at " + (dest_ / f.name).string() + ": " + ec.message());
        f.had = status.type() != fs::file_type::not_found;
        // A folder is not replaced: the rename onto it fails.
        f.folder = status.type() == fs::file_type::directory;
        if (!f.had)
            text += f.name + '\n';
    }
    return write_new(dest_, OwnName::Kind::journal, "copy", text, nullptr, journal_);
}

Fault Journal::set_aside(int i)
{
    File& f = files_[i];
    if (!f.had || f.folder)
        return {};
    return check::set_aside(dest_, f.name, f.backup, f.renamed);
}

Fault Journal::sync() { return sync_names(dest_.string()); }

Fault Journal::place(int i)
{
    File& f = files_[i];
    std::error_code ec;
    fs::rename(f.part, dest_ / f.name, ec);
    if (ec)
        return Fault("cannot rename " + f.part.string() + " to " + (dest_ / f.name).string() + ": " +
                     ec.message());
    f.part.clear();
    f.placed = true;
    return {};
}

// All ten in place and synced: from the journal's removal on, the copy is
// done; until then it can still be taken back.
Fault Journal::commit()
{
    std::error_code ec;
    if (!fs::remove(journal_, ec) || ec)
        return Fault("cannot remove " + journal_.string() + ": " +
                     (ec ? ec.message() : std::string("it is gone")));
    journal_.clear();
    end_ = End::committed;
    return {};
}

Finished Journal::finish()
{
    // Were the journal to come back after a power loss, it would need the backups.
    Finished finished;
    if (!os::sync_folder(dest_.string().c_str()))
        finished.unsynced = std::strerror(errno);
    for (File& f : files_) {
        std::error_code ec;
        if (!f.backup.empty() && !fs::remove(f.backup, ec) && ec)
            finished.stay.push_back(f.backup.string() + " (" + ec.message() + ")");
        f.backup.clear();
    }
    return finished;
}

bool Journal::placed_any() const
{
    return std::any_of(std::begin(files_), std::end(files_), [](const File& f) { return f.placed; });
}

void Journal::undo_file(File& f, Undone& undone)
{
    const auto remove = [&undone](const fs::path& path) {
        std::error_code ec;
        if (!fs::remove(path, ec) && ec)
            undone.left.push_back(path.string() + " (" + ec.message() + ")");
    };
    const fs::path at = dest_ / f.name;
    std::error_code ec;
    if (!f.backup.empty() && (f.placed || f.renamed)) {
        fs::rename(f.backup, at, ec);
        if (ec) {
            (f.placed ? undone.fresh : undone.emptied).push_back(f.name);
            undone.left.push_back(f.backup.string() + " (" + ec.message() + ")");
        }
    } else if (!f.backup.empty()) {
        remove(f.backup);  // a second link: the file is in its place all the same
    } else if (f.placed && !fs::remove(at, ec) && ec) {
        undone.fresh.push_back(f.name + " (" + ec.message() + ")");
    }
    if (!f.part.empty())
        remove(f.part);
}

// The folders made for the copy go, once nothing of it is left in them.
void Journal::remove_folders(Undone& undone)
{
    bool removed = !folders_.made.empty() && undone.whole() && undone.left.empty();
    for (auto p = folders_.made.rbegin(); p != folders_.made.rend() && removed; ++p) {
        std::error_code ec;
        removed = fs::remove(*p, ec) && !ec;
    }
    if (removed)
        undone.removed = folders_.made.front().string();
    folders_.made.clear();
}

Undone Journal::undo()
{
    Undone undone;
    if (end_ != End::open)
        return undone;
    undone.existed = folders_.existed;
    end_ = End::undone;
    for (File& f : files_)
        undo_file(f, undone);
    // While a file is not back, the journal stays, for the next copy to finish the work.
    if (!journal_.empty() && undone.whole()) {
        std::error_code ec;
        if (!fs::remove(journal_, ec) && ec)
            undone.left.push_back(journal_.string() + " (" + ec.message() + ")");
    } else if (!journal_.empty()) {
        undone.left.push_back(journal_.string());
    }
    if (!undone.whole() || !undone.left.empty() || !folders_.made.empty() || placed_any())
        os::sync_folder(dest_.string().c_str());
    remove_folders(undone);
    return undone;
}

}  // namespace check
