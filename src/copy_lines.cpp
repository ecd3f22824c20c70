/*
 * Words the report of how a copy, or the recovery of an interrupted one, ended, from the values
 * handed in alone. The lines for a copy that failed choose by undone.whole() between two private
 * helpers, one for a folder brought back and one for a folder only partly so. The line for a
 * finished copy opens with the recovery line where there was something to recover. leftovers_line
 * alone ends its text with a line feed.
 */
#include "copy_lines.h"

#include "copy_names.h"
#include "folder.h"
#include "summary.h"

namespace check {

namespace {

// What the folder holds once the copy is wholly taken back; empty where
// there is nothing to say.
std::string taken_back(const std::string& shown, const Undone& undone, Recovered recovered)
{
    // The first case that fits gives the whole sentence, so files that could not be removed are
    // told before anything else.
    if (!undone.left.empty())
        return (undone.existed ? shown + " holds at the ten names what it held"
                               : shown + ", made for it, holds none of the ten") +
               ", but not removed: " + listed(undone.left) + "; the next copy into " + shown +
               " removes them";
    if (!undone.removed.empty())
        return undone.removed + ", made for it, is removed";
    // Tested before the cases below, which would otherwise call the folder as it was with
    // leftovers still in it.
    if (recovered == Recovered::partly)
        return shown + " still holds what an interrupted copy left";
    if (undone.existed && recovered == Recovered::wholly)
        return shown + " holds what it held before an interrupted copy, whose leftovers are removed";
    if (undone.existed)
        return shown + " is as it was";
    // Reached where the folder did not exist before and no removal is reported; callers then leave
    // out their separator too.
    return {};
}

std::string not_taken_back(const std::string& shown, const Undone& undone)
{
    std::string text = "not all is taken back: " + shown + " holds";
    if (!undone.fresh.empty())
        text += " the new " + listed(undone.fresh);
    // The comma is needed only after a list of new files: with A new and B emptied it reads "holds
    // the new A, nothing at B".
    if (!undone.emptied.empty())
        text += std::string(undone.fresh.empty() ? "" : ",") + " nothing at " + listed(undone.emptied);
    return text + " and the rest of the ten as they were; beside them " + listed(undone.left) +
           ", for the next copy into " + shown + " to take the copy back";
}

}  // namespace

std::string undone_line(const std::string& shown, const Undone& undone, Recovered recovered)
{
    if (!undone.whole())
        return not_taken_back(shown, undone);
    const std::string holds = taken_back(shown, undone, recovered);
    return "nothing copied" + (holds.empty() ? "" : ": " + holds);
}

std::string ended_line(const std::string& shown, const std::string& why, const Undone& undone,
                       Recovered recovered)
{
    return "cannot copy to " + shown + ": " + why + "; " + undone_line(shown, undone, recovered);
}

std::string changed_line(const std::string& shown, const std::string& problem, const Undone& undone,
                         Recovered recovered)
{
    // Takes the helpers' text directly, since undone_line would say "nothing copied" a second
    // time.
    const std::string holds =
        undone.whole() ? taken_back(shown, undone, recovered) : not_taken_back(shown, undone);
    return "nothing copied to " + shown + ": a file changed after the check: " + problem +
           (holds.empty() ? "" : "; " + holds);
}

std::string stopped_by(const std::string& signal) { return "stopped by " + signal; }

std::string recovered_line(const std::string& shown, const Recovery& done)
{
    if (done.state == Recovered::nothing)
        return "nothing to recover in " + shown + ": no interrupted copy left files there";
    // Either sign means earlier contents came back, so both counts are given, even a 0; otherwise
    // the line speaks of removal alone.
    if (done.undone || done.put_back > 0)
        return "put back what " + shown + " held before an interrupted copy (" +
               std::to_string(done.put_back) + " put back, " + std::to_string(done.removed) + " removed)";
    return "removed the " + (done.removed == 1 ? std::string("file") : std::to_string(done.removed) + " files") +
           " an interrupted copy left in " + shown;
}

std::string copied_line(const std::string& shown, const Recovery& recovered, const Finished& finished)
{
    const std::vector<std::string> names(kPackageLayout.files, kPackageLayout.files + 10);
    std::string line =
        (recovered.state == Recovered::nothing ? "" : recovered_line(shown, recovered) + ", then ") +
        "copied the ten files to " + shown + " as " + listed(names);
    // Both remarks may apply; the second then joins on with "; and" in place of another "but".
    if (!finished.unsynced.empty())
        line += ", but " + shown + " cannot be synced: " + finished.unsynced;
    if (!finished.stay.empty())
        line += (finished.unsynced.empty() ? ", but " : "; and ") +
                std::string("the files it replaced stay beside them, as ") + listed(finished.stay) +
                "; the next copy into " + shown + " removes them";
    return line;
}

std::string leftovers_line(const Leftovers& leftovers, const std::string& recover)
{
    if (leftovers.empty())
        return {};
    // Does not wrap below zero: copy_leftovers counts each file but keeps at most 21 names, so 25
    // files give 4 more.
    const std::size_t more = leftovers.count - leftovers.first.size();
    return "left by an interrupted copy: " + listed(leftovers.first) +
           (more > 0 ? " and " + std::to_string(more) + " more" : "") +
           "; the next gen-check --copy-to into this folder " +
           (leftovers.puts_back ? "puts back what the folder held before that copy and removes "
                                : "removes ") +
           (leftovers.count == 1 ? "it" : "them") +
           (recover.empty() ? ""
            : leftovers.puts_back
                ? "; to put it back as it was: " + recover
                : "; to remove " + std::string(leftovers.count == 1 ? "it" : "them") + " now: " + recover) +
           "\n";
}

}  // namespace check
