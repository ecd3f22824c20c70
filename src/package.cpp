#include "package.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <new>
#include <string_view>
#include <system_error>
#include <vector>

#include "os.h"
#include "output.h"
#include "signals.h"
#include "summary.h"
#include "validate.h"

namespace fs = std::filesystem;

namespace check {

namespace {

// Far above any valid input file (some 1.3 MB in CR LF), so that whatever
// stands at a name, the copy holds no more than this of it.
constexpr std::size_t kLongest = 2u << 20;

// The whole of a file, read as the check reads it; empty, or the file's
// fault. Throws Unreadable as PieceReader does.
std::string read_whole(const fs::path& path, const std::string& name, std::string& text, long long& modified)
{
    PieceReader reader;
    std::string problem = reader.open(path, name);
    if (!problem.empty())
        return problem;
    modified = reader.modified();
    for (std::string_view piece = reader.next(); !piece.empty(); piece = reader.next()) {
        if (text.size() + piece.size() > kLongest)
            return name + " is longer than any valid file";
        text.append(piece);
    }
    return {};
}

// ---- The names of the copy's own files beside the ten

// ".96.in.PID.part", a new file before its rename; ".96.in.PID.kept", the
// file it replaces, kept until all ten are in place; ".copy.PID.undo", the
// names that were free, for the next copy to take back one that was killed.
// PID may have "-K" after it, where a name was taken.
struct OwnName {
    enum class Kind { part, kept, undo };
    Kind kind = Kind::part;
    std::string of;   // the package's name, for a part or a kept file
    std::string pid;  // without the "-K"
};

bool is_package_name(const std::string& name)
{
    return std::find(kPackageLayout.files, kPackageLayout.files + 10, name) != kPackageLayout.files + 10;
}

bool own_name(const std::string& name, OwnName& own)
{
    static const std::pair<std::string_view, OwnName::Kind> kSuffixes[] = {
        {".part", OwnName::Kind::part}, {".kept", OwnName::Kind::kept}, {".undo", OwnName::Kind::undo}};
    const auto digits = [](std::string_view s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (name.size() < 2 || name[0] != '.')
        return false;
    for (const auto& [suffix, kind] : kSuffixes) {
        if (name.size() <= suffix.size() + 1 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string stem = name.substr(1, name.size() - suffix.size() - 1);
        const std::size_t dot = stem.rfind('.');
        if (dot == std::string::npos)
            return false;
        const std::string_view id = std::string_view(stem).substr(dot + 1);
        const std::size_t dash = id.find('-');
        if (!digits(id.substr(0, dash)) || (dash != std::string_view::npos && !digits(id.substr(dash + 1))))
            return false;
        own.kind = kind;
        own.of = stem.substr(0, dot);
        own.pid = std::string(id.substr(0, dash));
        return kind == OwnName::Kind::undo ? own.of == "copy" : is_package_name(own.of);
    }
    return false;
}

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

// Has the file system keep the names in `dir` as they stand; empty, or why not.
std::string sync_names(const std::string& dir)
{
    if (!os::sync_folder(dir.c_str()))
        return "cannot sync " + dir + ": " + std::strerror(errno);
    return {};
}

// Whether a failed hard link says only that the file system has none (FAT,
// some network shares), so that the file can be renamed aside instead.
bool no_links_here(const std::error_code& ec)
{
    return ec == std::errc::operation_not_permitted || ec == std::errc::operation_not_supported ||
           ec == std::errc::function_not_supported || ec == std::errc::too_many_links ||
           ec == std::errc::cross_device_link;
}

// What one copy did in its folder, so that a failure or a signal can take
// it back: new files are written under temporary names; each file they
// replace is first linked aside, and the names that were free recorded, so
// that a copy killed part-way can be taken back by the next; only once all
// ten are in place and the folder synced does the record go, and with it
// the files kept aside.
class PackageCopy {
public:
    PackageCopy(const fs::path& dest, const std::string& shown) : dest_(dest), shown_(shown)
    {
        for (int i = 0; i < 10; ++i)
            files_[i].name = kPackageLayout.files[i];
    }
    // Where the copy ended by an exception, what it did is taken back all the same.
    ~PackageCopy()
    {
        try {
            undo();
        } catch (...) {
        }
    }
    PackageCopy(const PackageCopy&) = delete;
    PackageCopy& operator=(const PackageCopy&) = delete;

    // What undo() did: whether every file is as before, and what to say of
    // the folder (empty where there is nothing to say).
    struct Undone {
        bool whole = true;
        std::string text;
        // What the line of a copy that ended says after its reason.
        std::string told() const
        {
            return whole ? "nothing copied" + (text.empty() ? "" : ": " + text) : text;
        }
    };

    // Makes the folder and those above it that are missing; empty, or why not.
    std::string make_folders()
    {
        fs::path target = dest_;
        if (target.filename().empty())  // "P/" names P
            target = target.parent_path();
        std::vector<fs::path> missing;
        for (fs::path p = target; !p.empty(); p = p.parent_path()) {
            std::error_code ec;
            const fs::file_status status = fs::status(p, ec);
            if (status.type() == fs::file_type::not_found) {
                missing.push_back(p);
                if (p == p.parent_path())
                    break;
                continue;
            }
            if (ec)
                return "cannot make " + shown_ + ": " + p.string() + ": " + ec.message();
            if (!fs::is_directory(status))
                return "cannot make " + shown_ + ": " + p.string() + " is not a directory";
            break;
        }
        existed_ = missing.empty();
        for (auto p = missing.rbegin(); p != missing.rend(); ++p) {
            std::error_code ec;
            if (!fs::create_directory(*p, ec) || ec)
                return "cannot make " + p->string() + ": " +
                       (ec ? ec.message() : "it exists, not as a folder");
            made_.push_back(*p);
        }
        // A folder made is there after a power loss only once the one above
        // it has been synced too.
        for (const fs::path& p : made_) {
            const std::string error = sync_names(p.has_parent_path() ? p.parent_path().string() : ".");
            if (!error.empty())
                return error;
        }
        return {};
    }

    // Takes back what a copy that was killed left (with the folder's lock
    // held, nothing else writes here): where its record stands, the files it
    // replaced go back and the names that were free are freed, so that the
    // folder holds what it held before that copy; its other files go. Empty,
    // or why not.
    std::string mend()
    {
        struct Left {
            std::vector<fs::path> parts, kept, records;
        };
        std::map<std::string, Left> by_pid;
        std::error_code ec;
        for (fs::directory_iterator it(dest_, ec), end; !ec && it != end; it.increment(ec)) {
            OwnName own;
            if (!own_name(it->path().filename().string(), own))
                continue;
            Left& left = by_pid[own.pid];
            (own.kind == OwnName::Kind::part   ? left.parts
             : own.kind == OwnName::Kind::kept ? left.kept
                                               : left.records)
                .push_back(it->path());
        }
        if (by_pid.empty())
            return {};
        mending_ = true;
        const auto remove = [](const fs::path& path) -> std::string {
            std::error_code ec;
            if (!fs::remove(path, ec) && ec)
                return "cannot remove " + path.string() + ", left by an interrupted copy: " + ec.message();
            return {};
        };
        for (const auto& [pid, left] : by_pid) {
            std::vector<std::string> free_names;
            for (const fs::path& record : left.records) {
                std::string text;
                long long modified = 0;
                std::string problem;
                try {
                    problem = read_whole(record, record.string(), text, modified);
                } catch (const Unreadable& e) {
                    problem = e.reason();
                }
                if (!problem.empty())
                    return "cannot read " + record.string() + ", left by an interrupted copy: " + problem;
                // A line cut by the kill names no file; one whole names a name that was free.
                for (std::size_t at = 0, feed; (feed = text.find('\n', at)) != std::string::npos;
                     at = feed + 1)
                    if (is_package_name(text.substr(at, feed - at)))
                        free_names.push_back(text.substr(at, feed - at));
            }
            if (!left.records.empty()) {
                for (const fs::path& kept : left.kept) {
                    OwnName own;
                    own_name(kept.filename().string(), own);
                    const fs::path at = dest_ / own.of;
                    fs::rename(kept, at, ec);
                    if (ec)
                        return "cannot put " + kept.string() + " back as " + at.string() +
                               ", left by an interrupted copy: " + ec.message();
                    // A rename between two links of one file does nothing.
                    if (fs::symlink_status(kept, ec).type() != fs::file_type::not_found) {
                        const std::string error = remove(kept);
                        if (!error.empty())
                            return error;
                    }
                }
                for (const std::string& name : free_names) {
                    const std::string error = remove(dest_ / name);
                    if (!error.empty())
                        return error;
                }
            }
            for (const auto* group : {&left.parts, left.records.empty() ? &left.kept : nullptr})
                for (const fs::path& path : group ? *group : std::vector<fs::path>()) {
                    const std::string error = remove(path);
                    if (!error.empty())
                        return error;
                }
            // The record goes last, once what it told is done and kept.
            if (!left.records.empty()) {
                const std::string error = sync();
                if (!error.empty())
                    return error;
            }
            for (const fs::path& record : left.records) {
                const std::string error = remove(record);
                if (!error.empty())
                    return error;
            }
        }
        const std::string error = sync();
        if (!error.empty())
            return error;
        mending_ = false;
        mended_ = true;
        return {};
    }

    // Writes `bytes` under a temporary name beside the `i`-th file, with the
    // time `modified`, and has the file system keep them; empty, or why not.
    std::string write_temporary(int i, std::string_view bytes, long long modified)
    {
        return write_new(files_[i].name, ".part", bytes, &modified, files_[i].part);
    }

    // Records the names that are free, and keeps aside, under another name,
    // each file that stands at one of the ten names, so that a kill from
    // here on can be taken back by the next copy; empty, or why not.
    std::string write_record()
    {
        std::string text;
        for (File& f : files_) {
            std::error_code ec;
            const fs::file_status status = fs::symlink_status(dest_ / f.name, ec);
            if (ec && status.type() != fs::file_type::not_found)
                return "cannot look at " + (dest_ / f.name).string() + ": " + ec.message();
            f.had = status.type() != fs::file_type::not_found;
            // A folder is not replaced: the rename onto it fails.
            f.folder = status.type() == fs::file_type::directory;
            if (!f.had)
                text += f.name + '\n';
        }
        return write_new("copy", ".undo", text, nullptr, record_);
    }

    std::string keep(int i)
    {
        File& f = files_[i];
        if (!f.had || f.folder)
            return {};
        const fs::path at = dest_ / f.name;
        std::error_code ec = make_free(f.name, ".kept", f.kept, [&at](const fs::path& kept) {
            std::error_code ec;
            fs::create_hard_link(at, kept, ec);
            return ec;
        });
        if (ec && no_links_here(ec)) {
            ec = make_free(f.name, ".kept", f.kept, [&at](const fs::path& kept) {
                std::error_code ec;
                if (fs::symlink_status(kept, ec).type() != fs::file_type::not_found)
                    return std::make_error_code(std::errc::file_exists);
                fs::rename(at, kept, ec);
                return ec;
            });
            f.kept_by_rename = !ec;
        }
        if (ec) {
            const std::string kept = f.kept.string();
            f.kept.clear();
            return "cannot keep " + at.string() + " as " + kept + ": " + ec.message();
        }
        return {};
    }

    // Has the file system keep the folder's names as they stand; empty, or why not.
    std::string sync() { return sync_names(dest_.string()); }

    // Gives the `i`-th temporary file its name; empty, or why not.
    std::string place(int i)
    {
        File& f = files_[i];
        std::error_code ec;
        fs::rename(f.part, dest_ / f.name, ec);
        if (ec)
            return "cannot rename " + f.part.string() + " to " + (dest_ / f.name).string() + ": " +
                   ec.message();
        f.part.clear();
        f.placed = true;
        return {};
    }

    // All ten in place and kept: the record goes, and from here on the copy
    // is done; empty, or why not (and then it can still be taken back).
    std::string commit()
    {
        std::error_code ec;
        if (!fs::remove(record_, ec) || ec)
            return "cannot remove " + record_.string() + ": " +
                   (ec ? ec.message() : std::string("it is gone"));
        record_.clear();
        committed_ = true;
        return {};
    }

    // Removes the files kept aside, once the record's removal is kept: empty,
    // or what is amiss.
    std::string finish()
    {
        // Were the record to come back after a power loss, it would need them.
        std::string amiss;
        if (!os::sync_folder(dest_.string().c_str()))
            amiss = "but " + dest_.string() + " cannot be synced: " + std::strerror(errno);
        std::vector<std::string> stay;
        for (File& f : files_) {
            std::error_code ec;
            if (!f.kept.empty() && !fs::remove(f.kept, ec) && ec)
                stay.push_back(f.kept.string() + " (" + ec.message() + ")");
            f.kept.clear();
        }
        if (!stay.empty())
            amiss += (amiss.empty() ? "but " : "; and ") +
                     std::string("the files it replaced stay beside them, as ") + listed(stay) +
                     "; the next copy into " + shown_ + " removes them";
        return amiss;
    }

    // Takes back what the copy did, and says what the folder then holds.
    Undone undo()
    {
        Undone undone;
        if (committed_ || done_)
            return undone;
        done_ = true;
        std::vector<std::string> left;   // the copy's own files that stay, and why
        std::vector<std::string> fresh;  // names holding a new file
        std::vector<std::string> empty;  // names where a file stood, now with none
        const auto remove = [&left](const fs::path& path) {
            std::error_code ec;
            if (!fs::remove(path, ec) && ec)
                left.push_back(path.string() + " (" + ec.message() + ")");
        };
        for (File& f : files_) {
            const fs::path at = dest_ / f.name;
            std::error_code ec;
            if (!f.kept.empty() && (f.placed || f.kept_by_rename)) {
                fs::rename(f.kept, at, ec);
                if (ec) {
                    (f.placed ? fresh : empty).push_back(f.name);
                    left.push_back(f.kept.string() + " (" + ec.message() + ")");
                }
            } else if (!f.kept.empty()) {
                remove(f.kept);  // a second link: the file is in its place all the same
            } else if (f.placed && !fs::remove(at, ec) && ec) {
                fresh.push_back(f.name + " (" + ec.message() + ")");
            }
            if (!f.part.empty())
                remove(f.part);
        }
        undone.whole = fresh.empty() && empty.empty();
        // While a file is not back, the record stays, for the next copy to finish the work.
        if (!record_.empty() && undone.whole)
            remove(record_);
        else if (!record_.empty())
            left.push_back(record_.string());
        if (!undone.whole || !left.empty() || !made_.empty() || placed_any())
            os::sync_folder(dest_.string().c_str());

        bool made_removed = !made_.empty() && undone.whole && left.empty();
        for (auto p = made_.rbegin(); p != made_.rend() && made_removed; ++p) {
            std::error_code ec;
            made_removed = fs::remove(*p, ec) && !ec;
        }
        if (!undone.whole) {
            undone.text = "not all is taken back: " + shown_ + " holds";
            if (!fresh.empty())
                undone.text += " the new " + listed(fresh);
            if (!empty.empty())
                undone.text += std::string(fresh.empty() ? "" : ",") + " nothing at " + listed(empty);
            undone.text += " and the rest of the ten as they were; beside them " + listed(left) +
                           ", for the next copy into " + shown_ + " to take the copy back";
        } else {
            if (made_removed)
                undone.text = made_.front().string() + ", made for it, is removed";
            else if (mending_)
                undone.text = shown_ + " still holds what an interrupted copy left";
            else if (existed_ && mended_)
                undone.text =
                    shown_ + " holds what it held before an interrupted copy, whose leftovers are removed";
            else if (existed_)
                undone.text = shown_ + " is as it was";
            if (!left.empty())
                undone.text = (existed_ ? shown_ + " holds at the ten names what it held"
                                        : shown_ + ", made for it, holds none of the ten") +
                              ", but not removed: " + listed(left) + "; the next copy into " + shown_ +
                              " removes them";
        }
        made_.clear();
        return undone;
    }

private:
    struct File {
        std::string name;
        bool had = false;             // something stood at the name before the copy
        bool folder = false;          // and it was a folder, which is left alone
        fs::path part;                // the new file, until it is renamed
        fs::path kept;                // the file that stood at the name, kept aside
        bool kept_by_rename = false;  // and so no longer at its name
        bool placed = false;
    };

    bool placed_any() const
    {
        return std::any_of(std::begin(files_), std::end(files_), [](const File& f) { return f.placed; });
    }

    // Makes the first free name of the copy's own for `of` (".OF.PID.SUFFIX",
    // then with "-1" ... "-9" after PID) with `make`, which returns
    // file_exists where the name is taken; `made` is the path made.
    template <typename Make>
    std::error_code make_free(const std::string& of, const char* suffix, fs::path& made, Make make)
    {
        std::error_code ec;
        for (int attempt = 0; attempt < 10; ++attempt) {
            // Another copy into this folder would have to get past its lock,
            // and the leftovers of a killed one are gone, but a name may
            // still be taken (a folder that could not be listed).
            made = dest_ / ("." + of + "." + std::to_string(os::process_id()) +
                            (attempt > 0 ? "-" + std::to_string(attempt) : "") + suffix);
            ec = make(made);
            if (ec != std::errc::file_exists)
                break;
        }
        return ec;
    }

    // Writes `bytes` to a new file of the copy's own, with the time
    // `*modified` where one is given, and has the file system keep them;
    // `made` is its path. Empty, or why not.
    std::string write_new(const std::string& of, const char* suffix, std::string_view bytes,
                          const long long* modified, fs::path& made)
    {
        int fd = -1;
        fs::path path;
        const std::error_code ec = make_free(of, suffix, path, [&fd](const fs::path& p) {
            fd = os::create_new(p.string().c_str());
            return fd < 0 ? last_error() : std::error_code();
        });
        if (ec)
            return "cannot create " + path.string() + ": " + ec.message();
        made = path;
        const auto fail = [&](const char* what) {
            const int err = errno;
            os::close_fd(fd);
            return std::string("cannot ") + what + " " + path.string() + ": " +
                   (err != 0 ? std::strerror(err) : "write failed");
        };
        // Written as gen writes its files: short and interrupted writes finished.
        if (!gen::OutputFile(fd).put(bytes))
            return fail("write");
        // A write the file system loses is told by fsync, before the name is given.
        if (!os::sync_fd(fd))
            return fail("write");
        if (modified && !os::set_modified(fd, *modified))
            return fail("set the modification time of");
        if (!os::close_fd(fd))
            return "cannot close " + path.string() + ": " + std::strerror(errno);
        return {};
    }

    fs::path dest_;
    std::string shown_;
    bool existed_ = false;
    bool mending_ = false;  // leftovers found, and not all taken away
    bool mended_ = false;
    bool committed_ = false;
    bool done_ = false;           // taken back
    std::vector<fs::path> made_;  // folders, from the top down
    File files_[10];
    fs::path record_;
};

}  // namespace

namespace {

CopyOutcome copy_files(PackageCopy& copy, const fs::path& dir, const Layout& from, const fs::path& dest,
                       const std::string& shown)
{
    const auto ended = [&copy, &shown](int status, const std::string& why) {
        return CopyOutcome{status, "cannot copy to " + shown + ": " + why + "; " + copy.undo().told()};
    };
    // Whether the copy ends here, by `error` or a signal noted since the last step.
    CopyOutcome outcome;
    const auto ends = [&](const std::string& error) {
        if (!error.empty())
            outcome = ended(2, error);
        else if (const int signal = os::NotedSignals::noted())
            outcome = ended(128 + signal, "stopped by " + os::signal_name(signal));
        else
            return false;
        return true;
    };
    if (ends(copy.make_folders()))
        return outcome;
    const os::FolderLock lock(dest.string().c_str(), os::FolderLock::Mode::exclusive);
    if (lock.refused())
        return ended(2, lock.state() == os::FolderLock::State::by_writer
                            ? "another run is writing this folder"
                            : "gen-check is reading this folder");
    if (ends(copy.mend()))
        return outcome;

    int recount = 0;
    for (int i = 0; i < 10; ++i) {
        const std::string name = from.files[i];
        std::string text;
        long long modified = 0;
        std::string problem;
        try {
            problem = read_whole(dir / name, name, text, modified);
        } catch (const Unreadable& e) {
            // Not the file's fault, and no verdict on it: what was made goes.
            return ended(2, "cannot read " + e.path().string() + ": " + e.reason());
        }
        if (problem.empty() && i % 2 == 0) {
            const CaseVerdict verdict = check_input_pieces({text}, name, from);
            problem = verdict.problem;
            recount = verdict.answer;
        } else if (problem.empty()) {
            problem = check_answer_text(text, name, recount, from);
        }
        if (!problem.empty()) {
            const PackageCopy::Undone undone = copy.undo();
            return {1, "nothing copied to " + shown + ": a file changed after the check: " + problem +
                           (undone.text.empty() ? "" : "; " + undone.text)};
        }
        if (i % 2 == 0 && from.input_crlf_allowed)  // valid, so a CR is the first byte of a CR LF
            text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        if (i % 2 == 1 && !from.answer_line_feed)
            text += '\n';
        if (ends(copy.write_temporary(i, text, modified)))
            return outcome;
    }
    if (ends(copy.write_record()))
        return outcome;
    for (int i = 0; i < 10; ++i)
        if (ends(copy.keep(i)))
            return outcome;
    if (ends(copy.sync()))
        return outcome;
    for (int i = 0; i < 10; ++i)
        if (ends(copy.place(i)))
            return outcome;
    // The last point where a signal takes the copy back; after it, the copy
    // is done and says so.
    if (ends(copy.sync()))
        return outcome;
    const std::string error = copy.commit();
    if (!error.empty())
        return ended(2, error);
    std::vector<std::string> names(kPackageLayout.files, kPackageLayout.files + 10);
    const std::string copied = "copied the ten files to " + shown + " as " + listed(names);
    const std::string after = copy.finish();
    if (!after.empty())
        return {2, copied + ", " + after};
    return {0, copied};
}

}  // namespace

std::vector<std::string> copy_leftovers(const fs::path& dir)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        OwnName own;
        const std::string name = it->path().filename().string();
        if (own_name(name, own))
            found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

CopyOutcome copy_to_package(const fs::path& dir, const Layout& from, const fs::path& dest,
                            const std::string& shown)
{
    const os::NotedSignals signals;
    PackageCopy copy(dest, shown);
    try {
        return copy_files(copy, dir, from, dest, shown);
    } catch (const std::bad_alloc&) {
        // A file is held whole while it is copied: memory may run short here
        // where the check had enough. What was made goes all the same.
        return {2, "cannot copy to " + shown + ": out of memory; " + copy.undo().told()};
    }
}

}  // namespace check
