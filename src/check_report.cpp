#include "check_report.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "copy_lines.h"
#include "copy_names.h"
#include "os.h"
#include "provenance.h"
#include "shell_word.h"
#include "summary.h"
#include "validate.h"
#include "workers.h"

namespace check {

namespace {

// Far more than the check's deepest call needs.
constexpr std::uint64_t kThreadStack = 256u << 10;

}  // namespace

std::string unfit(const std::filesystem::path& dir, const std::string& shown, const std::string& whole,
                  const std::string& gen_check)
{
    const NamesIn run = names_in(dir, kRunLayout);
    const NamesIn package = names_in(dir, kPackageLayout);
    if (run.count() == 0 && package.count() == 0)
        return shown +
               " holds none of the ten files, neither a run's .96.in ... .100.out nor a package's "
               "96.in ... 100.ans: it may be the wrong folder";
    if (run.count() == 0 || package.count() == 0)
        return {};
    const auto present = [](const NamesIn& names, const Layout& layout) {
        if (names.count() == 10)
            return std::string("all ten, ") + layout.files[0] + " ... " + layout.files[9];
        std::string list;
        for (int i = 0; i < 10; ++i)
            if (names.at[i])
                list += (list.empty() ? "" : ", ") + std::string(layout.files[i]);
        return list;
    };
    // Checked as one, the files a verifier reads could pass unseen beside
    // valid ones of the other form. The run's files go, whose hidden names
    // a package does not hold; most often a run there by mistake.
    std::vector<std::string> moved;
    for (int i = 0; i < 10; ++i)
        if (run.at[i])
            moved.push_back(kRunLayout.files[i]);
    return shown + " holds both a run's files (" + present(run, kRunLayout) + ") and a package's (" +
           present(package, kPackageLayout) +
           "): neither is checked; to move the run's files into a folder of their own and check them "
           "there: " +
           moved_into_new_folder(whole, moved) + " && " + gen_check;
}

int check_folder(const std::filesystem::path& dir, std::ostream& out, const std::string& gen_at,
                 const Layout& layout, const std::string& copy_back, const std::string& recover)
{
    // Stacks of a known size, whatever `ulimit -s` gave the process; and the
    // cores counted before any file is open (see cores()).
    os::set_thread_stack_size(kThreadStack);
    cores();
    // All of it on a thread, the caller only waiting: its stack is the
    // process's, as small as `ulimit -s` makes it.
    Findings findings;
    // Files of a copy killed part-way: what the ten files are is not what
    // the folder will hold once the next copy has taken them away.
    Leftovers leftovers;
    run_on_thread([&] {
        findings = examine_folder(dir, layout);
        leftovers = copy_leftovers(dir);
    });

    int status = 0;
    for (int t = 96; t <= 100; ++t) {
        const CaseVerdict& v = findings.cases[t - 96];
        if (v.problem.empty()) {
            out << t << " ok: n = " << v.n << ", answer " << v.answer << '\n';
        } else {
            out << t << " bad: " << v.problem << '\n';
            status = 1;
        }
    }
    out << summary(findings.provenance, gen_at, copy_back) << '\n' << leftovers_line(leftovers, recover);
    return leftovers.empty() ? status : 1;
}

std::string replaced_in(const std::filesystem::path& dest)
{
    const NamesIn present = names_in(dest, kPackageLayout);
    std::vector<std::string> files;
    for (int i = 0; i < 10; ++i)
        if (present.at[i])
            files.push_back(kPackageLayout.files[i]);
    if (files.empty())
        return {};
    os::set_thread_stack_size(kThreadStack);
    std::string text;
    run_on_thread([&] {
        try {
            if (copy_leftovers(dest).empty())
                text = replaced(examine_folder(dest, kPackageLayout).provenance, files);
        } catch (const Unreadable&) {
            // The copy meets the same fault and tells it.
        }
    });
    return text;
}

void report_leftovers(const std::filesystem::path& dir, std::ostream& out, const std::string& recover)
{
    os::set_thread_stack_size(kThreadStack);
    Leftovers leftovers;
    run_on_thread([&] { leftovers = copy_leftovers(dir); });
    out << leftovers_line(leftovers, recover);
}

}  // namespace check
