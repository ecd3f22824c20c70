/*
 * Builds and recognises the names of the files a copy puts beside the package's ten, and finds
 * such files in a folder. own_file_name and own_name write and read the same form from one suffix
 * table, so a change to either must be matched in the other. copy_leftovers walks the folder
 * through each_own_file and sums up what it meets, holding a bounded number of names.
 */
#include "copy_names.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <utility>

#include "folder.h"
#include "os.h"

namespace fs = std::filesystem;

namespace check {

namespace {

// own_file_name uses its search result unchecked, so every kind needs a row here.
const std::pair<std::string_view, OwnName::Kind> kSuffixes[] = {
    {".part", OwnName::Kind::part}, {".kept", OwnName::Kind::backup}, {".undo", OwnName::Kind::journal}};

bool digits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool is_package_name(const std::string& name)
{
    return std::find(kPackageLayout.files, kPackageLayout.files + 10, name) != kPackageLayout.files + 10;
}

// ".96.in.12-3.part" splits at the stem's last dot into "96.in" and "12-3", whose pid is "12". The
// fields of own may be set even when the answer is false.
bool own_name(const std::string& name, OwnName& own)
{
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
        return kind == OwnName::Kind::journal ? own.of == "copy" : is_package_name(own.of);
    }
    return false;
}

std::string own_file_name(OwnName::Kind kind, const std::string& of, int attempt)
{
    const auto suffix = std::find_if(std::begin(kSuffixes), std::end(kSuffixes),
                                     [kind](const auto& s) { return s.second == kind; });
    return "." + of + "." + std::to_string(os::process_id()) +
           (attempt > 0 ? "-" + std::to_string(attempt) : "") + std::string(suffix->first);
}

void each_own_file(const fs::path& dir, const std::function<void(const fs::path&, const OwnName&)>& found)
{
    std::error_code ec;
    // An error in opening or advancing ends the walk silently, so a folder that cannot be listed
    // looks like one with no such files.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        OwnName own;
        // is_directory follows links, so the link test comes first: a link to a folder still
        // counts as a file.
        std::error_code gone;
        // The type the listing gave, where it gave one: no call for each name.
        if (own_name(it->path().filename().string(), own) &&
            (it->is_symlink(gone) || !it->is_directory(gone)))
            found(it->path(), own);
    }
}

Leftovers copy_leftovers(const fs::path& dir)
{
    Leftovers left;
    each_own_file(dir, [&](const fs::path& path, const OwnName& own) {
        ++left.count;
        std::string name = path.filename().string();
        // Once 21 names are held, a new one enters only if it sorts before the last, which then
        // drops out.
        if (left.first.size() < Leftovers::kNamed || name < left.first.back()) {
            left.first.insert(std::upper_bound(left.first.begin(), left.first.end(), name), std::move(name));
            if (left.first.size() > Leftovers::kNamed)
                left.first.pop_back();
        }
        // symlink_status does not follow links, so even a dangling link at the name counts as
        // taking it.
        std::error_code missing;
        left.puts_back = left.puts_back || own.kind == OwnName::Kind::journal ||
                         (own.kind == OwnName::Kind::backup &&
                          fs::symlink_status(dir / own.of, missing).type() == fs::file_type::not_found);
    });
    return left;
}

}  // namespace check
