#include "seeds.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <string_view>

#include "direction_counter.h"
#include "generator.h"
#include "rng.h"
#include "workers.h"

namespace check {

namespace {

constexpr std::uint32_t kMask = kStreamMask;

// Takes the lines of a run while they match `lines`, and refuses the first
// that does not, or the one after the last, so that drawing stops there.
class PrefixSink : public gen::LineSink {
public:
    explicit PrefixSink(const std::vector<std::string>& lines) : lines_(lines) {}
    bool put(std::string_view line) override
    {
        if (next_ == lines_.size() || line != lines_[next_])
            return false;
        return ++next_ < lines_.size();
    }
    bool all_matched() const { return next_ == lines_.size(); }

private:
    const std::vector<std::string>& lines_;
    std::size_t next_ = 0;
};

bool writes_first_lines(std::uint32_t stream, const std::vector<std::string>& lines)
{
    gen::Rng rng(stream);
    gen::DirectionCounter counter;
    PrefixSink sink(lines);
    gen::write_input(sink, rng, counter);
    return sink.all_matched();
}

// How many redrawn candidates and points drawn anew the search allows one
// test case. A redraw comes about in some 5 % of test cases, so 12 in one
// are beyond any real chance; points drawn anew, some 50 in a test case
// whose centre sticks and none in any other, are allowed 400.
constexpr std::uint64_t kMostRedraws = 12;
constexpr std::uint64_t kMostAnew = 400;
constexpr std::uint64_t kMostExtra = gen::kRedrawDraws * kMostRedraws + gen::kAnewDraws * kMostAnew;
constexpr std::uint64_t kFewestDraws = gen::kHeaderDraws + gen::kPointDraws * 99900ull;
constexpr std::uint64_t kMostDraws = gen::kHeaderDraws + gen::kPointDraws * 100000ull + kMostExtra;

}  // namespace

// For each count of draws the test case may have taken, the header it would
// have tells whether that count can be, and drawing it confirms.
std::vector<std::uint32_t> earlier_starts(std::uint32_t next)
{
    std::vector<std::uint32_t> found;
    std::uint32_t start = gen::Rng::backward(next, kFewestDraws);
    for (std::uint64_t draws = kFewestDraws; draws <= kMostDraws;
         ++draws, start = gen::Rng::previous(start)) {
        gen::Rng rng(start);
        const gen::Header h = gen::draw_header(rng);
        const std::uint64_t plain = gen::kHeaderDraws + gen::kPointDraws * static_cast<std::uint64_t>(h.n);
        if (draws < plain)
            continue;
        const std::uint64_t extra = draws - plain;
        const bool can_be = gen::sticks(h.centre)
                                ? extra <= kMostExtra
                                : extra % gen::kRedrawDraws == 0 && extra <= gen::kRedrawDraws * kMostRedraws;
        if (!can_be)
            continue;
        gen::Rng whole(start);
        gen::skip_test_case(whole);
        if (((whole.state() ^ next) & kMask) == 0)
            found.push_back(start & kMask);
    }
    return found;
}
namespace {

// Seldom more than a few; past this many, the rest are not followed.
constexpr std::size_t kMostCandidates = 64;

}  // namespace

// The states that draw its header and lines, but those `known`, then, for
// each test case before it, every state it could have begun in.
std::vector<std::uint32_t> seeds_for(const Opening& opening, std::size_t test,
                                     const std::vector<std::uint32_t>& known)
{
    std::vector<std::uint32_t> starts;
    if (test == 0) {
        // Files are most often checked soon after they were written.
        constexpr long long kNear = 2 * 86400;
        const long long m = opening.modified;
        const long long first = m < std::numeric_limits<long long>::min() + kNear ? m : m - kNear;
        const long long last = m > std::numeric_limits<long long>::max() - kNear ? m : m + kNear;
        for (long long t = first;; ++t) {
            const std::uint32_t s = static_cast<std::uint32_t>(t) & kMask;
            if (header_fits(s, opening.header) && writes_first_lines(s, opening.lines))
                starts.push_back(s);
            if (t == last)
                break;
        }
    }
    if (starts.empty()) {
        for (const std::uint32_t s : search_all(opening.header, cores()))
            if (writes_first_lines(s, opening.lines))
                starts.push_back(s);
    }
    starts.erase(std::remove_if(starts.begin(), starts.end(),
                                [&known](std::uint32_t s) {
                                    return std::find(known.begin(), known.end(), s) != known.end();
                                }),
                 starts.end());
    for (std::size_t level = 0; level < test; ++level) {
        std::vector<std::vector<std::uint32_t>> found(starts.size());
        std::vector<std::function<void()>> jobs;
        for (std::size_t i = 0; i < starts.size(); ++i)
            jobs.push_back([&found, &starts, i] { found[i] = earlier_starts(starts[i]); });
        run_all(jobs);
        starts.clear();
        for (const std::vector<std::uint32_t>& some : found)
            starts.insert(starts.end(), some.begin(), some.end());
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        if (starts.size() > kMostCandidates)
            starts.resize(kMostCandidates);
    }
    return starts;
}

}  // namespace check
