#include "check_report.h"

#include <future>
#include <string>
#include <vector>

#include "provenance.h"
#include "validate.h"

namespace check {

int check_folder(const std::filesystem::path& dir, std::ostream& out)
{
    // The test cases and the search share nothing: each goes on a core of its own.
    auto provenance = std::async(std::launch::async, [&dir] { return find_provenance(dir); });
    std::vector<std::future<CaseVerdict>> cases;
    for (int t = 96; t <= 100; ++t)
        cases.push_back(std::async(std::launch::async, [&dir, t] { return check_case(dir, t); }));

    int status = 0;
    for (int t = 96; t <= 100; ++t) {
        const CaseVerdict v = cases[static_cast<std::size_t>(t - 96)].get();
        if (v.problem.empty()) {
            out << t << " ok: n = " << v.n << ", answer " << v.answer << '\n';
        } else {
            out << t << " bad: " << v.problem << '\n';
            status = 1;
        }
    }
    out << summary(provenance.get()) << '\n';
    return status;
}

}  // namespace check
