#include "provenance.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <limits>
#include <string_view>
#include <system_error>
#include <thread>

#include "direction_counter.h"
#include "generator.h"
#include "rng.h"
#include "validate.h"
#include "workers.h"

namespace fs = std::filesystem;

namespace check {

namespace {

// The generator's step, modulo 2^31: bit 31 of the state never reaches a draw.
constexpr std::uint32_t kA = 214013u;
constexpr std::uint32_t kC = 2531011u;
constexpr std::uint32_t kMask = kStreams - 1;

constexpr std::uint32_t inverse(std::uint32_t a)
{
    std::uint32_t x = a;  // right in the lowest 3 bits; each round doubles that
    for (int i = 0; i < 5; ++i)
        x *= 2u - a * x;
    return x;
}
constexpr std::uint32_t kAInverse = inverse(kA);
static_assert(kA * kAInverse == 1u, "the multiplier is odd, so it has an inverse");

constexpr std::uint32_t step(std::uint32_t state) { return (state * kA + kC) & kMask; }
constexpr int draw(std::uint32_t state) { return static_cast<int>(state >> 16); }

// The stream whose first state is `first`.
constexpr std::uint32_t stream_of(std::uint32_t first) { return ((first - kC) * kAInverse) & kMask; }

// What the header's draws must give: (10a + b) mod 2001 for each centre
// coordinate and e mod 101 for n.
struct Target {
    int x, y, n;
};

bool target_of(Header h, Target& t)
{
    t = {1000 - h.x0, 1000 - h.y0, h.n - 99900};
    return t.x >= 0 && t.x <= 2000 && t.y >= 0 && t.y <= 2000 && t.n >= 0 && t.n <= 100;
}

// With draws a and b fixed by the first two states: are c, d and e right?
bool rest_fits(std::uint32_t second, const Target& t)
{
    const std::uint32_t third = step(second);
    const std::uint32_t fourth = step(third);
    if ((10 * draw(third) + draw(fourth)) % 2001 != t.y)
        return false;
    return draw(step(fourth)) % 101 == t.n;
}

bool fits(std::uint32_t first, const Target& t)
{
    const std::uint32_t second = step(first);
    return (10 * draw(first) + draw(second)) % 2001 == t.x && rest_fits(second, t);
}

long long floor_div(long long a, long long b)
{
    const long long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::uint32_t stream_of_second(long long t)
{
    return static_cast<std::uint32_t>(t - floor_div(t, kStreams) * static_cast<long long>(kStreams));
}

// The first complete lines of a file, each ending in "\n" (a CR LF turned to
// LF), read in bounded pieces.
std::string first_lines(const fs::path& path, std::size_t count, std::vector<std::string>& lines)
{
    PieceReader reader;
    std::string problem = reader.open(path, path.filename().string());
    if (!problem.empty())
        return problem;
    constexpr std::size_t kLongest = 64;
    std::string line;
    for (std::string_view piece = reader.next(); !piece.empty(); piece = reader.next()) {
        for (const char c : piece) {
            if (c != '\n') {
                line += c;
                if (line.size() > kLongest)
                    return {};
                continue;
            }
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line + '\n');
            line.clear();
            if (lines.size() == count)
                return {};
        }
    }
    return reader.error();
}

bool parse_header(std::string_view line, Header& h)
{
    const char* p = line.data();
    const char* end = p + line.size();
    int* fields[] = {&h.x0, &h.y0, &h.n};
    for (int* field : fields) {
        if (field != &h.x0) {
            if (p == end || *p != ' ')
                return false;
            ++p;
        }
        const std::from_chars_result r = std::from_chars(p, end, *field);
        if (r.ec != std::errc())
            return false;
        p = r.ptr;
    }
    return p == end - 1 && *p == '\n';
}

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

// Whether the file holds `expected` byte for byte, or, when `may_be_crlf`
// and its first line ends in CR LF, with every line feed as CR LF. Stops at
// the first byte that differs.
bool same_file(const fs::path& path, std::string_view expected, bool may_be_crlf)
{
    PieceReader reader;
    if (!reader.open(path, {}).empty())
        return false;
    const std::size_t first_lf = may_be_crlf ? expected.find('\n') : std::string_view::npos;
    bool crlf = false;
    bool cr_given = false;  // the CR of a CR LF matched, its line feed not yet
    std::size_t at = 0;
    for (std::string_view piece = reader.next(); !piece.empty(); piece = reader.next()) {
        for (const char c : piece) {
            if (at == expected.size())
                return false;
            if (at == first_lf && !cr_given)
                crlf = c == '\r';
            char want = expected[at];
            if (want == '\n' && crlf && !cr_given) {
                want = '\r';
                cr_given = true;
            } else {
                ++at;
                cr_given = false;
            }
            if (c != want)
                return false;
        }
    }
    return reader.error().empty() && at == expected.size() && !cr_given;
}

std::vector<std::string> differing_files(const fs::path& dir, std::uint32_t stream)
{
    std::vector<std::string> differing;
    gen::Rng rng(stream);
    gen::DirectionCounter counter;
    for (int t = 96; t <= 100; ++t) {
        const std::string stem = "." + std::to_string(t);
        gen::StringSink input;
        const int best = gen::write_input(input, rng, counter);
        if (!same_file(dir / (stem + ".in"), input.text, true))
            differing.push_back(stem + ".in");
        if (!same_file(dir / (stem + ".out"), std::to_string(best), false))
            differing.push_back(stem + ".out");
    }
    return differing;
}

}  // namespace

std::vector<std::uint32_t> streams_for_header(Header header, std::uint32_t first, std::uint32_t end)
{
    std::vector<std::uint32_t> found;
    Target t;
    if (!target_of(header, t))
        return found;
    constexpr std::uint64_t kLap = kStreams;
    // The first state is a·2^16 + L. For each a, the second draw b must be
    // one of the few values with (10a + b) mod 2001 == t.x; the second state,
    // base + L·kA, climbs by kA > 2^16 per L, so it meets b's window of 2^16
    // states at most once per lap of 2^31, and that L is found by division.
    for (std::uint32_t a = first; a < end && a < 0x8000u; ++a) {
        const std::uint64_t base = ((static_cast<std::uint64_t>(a) << 16) * kA + kC) & kMask;
        const int r = ((t.x - 10 * static_cast<int>(a)) % 2001 + 2001) % 2001;
        for (std::uint64_t b = static_cast<std::uint64_t>(r); b < 0x8000u; b += 2001) {
            for (std::uint64_t low = b << 16;; low += kLap) {
                const std::uint64_t L = low > base ? (low - base + kA - 1) / kA : 0;
                if (L > 0xFFFFu)
                    break;
                const std::uint64_t second = base + L * kA;
                if (second > low + 0xFFFFu)
                    continue;
                if (rest_fits(static_cast<std::uint32_t>(second & kMask), t))
                    found.push_back(stream_of(static_cast<std::uint32_t>((a << 16) | L)));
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

bool header_fits(std::uint32_t s, Header header)
{
    Target t;
    return target_of(header, t) && fits(step(s & kMask), t);
}

long long nearest_second(std::uint32_t stream, long long near)
{
    const long long s = stream & kMask;
    constexpr long long kLap = kStreams;
    // near = k·lap + r with 0 <= r < lap, worked out without overflow for any near.
    const long long k = floor_div(near, kLap);
    const long long d = near - k * kLap - s;  // near - (s + k·lap), in (-lap, lap)
    long long laps = d >= kLap / 2 ? k + 1 : d < -kLap / 2 ? k - 1 : k;
    // At the ends of the range the nearer second may not be one a long long holds.
    const long long lowest = std::numeric_limits<long long>::min() / kLap;
    const long long highest = (std::numeric_limits<long long>::max() - s) / kLap;
    laps = std::max(lowest, std::min(laps, highest));
    return s + laps * kLap;
}

std::string utc(long long second)
{
    const long long days = floor_div(second, 86400);
    const long long in_day = second - days * 86400;
    // Civil date from a day count: years of 400 from 0000-03-01.
    const long long z = days + 719468;
    const long long era = floor_div(z, 146097);
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char text[128];  // room for any long long year
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", year, month, day,
                  in_day / 3600, in_day / 60 % 60, in_day % 60);
    return text;
}

long long modified_second(const fs::path& path)
{
    PieceReader reader;
    if (reader.open(path, {}).empty())
        return reader.modified();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Provenance find_provenance(const fs::path& dir)
{
    Provenance result;
    const fs::path input = dir / ".96.in";
    // A header fits about five of the 2^31 streams; a few point lines more leave
    // no doubt.
    constexpr std::size_t kLines = 5;
    std::vector<std::string> lines;
    Header header{};
    if (!first_lines(input, kLines, lines).empty() || lines.empty() || !parse_header(lines[0], header))
        return result;

    const long long modified = modified_second(input);
    std::vector<std::uint32_t> fitting;
    constexpr long long kNear = 2 * 86400;
    for (long long t = modified - kNear; t <= modified + kNear; ++t) {
        const std::uint32_t s = stream_of_second(t);
        if (header_fits(s, header) && writes_first_lines(s, lines))
            fitting.push_back(s);
    }
    if (fitting.empty()) {
        const unsigned cores = std::thread::hardware_concurrency();
        for (const std::uint32_t s : search_all(header, cores == 0 ? 1 : cores))
            if (writes_first_lines(s, lines))
                fitting.push_back(s);
    }

    // Seldom more than one; then the run that writes most files wins.
    for (const std::uint32_t s : fitting) {
        std::vector<std::string> differing = differing_files(dir, s);
        const long long second = nearest_second(s, modified);
        const bool better = !result.found || differing.size() < result.differing.size() ||
                            (differing.size() == result.differing.size() &&
                             std::llabs(second - modified) < std::llabs(result.second - modified));
        if (better) {
            result.found = true;
            result.second = second;
            result.differing = std::move(differing);
        }
    }
    return result;
}

std::string summary(const Provenance& found)
{
    if (!found.found)
        return "no second writes .96.in";
    const std::string s = std::to_string(found.second);
    std::string line = "second " + s + " (" + utc(found.second) + " UTC) writes ";
    if (found.differing.empty())
        return line + "all ten files; to write them again: faketime '@" + s + "' gen";
    const std::size_t same = 10 - found.differing.size();
    line +=
        same == 0 ? std::string("none of the ten files whole") : std::to_string(same) + " of the ten files";
    line += ", not";
    for (std::size_t i = 0; i < found.differing.size(); ++i)
        line += (i == 0 ? " " : ", ") + found.differing[i];
    return line + "; to write its run again: faketime '@" + s + "' gen";
}

}  // namespace check
