#include "package.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>
#include <system_error>
#include <vector>

#include "os.h"
#include "output.h"
#include "validate.h"

namespace fs = std::filesystem;

namespace check {

namespace {

// Far above any valid input file (some 1.3 MB in CR LF), so that whatever
// stands at a name, the copy holds no more than this of it.
constexpr std::size_t kLongest = 2u << 20;

std::string listed(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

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

// What one copy made in its folder, so that a failure can take it back.
class PackageCopy {
public:
    PackageCopy(const fs::path& dest, const std::string& shown) : dest_(dest), shown_(shown) {}
    // Where the copy ended by an exception, at least no temporary file stays.
    ~PackageCopy()
    {
        for (const auto& temporary : temporaries_) {
            std::error_code ec;
            fs::remove(temporary.first, ec);
        }
    }
    PackageCopy(const PackageCopy&) = delete;
    PackageCopy& operator=(const PackageCopy&) = delete;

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
        return {};
    }

    // Writes `bytes` under a temporary name beside `name`, with the time
    // `modified`, and has the file system keep them; empty, or why not.
    std::string write_temporary(const std::string& name, std::string_view bytes, long long modified)
    {
        fs::path temporary;
        int fd = -1;
        for (int attempt = 0; fd < 0; ++attempt) {
            // Another copy into this folder would have to get past its lock,
            // but one killed part-way may have left its file behind.
            temporary = dest_ / ("." + name + "." + std::to_string(os::process_id()) +
                                 (attempt > 0 ? "-" + std::to_string(attempt) : "") + ".part");
            fd = os::create_new(temporary.string().c_str());
            if (fd < 0 && (errno != EEXIST || attempt == 9))
                return "cannot create " + temporary.string() + ": " + std::strerror(errno);
        }
        temporaries_.push_back({temporary, name});
        const auto fail = [&](const char* what) {
            const int err = errno;
            os::close_fd(fd);
            return std::string("cannot ") + what + " " + temporary.string() + ": " +
                   (err != 0 ? std::strerror(err) : "write failed");
        };
        // Written as gen writes its files: short and interrupted writes finished.
        if (!gen::OutputFile(fd).put(bytes))
            return fail("write");
        // A write the file system loses is told by fsync, before the name is given.
        if (!os::sync_fd(fd))
            return fail("write");
        if (!os::set_modified(fd, modified))
            return fail("set the modification time of");
        if (!os::close_fd(fd))
            return "cannot close " + temporary.string() + ": " + std::strerror(errno);
        return {};
    }

    // Gives every temporary file its name; empty, or why not.
    std::string rename_all()
    {
        while (!temporaries_.empty()) {
            const auto [temporary, name] = temporaries_.front();
            std::error_code ec;
            fs::rename(temporary, dest_ / name, ec);
            if (ec)
                return "cannot rename " + temporary.string() + " to " + (dest_ / name).string() + ": " +
                       ec.message();
            temporaries_.erase(temporaries_.begin());
            placed_.push_back(name);
        }
        return {};
    }

    // Removes what the copy made, and says what the folder then holds; empty
    // where there is nothing to say, the folder never having been there.
    std::string undo()
    {
        std::vector<std::string> kept;  // what could not be removed, and why
        const auto remove = [&kept](const fs::path& path) {
            std::error_code ec;
            if (!fs::remove(path, ec) && ec)
                kept.push_back(path.string() + " (" + ec.message() + ")");
        };
        for (const auto& temporary : temporaries_)
            remove(temporary.first);
        for (const std::string& name : placed_)
            remove(dest_ / name);
        bool made_removed = !made_.empty();
        for (auto p = made_.rbegin(); p != made_.rend() && made_removed; ++p) {
            std::error_code ec;
            made_removed = fs::remove(*p, ec) && !ec;
        }

        std::string left;
        if (made_removed) {
            left = made_.front().string() + ", made for it, is removed";
        } else if (!placed_.empty()) {
            std::vector<std::string> present;
            for (int i = 0; i < 10; ++i) {
                std::error_code ec;
                const std::string name = kPackageLayout.files[i];
                if (fs::symlink_status(dest_ / name, ec).type() != fs::file_type::not_found && !ec &&
                    std::find(placed_.begin(), placed_.end(), name) == placed_.end())
                    present.push_back(name);
            }
            left = listed(placed_) +
                   (placed_.size() == 1 ? ", renamed into place, is" : ", renamed into place, are") +
                   " removed again, so " + shown_ + " holds " +
                   (present.empty() ? "none of the ten files" : "only " + listed(present) + " from before");
        } else if (existed_ && made_.empty()) {
            left = shown_ + " is as it was";
        }
        if (!kept.empty())
            left += (left.empty() ? "" : "; ") + std::string("not removed: ") + listed(kept);
        temporaries_.clear();
        placed_.clear();
        made_.clear();
        return left;
    }

private:
    fs::path dest_;
    std::string shown_;
    bool existed_ = false;
    std::vector<fs::path> made_;                                 // folders, from the top down
    std::vector<std::pair<fs::path, std::string>> temporaries_;  // and the name each is to get
    std::vector<std::string> placed_;
};

}  // namespace

namespace {

CopyOutcome copy_files(PackageCopy& copy, const fs::path& dir, const Layout& from, const fs::path& dest,
                       const std::string& shown)
{
    const auto failed = [&copy, &shown](const std::string& why) {
        const std::string left = copy.undo();
        return CopyOutcome{2, "cannot copy to " + shown + ": " + why + "; nothing copied" +
                                  (left.empty() ? "" : ": " + left)};
    };
    std::string error = copy.make_folders();
    if (!error.empty())
        return failed(error);
    const os::FolderLock lock(dest.string().c_str(), os::FolderLock::Mode::exclusive);
    if (lock.refused())
        return failed(lock.state() == os::FolderLock::State::by_writer ? "another run is writing this folder"
                                                                       : "gen-check is reading this folder");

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
            return failed("cannot read " + e.path().string() + ": " + e.reason());
        }
        if (problem.empty() && i % 2 == 0) {
            const CaseVerdict verdict = check_input_pieces({text}, name, from);
            problem = verdict.problem;
            recount = verdict.answer;
        } else if (problem.empty()) {
            problem = check_answer_text(text, name, recount, from);
        }
        if (!problem.empty()) {
            const std::string left = copy.undo();
            return {1, "nothing copied to " + shown + ": a file changed after the check: " + problem +
                           (left.empty() ? "" : "; " + left)};
        }
        if (i % 2 == 0 && from.input_crlf_allowed)  // valid, so a CR is the first byte of a CR LF
            text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        if (i % 2 == 1 && !from.answer_line_feed)
            text += '\n';
        error = copy.write_temporary(kPackageLayout.files[i], text, modified);
        if (!error.empty())
            return failed(error);
    }
    error = copy.rename_all();
    if (!error.empty())
        return failed(error);
    std::vector<std::string> names(kPackageLayout.files, kPackageLayout.files + 10);
    return {0, "copied the ten files to " + shown + " as " + listed(names)};
}

}  // namespace

CopyOutcome copy_to_package(const fs::path& dir, const Layout& from, const fs::path& dest,
                            const std::string& shown)
{
    PackageCopy copy(dest, shown);
    try {
        return copy_files(copy, dir, from, dest, shown);
    } catch (const std::bad_alloc&) {
        // A file is held whole while it is copied: memory may run short here
        // where the check had enough. What was made goes all the same.
        const std::string left = copy.undo();
        return {2, "cannot copy to " + shown + ": out of memory; nothing copied" +
                       (left.empty() ? "" : ": " + left)};
    }
}

}  // namespace check
