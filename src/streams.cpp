#include "streams.h"

#include <algorithm>
#include <functional>

#include "rng.h"
#include "workers.h"

namespace check {

namespace {

// The generator's step, modulo 2^31: bit 31 of the state never reaches a draw.
constexpr std::uint32_t kA = gen::Rng::kMultiplier;
constexpr std::uint32_t kC = gen::Rng::kIncrement;
constexpr std::uint32_t kMask = kStreamMask;

constexpr std::uint32_t step(std::uint32_t state) { return gen::Rng::next(state) & kMask; }
constexpr int draw(std::uint32_t state) { return gen::Rng::draw_of(state); }

// What the draws of two states in a row give a centre coordinate: (10a + b)
// mod 2001, in unsigned arithmetic.
constexpr std::uint32_t coordinate_of(std::uint32_t a_state, std::uint32_t b_state)
{
    return (10u * static_cast<std::uint32_t>(draw(a_state)) + static_cast<std::uint32_t>(draw(b_state))) %
           2001u;
}

// The stream whose first state is `first`.
constexpr std::uint32_t stream_of(std::uint32_t first) { return gen::Rng::previous(first) & kMask; }

// What the header's draws must give: (10a + b) mod 2001 for each centre
// coordinate and e mod 101 for n.
struct Target {
    int x, y, n;
};

bool target_of(Header h, Target& t)
{
    t = {gen::residue_of(h.centre.x), gen::residue_of(h.centre.y), h.n - 99900};
    return t.x >= 0 && t.x <= 2000 && t.y >= 0 && t.y <= 2000 && t.n >= 0 && t.n <= 100;
}

// With draws a and b fixed by the first two states: are c, d and e right?
bool rest_fits(std::uint32_t second, const Target& t)
{
    const std::uint32_t third = step(second);
    const std::uint32_t fourth = step(third);
    if (coordinate_of(third, fourth) != static_cast<std::uint32_t>(t.y))
        return false;
    return draw(step(fourth)) % 101 == t.n;
}

bool fits(std::uint32_t first, const Target& t)
{
    const std::uint32_t second = step(first);
    return coordinate_of(first, second) == static_cast<std::uint32_t>(t.x) && rest_fits(second, t);
}

}  // namespace

namespace {

// The first state is a·2^16 + L, so the second is, modulo 2^31,
// ((a·kA + h(L)) mod 2^15)·2^16 + l(L), where h(L)·2^16 + l(L) is
// L·kA + kC modulo 2^31: its draw b is a·kA + h(L) modulo 2^15. The values
// of L for each h, listed once, give for each draw a and each b that fits
// beside it the few L, without a search.
struct LowsByHigh {
    std::uint32_t begin[0x8001];  // of the Ls of each h
    std::uint16_t low[0x10000];
};

const LowsByHigh& lows_by_high()
{
    static const LowsByHigh* const table = [] {
        auto* t = new LowsByHigh{};
        const auto high = [](std::uint32_t L) { return ((L * kA + kC) & kMask) >> 16; };
        for (std::uint32_t L = 0; L < 0x10000u; ++L)
            ++t->begin[high(L) + 1];
        for (std::uint32_t h = 0; h < 0x8000u; ++h)
            t->begin[h + 1] += t->begin[h];
        std::vector<std::uint32_t> next(t->begin, t->begin + 0x8000);
        for (std::uint32_t L = 0; L < 0x10000u; ++L)
            t->low[next[high(L)]++] = static_cast<std::uint16_t>(L);
        return t;
    }();
    return *table;
}

}  // namespace

std::vector<std::uint32_t> streams_for_header(Header header, std::uint32_t first, std::uint32_t end)
{
    std::vector<std::uint32_t> found;
    Target t;
    if (!target_of(header, t))
        return found;
    const LowsByHigh& lows = lows_by_high();
    // For each a, the second draw b must be one of the few values with
    // (10a + b) mod 2001 == t.x.
    for (std::uint32_t a = first; a < end && a < 0x8000u; ++a) {
        const std::uint32_t a_part = (a * kA) & 0x7FFFu;
        const int r = ((t.x - 10 * static_cast<int>(a)) % 2001 + 2001) % 2001;
        for (std::uint32_t b = static_cast<std::uint32_t>(r); b < 0x8000u; b += 2001) {
            const std::uint32_t h = (b - a_part) & 0x7FFFu;
            for (std::uint32_t i = lows.begin[h]; i < lows.begin[h + 1]; ++i) {
                const std::uint32_t L = lows.low[i];
                const std::uint32_t second = (b << 16) | ((L * kA + kC) & 0xFFFFu);
                if (rest_fits(second, t))
                    found.push_back(stream_of((a << 16) | L));
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::uint32_t> search_all(Header header, unsigned threads)
{
    threads = std::max(1u, std::min(threads, 0x8000u));
    std::vector<std::vector<std::uint32_t>> parts(threads);
    std::vector<std::function<void()>> shares;
    for (unsigned i = 0; i < threads; ++i) {
        const std::uint32_t first = 0x8000u * i / threads;
        const std::uint32_t end = 0x8000u * (i + 1) / threads;
        shares.push_back(
            [&parts, i, header, first, end] { parts[i] = streams_for_header(header, first, end); });
    }
    run_all(shares);
    std::vector<std::uint32_t> all;
    for (const std::vector<std::uint32_t>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    std::sort(all.begin(), all.end());
    return all;
}

std::vector<std::uint32_t> streams_of_seconds(Header header, long long first, long long last)
{
    std::vector<std::uint32_t> found;
    Target t;
    if (first > last || !target_of(header, t))
        return found;
    const std::uint64_t count = static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first) + 1;
    const std::uint32_t base = static_cast<std::uint32_t>(first);
    const std::uint32_t x = static_cast<std::uint32_t>(t.x);
    // 64 seconds at a time, with no branch: which of them give the centre's
    // x; then the rest of the header for those few.
    for (std::uint64_t done = 0; done < count; done += 64) {
        const std::uint32_t at = base + static_cast<std::uint32_t>(done);
        const unsigned block = count - done < 64 ? static_cast<unsigned>(count - done) : 64;
        std::uint64_t hits = 0;
        for (unsigned k = 0; k < block; ++k) {
            const std::uint32_t first_state = step((at + k) & kMask), second = step(first_state);
            hits |= static_cast<std::uint64_t>(coordinate_of(first_state, second) == x) << k;
        }
        for (unsigned k = 0; hits != 0; ++k, hits >>= 1)
            if ((hits & 1) != 0 && rest_fits(step(step((at + k) & kMask)), t))
                found.push_back((at + k) & kMask);
    }
    return found;
}

bool header_fits(std::uint32_t s, Header header)
{
    Target t;
    return target_of(header, t) && fits(step(s & kMask), t);
}

}  // namespace check
