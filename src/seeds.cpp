#include "seeds.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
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

// The residues modulo 2001 (what gives a coordinate) of the `count` draws
// that follow `state`, each with the draw's lowest bit (what makes a point
// vertical) above it, in eight chains beside each other, so that no draw
// waits for the one before.
constexpr std::uint16_t kResidue = 0x7FF, kOdd = 0x8000;

std::uint16_t residue_and_parity(std::uint32_t draw)
{
    return static_cast<std::uint16_t>(draw % 2001u | (draw & 1u) << 15);
}

std::unique_ptr<std::uint16_t[]> residues(std::uint32_t state, std::size_t count)
{
    constexpr int kChains = 8;
    constexpr std::uint32_t plus = gen::Rng::forward(0, kChains), mult = gen::Rng::forward(1, kChains) - plus;
    std::unique_ptr<std::uint16_t[]> out(new std::uint16_t[count]);  // each written once, so not zeroed first
    std::uint32_t s[kChains];
    for (std::uint32_t& one : s)
        one = state = gen::Rng::next(state);
    std::size_t i = 0;
    for (; i + kChains <= count; i += kChains)
        for (int k = 0; k < kChains; ++k) {
            out[i + k] = residue_and_parity((s[k] >> 16) & 0x7FFFu);
            s[k] = s[k] * mult + plus;
        }
    for (int k = 0; i < count; ++i, ++k)
        out[i] = residue_and_parity(static_cast<std::uint32_t>(gen::Rng::draw_of(s[k])));
    return out;
}

// Where the centre does not stick, a test case's draws differ from the plain
// count by two for each candidate on the centre or the centre swapped: a
// pair of draws, at the place of a point's first. Given the places of such
// pairs from its first draw on (`pairs`, ascending), whether exactly
// `redraws` of its n points have one.
bool has_redraws(const std::vector<std::size_t>& pairs, std::size_t first, int n, std::uint64_t redraws)
{
    std::size_t q = first + gen::kHeaderDraws;  // the first draw of the next point
    std::uint64_t left = static_cast<std::uint64_t>(n), found = 0;
    for (const std::size_t p : pairs) {
        if (p < q || (p - q) % gen::kPointDraws != 0)
            continue;
        const std::uint64_t points = (p - q) / gen::kPointDraws;
        if (points >= left)
            break;
        left -= points;
        if (++found > redraws)
            return false;
        q = p + gen::kRedrawDraws;
    }
    return found == redraws;
}

// Where the centre sticks, whether the test case whose first draw is the
// `first` of the draws `r` ends with the last of them: its points followed
// one by one over the draws already made, as skip_test_case follows them,
// those drawn anew among them.
bool ends_at(const std::uint16_t* r, std::size_t first, std::size_t end, gen::Header h)
{
    const int kx = gen::residue_of(h.centre.x), ky = gen::residue_of(h.centre.y);
    std::size_t q = first + gen::kHeaderDraws;  // the first draw of the next point
    for (int i = 0; i < h.n;) {
        if (q + gen::kPointDraws > end)
            return false;
        const int a = r[q] & kResidue, b = r[q + 1] & kResidue;
        if ((a == kx && b == ky) || (a == ky && b == kx)) {
            q += gen::kRedrawDraws;
            continue;
        }
        // Drawn anew where it lands on the centre, told without a branch.
        const int vertical = (r[q + 2] & kOdd) == 0;
        q += gen::kPointDraws;
        i += !((vertical & (b == ky)) | ((1 - vertical) & (a == kx)));
    }
    return q == end;
}

}  // namespace

