#include "check_report.h"

#include <future>
#include <string>
#include <system_error>
#include <vector>

#include "provenance.h"
#include "validate.h"

namespace check {

namespace {

// On a thread of its own where one can be had; else on this one, when asked.
template <class Work>
auto start(Work work) -> std::future<decltype(work())>
{
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, work);
    }
}

}  // namespace

int check_folder(const std::filesystem::path& dir, std::ostream& out)
{
    // The test cases and the search share nothing: each goes on a core of its own.
    auto provenance = start([&dir] { return find_provenance(dir); });
    std::vector<std::future<CaseVerdict>> cases;
    for (int t = 96; t <= 100; ++t)
        cases.push_back(start([&dir, t] { return check_case(dir, t); }));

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
