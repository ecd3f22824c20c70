#include "summary.h"

#include <vector>

#include "calendar.h"

namespace check {

namespace {

std::string listed(const std::vector<std::string>& files)
{
    std::string text;
    for (const std::string& file : files)
        text += (text.empty() ? "" : ", ") + file;
    return text;
}

}  // namespace

std::string summary(const Provenance& found, const std::string& gen_at, const std::string& copy_back)
{
    if (found.runs.empty())
        return "no run found writes " + listed(found.unwritten);
    const auto head = [](const Run& run) {
        return "second " + std::to_string(run.second) + " (" + utc(run.second) + " UTC) writes ";
    };
    // In a package's folder gen-at would add a run's files beside the
    // package's: the run is written elsewhere and copied in.
    const std::string where = copy_back.empty() ? ": " : ", in a new folder: ";
    const auto again = [&](const Run& run) {
        return where + gen_at + " " + std::to_string(run.second) + (copy_back.empty() ? "" : " && " + copy_back);
    };
    if (found.runs.size() == 1) {
        const Run& run = found.runs.front();
        if (found.unwritten.empty())
            return head(run) + "all ten files; to write them again" + again(run);
        return head(run) + std::to_string(run.files.size()) + " of the ten files, not " +
               listed(found.unwritten) + "; to write its run again" + again(run);
    }
    std::string lines;
    for (const Run& run : found.runs)
        lines += head(run) + listed(run.files) + "; to write its run again" + again(run) + "\n";
    if (!found.unwritten.empty())
        lines += "no run found writes " + listed(found.unwritten) + "\n";
    lines.pop_back();
    return lines;
}

}  // namespace check
