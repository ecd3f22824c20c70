/*
 * Puts what a search for runs found into words: which seconds write which files, which files are
 * cut short, and which no run writes. The summary first settles the case where nothing was found,
 * then goes one of two ways: with cut files it gathers runs and cuts by second into one list,
 * without them it goes through the runs as they stand. Either way one run alone gets a single
 * sentence, and several get a line each. The text for replaced files reads the same findings but
 * gives no command.
 */
#include "summary.h"

#include <algorithm>
#include <vector>

#include "calendar.h"
#include "folder.h"
#include "shell_word.h"

namespace check {

std::string listed(const std::vector<std::string>& files)
{
    std::string text;
    for (const std::string& file : files)
        text += (text.empty() ? "" : ", ") + file;
    return text;
}

namespace {

// 57602 as "57,602".
std::string grouped(long long n)
{
    std::string digits = std::to_string(n);
    // Commas go in from the right, so the places still to come don't shift: 1234567 becomes
    // 1234,567 and then 1,234,567. The test for a minus sign keeps -123 from becoming -,123.
    for (std::size_t at = digits.size(); at > 3 && digits[at - 4] != '-'; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

std::string counted(long long n, const char* one, const char* many)
{
    return grouped(n) + " " + (n == 1 ? one : many);
}

std::string cut_text(const Cut& c)
{
    std::string held;
    // An odd index is an answer file, told in bytes whatever its line count. Elsewhere a zero part
    // is left out, and where both are zero the text says "0 bytes".
    if (c.index % 2 == 1 || c.lines == 0)
        held = counted(c.bytes, "byte", "bytes");
    else if (c.bytes == 0)
        held = counted(c.lines, "line", "lines");
    else
        held = counted(c.lines, "line", "lines") + " and " + counted(c.bytes, "byte", "bytes");
    return "the first " + held + " of " + c.file + ", which is cut short there";
}

// A run as the summary names it: the files it writes whole, those cut short
// from its own, and the first of them all.
struct Named {
    long long second = 0;
    std::vector<std::string> files;
    // These point into the cuts of the Provenance being summed up, which must outlive them
    // unchanged.
    std::vector<const Cut*> cuts;
    // 10 is one past the last file's index, so a run with no file sorts last.
    std::size_t first = 10;
};

std::size_t index_of(const std::string& file)
{
    std::size_t i = 0;
    while (i < 10 && file != kFiles[i])
        ++i;
    return i;
}

}  // namespace

std::string summary(const Provenance& found, const std::string& gen_at, const std::string& copy_back)
{
    // Past this, runs or cuts hold something, so the lines built below are never empty when their
    // last character is taken off.
    if (found.runs.empty() && found.cut.empty())
        return "no run found writes " + listed(found.unwritten);
    const auto head = [](const auto& run) {
        return "second " + std::to_string(run.second) + " (" + utc(run.second) + " UTC) writes ";
    };
    // In a package's folder gen-at would add a run's files beside the
    // package's: the run is written elsewhere and copied in.
    const std::string where = copy_back.empty() ? ": " : ", in a new folder: " + into_new_folder() + " && ";
    const auto again = [&](const auto& run) {
        return where + gen_at + " " + std::to_string(run.second) +
               (copy_back.empty() ? "" : " && " + copy_back);
    };
    if (!found.cut.empty()) {
        // Each cut file with its run, found for other files or for it alone,
        // in the order of the first file each is named for.
        std::vector<Named> named;
        for (const Run& run : found.runs) {
            Named n;
            n.second = run.second;
            n.files = run.files;
            // Takes the run's files to be in the order of kFiles, so that the front one has the
            // lowest index.
            n.first = run.files.empty() ? 10 : index_of(run.files.front());
            named.push_back(n);
        }
        for (const Cut& c : found.cut) {
            auto it = std::find_if(named.begin(), named.end(),
                                   [&c](const Named& n) { return n.second == c.second; });
            if (it == named.end()) {
                named.push_back({c.second, {}, {}, c.index});
                // The push may have moved the vector's elements, which leaves the old iterator
                // invalid.
                it = named.end() - 1;
            }
            it->cuts.push_back(&c);
            it->first = std::min(it->first, c.index);
        }
        // Stable, so that runs with the same first file keep the order they were found in.
        std::stable_sort(named.begin(), named.end(),
                         [](const Named& a, const Named& b) { return a.first < b.first; });
        std::vector<std::string> others;
        // A file cut short can also be listed as unwritten; it is left out here, since its run's
        // text already names it.
        for (const std::string& file : found.unwritten)
            if (std::none_of(found.cut.begin(), found.cut.end(),
                             [&file](const Cut& c) { return c.file == file; }))
                others.push_back(file);
        const auto cuts = [](const Named& n) {
            std::string text;
            for (const Cut* c : n.cuts)
                text += (text.empty() ? "" : " and ") + cut_text(*c);
            return text;
        };
        if (named.size() == 1) {
            const Named& n = named.front();
            return head(n) +
                   (n.files.empty() ? "" : std::to_string(n.files.size()) + " of the ten files and ") +
                   cuts(n) + (others.empty() ? "" : ", and not " + listed(others)) +
                   "; to write its run again" + again(n);
        }
        std::string lines;
        for (const Named& n : named)
            lines += head(n) + listed(n.files) + (n.files.empty() || n.cuts.empty() ? "" : " and ") +
                     cuts(n) + "; to write its run again" + again(n) + "\n";
        if (!others.empty())
            lines += "no run found writes " + listed(others) + "\n";
        lines.pop_back();
        return lines;
    }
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
    // Each line was added with its line feed; the last one goes, as the summary ends without.
    lines.pop_back();
    return lines;
}

std::string replaced(const Provenance& found, const std::vector<std::string>& files)
{
    if (files.empty())
        return {};
    std::vector<std::string> seconds;
    for (const Run& run : found.runs)
        seconds.push_back(std::to_string(run.second) + " (" + utc(run.second) + " UTC)");
    // Only this part depends on which files were given: the seconds above are those of every run
    // found.
    const bool of_no_run = std::any_of(files.begin(), files.end(), [&found](const std::string& file) {
        return std::find(found.unwritten.begin(), found.unwritten.end(), file) != found.unwritten.end();
    });
    std::string text;
    if (!seconds.empty()) {
        // Copied before the pop, which destroys the original. The list is then empty exactly when
        // there was one second; three give "seconds A, B and C".
        const std::string last = seconds.back();
        seconds.pop_back();
        text = "the files of " + std::string(seconds.empty() ? "second " : "seconds ") + listed(seconds) +
               (seconds.empty() ? "" : " and ") + last;
    }
    if (of_no_run)
        text += (text.empty() ? "" : " and ") + std::string("files of no run");
    return text;
}

}  // namespace check
