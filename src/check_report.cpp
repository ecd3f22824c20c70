#include "check_report.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "os.h"
#include "provenance.h"
#include "summary.h"
#include "validate.h"
#include "workers.h"

namespace check {

namespace {

// Far more than the check's deepest call needs.
constexpr std::uint64_t kThreadStack = 256u << 10;

}  // namespace

int check_folder(const std::filesystem::path& dir, std::ostream& out, const std::string& gen_at)
{
    // Stacks of a known size, whatever `ulimit -s` gave the process; and the
    // cores counted before any file is open (see cores()).
    os::set_thread_stack_size(kThreadStack);
    cores();
    // The test cases and the search share nothing: each goes on a core of its own.
    Provenance provenance;
    std::vector<CaseVerdict> cases(5);
    std::vector<std::function<void()>> jobs = {[&dir, &provenance] { provenance = find_provenance(dir); }};
    for (int t = 96; t <= 100; ++t)
        jobs.push_back([&dir, &cases, t] { cases[static_cast<std::size_t>(t - 96)] = check_case(dir, t); });
    run_all(jobs);

    int status = 0;
    for (int t = 96; t <= 100; ++t) {
        const CaseVerdict v = cases[static_cast<std::size_t>(t - 96)];
        if (v.problem.empty()) {
            out << t << " ok: n = " << v.n << ", answer " << v.answer << '\n';
        } else {
            out << t << " bad: " << v.problem << '\n';
            status = 1;
        }
    }
    out << summary(provenance, gen_at) << '\n';
    return status;
}

}  // namespace check
