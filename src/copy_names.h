#pragma once

// The names of the copy's own files beside the ten in a package's folder:
// ".96.in.PID.part", a new file before its rename; ".96.in.PID.kept", the
// backup of the file it replaces, until all ten are in place;
// ".copy.PID.undo", the journal, naming the names that were free, for the
// next copy to recover one that was killed. PID may have "-K" after it,
// where a name was taken.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace check {

struct OwnName {
    enum class Kind { part, backup, journal };
    Kind kind = Kind::part;
    std::string of;   // the package's name, for a part or a backup
    std::string pid;  // without the "-K"
};

// Whether `name` is one of the package's ten.
bool is_package_name(const std::string& name);

// Whether `name` is one of the copy's own, and if so what it names.
bool own_name(const std::string& name, OwnName& own);

// Calls `found` with each file in `dir` whose name is one of the copy's
// own, and what it names. A folder is no file a copy makes: whoever put it
// there keeps it, whatever its name.
void each_own_file(const std::filesystem::path& dir,
                   const std::function<void(const std::filesystem::path&, const OwnName&)>& found);

// The `attempt`-th name of the copy's own of kind `kind` for `of` (the
// journal's `of` is "copy"), in this process.
std::string own_file_name(OwnName::Kind kind, const std::string& of, int attempt);

// The files in `dir` that a copy into it makes for itself and a copy
// killed outright leaves; the next copy into `dir` takes them away. However
// many there are, only the first few names are held.
struct Leftovers {
    // As many as one killed copy can leave: ten temporaries, ten backups
    // and its journal.
    static constexpr std::size_t kNamed = 21;
    std::vector<std::string> first;  // the first kNamed names, sorted
    std::size_t count = 0;
    // A journal stands, or a backup whose name is free: the next copy puts
    // back what the folder held before the killed one.
    bool puts_back = false;
    bool empty() const { return count == 0; }
};
Leftovers copy_leftovers(const std::filesystem::path& dir);

}  // namespace check
