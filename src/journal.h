#pragma once

// One copy's journal in a package's folder, and the steps it takes there.
// Its states, in the order a copy goes through them:
//
//   open       nothing of the copy's own in the folder (its folders made)
//   written    the new files under temporary names (.T.PID.part), synced
//   journaled  the journal (.copy.PID.undo) written and synced, and the
//              folder with its name, naming the names that were free
//   set aside  a backup (.T.PID.kept) of each file to be replaced: a second
//              link, or where the file system has none, the file renamed
//   placed     the new files renamed to their names, the folder synced
//   committed  the journal removed: the copy is done, finish() removes the
//              backups
//   undone     taken back; what could not be is told in the Undone
//
// A failure or a signal in any state before committed is undone; a copy
// killed in one of them is recovered by the next (recovery.h).

#include <filesystem>
#include <string>
#include <vector>

#include "checked_file.h"
#include "durable.h"
#include "fault.h"

namespace check {

// What undo() left, for the copy's line.
struct Undone {
    std::vector<std::string> fresh;    // names holding a new file (a reason after some)
    std::vector<std::string> emptied;  // names where a file stood, now with none
    std::vector<std::string> left;     // the copy's own files that stay, and why
    std::string removed;               // the top folder made for the copy, removed, if it was
    bool existed = false;              // the folder stood before the copy
    bool whole() const { return fresh.empty() && emptied.empty(); }
};

// What finish() left: the folder that could not be synced, and the backups
// that could not be removed.
struct Finished {
    std::string unsynced;           // why not, if not
    std::vector<std::string> stay;  // each with why
    bool clean() const { return unsynced.empty() && stay.empty(); }
};

class Journal {
public:
    explicit Journal(const std::filesystem::path& dest);
    // Where the copy ended by an exception, what it did is taken back all the same.
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // The steps, in the order the copy takes them; each a no-op once the
    // journal is committed or undone.
    Fault make_folders(const std::string& shown);
    Fault write_temporary(int i, const CheckedFile& file);
    Fault write();
    Fault set_aside(int i);
    Fault sync();
    Fault place(int i);
    Fault commit();
    Finished finish();

    // Leaves the folders it made where they are: another copy may hold them.
    void disown_folders() { folders_.made.clear(); }

    // Takes back what the copy did, before it is committed.
    Undone undo();

private:
    struct File {
        std::string name;
        bool had = false;              // something stood at the name before the copy
        bool folder = false;           // and it was a folder, which is left alone
        std::filesystem::path part;    // the new file, until it is renamed
        std::filesystem::path backup;  // the file that stood at the name
        bool renamed = false;          // and so no longer at its name
        bool placed = false;
    };
    enum class End { open, committed, undone };

    bool placed_any() const;
    void undo_file(File& f, Undone& undone);
    void remove_folders(Undone& undone);

    std::filesystem::path dest_;
    MadeFolders folders_;
    File files_[10];
    std::filesystem::path journal_;
    End end_ = End::open;
};

}  // namespace check