// For each count of draws the test case may have taken, the header it would
// have tells whether that count can be. The draws that lead to `next` are
// then made once for all the counts kept where the centre does not stick:
// the places of the pairs of draws on its centre, found for all counts in
// one pass, tell how many candidates it redraws. Where it sticks, seldom,
// the test case is drawn without its lines to see where it ends.
std::vector<std::uint32_t> earlier_starts(std::uint32_t next)
{
    struct Maybe {
        std::size_t first;  // of its draws, counted from `earliest`
        std::uint32_t start;
        gen::Header header;
        bool sticks;
        std::uint64_t redraws;  // where it does not stick
        std::vector<std::size_t> pairs;
    };
    std::vector<Maybe> maybe;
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
        const bool sticks = gen::sticks(h.centre);
        if (sticks ? extra <= kMostExtra
                   : extra % gen::kRedrawDraws == 0 && extra <= gen::kRedrawDraws * kMostRedraws)
            maybe.push_back({static_cast<std::size_t>(kMostDraws - draws),
                             start,
                             h,
                             sticks,
                             extra / gen::kRedrawDraws,
                             {}});
    }
    if (maybe.empty())
        return found;

    // The draws from `earliest` to `next`, and in them every pair on the
    // centre, or the centre swapped, of any test case that may end there.
    const std::uint32_t earliest = gen::Rng::backward(next, kMostDraws);
    const std::unique_ptr<std::uint16_t[]> r = residues(earliest, kMostDraws);
    // For each residue, the counts whose pair begins with it, each with the
    // residue that must follow: a list through `pairs_at`, so that a draw
    // is held only against the few counts it can begin a pair of.
    struct PairOf {
        int second;
        std::size_t maybe;
        int next;  // in the list of the same first residue, or -1
    };
    std::vector<int> first_pair(2001, -1);
    std::vector<PairOf> pairs_at;
    for (std::size_t i = 0; i < maybe.size(); ++i) {
        const Maybe& m = maybe[i];
        if (m.sticks)
            continue;
        const int kx = gen::residue_of(m.header.centre.x), ky = gen::residue_of(m.header.centre.y);
        pairs_at.push_back({ky, i, first_pair[static_cast<std::size_t>(kx)]});
        first_pair[static_cast<std::size_t>(kx)] = static_cast<int>(pairs_at.size() - 1);
        if (ky != kx) {
            pairs_at.push_back({kx, i, first_pair[static_cast<std::size_t>(ky)]});
            first_pair[static_cast<std::size_t>(ky)] = static_cast<int>(pairs_at.size() - 1);
        }
    }
    for (std::size_t p = 0; !pairs_at.empty() && p + 1 < kMostDraws; ++p) {
        for (int e = first_pair[r[p] & kResidue]; e >= 0;) {
            const PairOf& pair = pairs_at[static_cast<std::size_t>(e)];
            Maybe& m = maybe[pair.maybe];
            if (p >= m.first && (r[p + 1] & kResidue) == pair.second)
                m.pairs.push_back(p);
            e = pair.next;
        }
    }
    for (const Maybe& m : maybe)
        if (m.sticks ? ends_at(r.get(), m.first, kMostDraws, m.header)
                     : has_redraws(m.pairs, m.first, m.header.n, m.redraws))
            found.push_back(m.start & kMask);
    std::sort(found.begin(), found.end());
    return found;
}
// The states that draw its header and lines, but those `known`, then, for
// each test case before it, every state it could have begun in.
std::vector<std::uint32_t> seeds_for(const Opening& opening, std::size_t test,
                                     const std::vector<std::uint32_t>& known,
                                     std::vector<std::array<std::uint32_t, 5>>* traces)
{
    std::vector<std::uint32_t> starts;
    if (test == 0) {
        // Files are most often checked soon after they were written.
        constexpr long long kNear = 2 * 86400;
        const long long m = opening.modified;
        const long long first = m < std::numeric_limits<long long>::min() + kNear ? m : m - kNear;
        const long long last = m > std::numeric_limits<long long>::max() - kNear ? m : m + kNear;
        for (const std::uint32_t s : streams_of_seconds(opening.header, first, last))
            if (writes_first_lines(s, opening.lines))
                starts.push_back(s);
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
    // Each state with the states its run begins the test cases in, from it
    // up to `test`.
    struct Traced {
        std::uint32_t state;
        std::array<std::uint32_t, 5> at;
    };
    std::vector<Traced> traced;
    for (const std::uint32_t s : starts) {
        traced.push_back({s, {}});
        traced.back().at[test] = s;
    }
    for (std::size_t level = 0; level < test; ++level) {
        std::vector<std::vector<std::uint32_t>> found(traced.size());
        std::vector<std::function<void()>> jobs;
        for (std::size_t i = 0; i < traced.size(); ++i)
            jobs.push_back([&found, &traced, i] { found[i] = earlier_starts(traced[i].state); });
        run_all(jobs);
        std::vector<Traced> earlier;
        for (std::size_t i = 0; i < traced.size(); ++i)
            for (const std::uint32_t e : found[i]) {
                earlier.push_back(traced[i]);
                earlier.back().state = e;
                earlier.back().at[test - level - 1] = e;
            }
        std::stable_sort(earlier.begin(), earlier.end(),
                         [](const Traced& a, const Traced& b) { return a.state < b.state; });
        earlier.erase(std::unique(earlier.begin(), earlier.end(),
                                  [](const Traced& a, const Traced& b) { return a.state == b.state; }),
                      earlier.end());
        if (earlier.size() > kMostCandidates)
            earlier.resize(kMostCandidates);
        traced = std::move(earlier);
    }
    starts.clear();
    if (traces != nullptr)
        traces->clear();
    for (const Traced& t : traced) {
        starts.push_back(t.state);
        if (traces != nullptr)
            traces->push_back(t.at);
    }
    return starts;
}

}  // namespace check
