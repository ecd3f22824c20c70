#include "check_report.h"

#include <functional>
#include <string>
#include <vector>

#include "provenance.h"
#include "summary.h"
#include "validate.h"
#include "workers.h"

namespace check {

int check_folder(const std::filesystem::path& dir, std::ostream& out, const std::string& gen_at,
                 const Layout& layout)
{
    // The test cases and the search share nothing: each goes on a core of its own.
    Provenance provenance;
    std::vector<CaseVerdict> cases(5);
    std::vector<std::function<void()>> jobs = {[&] { provenance = find_provenance(dir, layout); }};
    for (int t = 96; t <= 100; ++t)
        jobs.push_back([&, t] { cases[static_cast<std::size_t>(t - 96)] = check_case(dir, t, layout); });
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
