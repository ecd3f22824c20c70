#pragma once

// The copy's file steps, each one the file system keeps before the next is
// taken: a new file written and synced, a file set aside as a backup, a
// folder's names synced, the folders made. Each returns its fault in the
// words of the copy's line.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "copy_names.h"
#include "fault.h"

namespace check {

// Has the file system keep the names in `dir` as they stand.
Fault sync_names(const std::string& dir);

// Writes `bytes` to a new file of the copy's own of kind `kind` for `of` in
// `dest`, with the time `*modified` where one is given, and syncs it;
// `made` is its path, once it is made.
Fault write_new(const std::filesystem::path& dest, OwnName::Kind kind, const std::string& of,
                std::string_view bytes, const long long* modified, std::filesystem::path& made);

// Sets the file at `dest`/`name` aside as a backup of the copy's own: a
// second link, or where the file system has none, the file renamed there
// (`renamed` then true, the name free). `backup` is its path.
Fault set_aside(const std::filesystem::path& dest, const std::string& name, std::filesystem::path& backup,
                bool& renamed);

// The folders a copy made for itself.
struct MadeFolders {
    bool existed = false;                     // the folder itself stood already
    std::vector<std::filesystem::path> made;  // from the top down
};

// Makes `dest` and the folders above it that are missing, each synced into
// the one above it. `shown` is `dest` as the user gave it.
Fault make_folders(const std::filesystem::path& dest, const std::string& shown, MadeFolders& folders);

}  // namespace check
