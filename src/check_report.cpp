#include "check_report.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "os.h"
#include "package.h"
#include "provenance.h"
#include "summary.h"
#include "validate.h"
#include "workers.h"

namespace check {

namespace {

// Far more than the check's deepest call needs.
constexpr std::uint64_t kThreadStack = 256u << 10;

}  // namespace

int check_folder(const std::filesystem::path& dir, std::ostream& out, const std::string& gen_at,
                 const Layout& layout)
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
    std::vector<std::string> leftovers;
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
    out << summary(findings.provenance, gen_at) << '\n';
    if (!leftovers.empty()) {
        std::string names;
        bool undone = false;  // a record stands: the copy was killed before it was done
        for (const std::string& name : leftovers) {
            names += (names.empty() ? "" : ", ") + name;
            undone = undone || (name.size() > 5 && name.compare(name.size() - 5, 5, ".undo") == 0);
        }
        out << "left by an interrupted copy: " << names << "; the next gen-check --copy-to into this folder "
            << (undone ? "puts back what the folder held before that copy and removes " : "removes ")
            << (leftovers.size() == 1 ? "it" : "them") << '\n';
        status = 1;
    }
    return status;
}

}  // namespace check
