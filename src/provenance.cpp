#include "provenance.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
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
constexpr std::uint32_t kA = gen::Rng::kMultiplier;
constexpr std::uint32_t kC = gen::Rng::kIncrement;
constexpr std::uint32_t kMask = kStreams - 1;

constexpr std::uint32_t step(std::uint32_t state) { return gen::Rng::next(state) & kMask; }
constexpr int draw(std::uint32_t state) { return gen::Rng::draw_of(state); }

// The stream whose first state is `first`.
constexpr std::uint32_t stream_of(std::uint32_t first) { return gen::Rng::previous(first) & kMask; }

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

const char* const kFiles[10] = {".96.in",  ".96.out", ".97.in",  ".97.out", ".98.in",
                                ".98.out", ".99.in",  ".99.out", ".100.in", ".100.out"};

// An input file's header and first point lines, each ending in "\n" (a
// CR LF turned to LF), and its modification time.
struct Opening {
    std::vector<std::string> lines;
    Header header{};
    long long modified = 0;
};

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

// False unless the file begins with a header and `count` - 1 point lines,
// read in bounded pieces.
bool read_opening(const fs::path& path, std::size_t count, Opening& opening)
{
    PieceReader reader;
    if (!reader.open(path, {}).empty())
        return false;
    opening.modified = reader.modified();
    constexpr std::size_t kLongest = 64;
    std::string line;
    for (std::string_view piece = reader.next(); !piece.empty(); piece = reader.next()) {
        for (const char c : piece) {
            if (c != '\n') {
                line += c;
                if (line.size() > kLongest)
                    return false;
                continue;
            }
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            opening.lines.push_back(line + '\n');
            line.clear();
            if (opening.lines.size() == count)
                return parse_header(opening.lines[0], opening.header);
        }
    }
    return false;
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

using Written = std::array<bool, 10>;

std::size_t count(const Written& written)
{
    return static_cast<std::size_t>(std::count(written.begin(), written.end(), true));
}

// Which of the folder's ten files the run of `stream` writes byte for byte.
Written written_by(const fs::path& dir, std::uint32_t stream)
{
    Written written{};
    gen::Rng rng(stream);
    gen::DirectionCounter counter;
    for (std::size_t t = 0; t < 5; ++t) {
        gen::StringSink input;
        const int best = gen::write_input(input, rng, counter);
        written[2 * t] = same_file(dir / kFiles[2 * t], input.text, true);
        written[2 * t + 1] = same_file(dir / kFiles[2 * t + 1], std::to_string(best), false);
    }
    return written;
}

// How many redrawn candidates and points drawn anew the search allows one
// test case. A redraw comes about once in some 20 test cases, so 12 in one
// are beyond any real chance; points drawn anew, some 50 in a test case
// whose centre sticks and none in any other, are allowed 400.
constexpr std::uint64_t kMostRedraws = 12;
constexpr std::uint64_t kMostAnew = 400;
constexpr std::uint64_t kMostExtra = gen::kRedrawDraws * kMostRedraws + gen::kAnewDraws * kMostAnew;
constexpr std::uint64_t kFewestDraws = gen::kHeaderDraws + gen::kPointDraws * 99900ull;
constexpr std::uint64_t kMostDraws = gen::kHeaderDraws + gen::kPointDraws * 100000ull + kMostExtra;

// The states a test case can begin in, modulo 2^31, for the next to begin
// in `next`. For each count of draws it may have taken, the header it would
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
    // Not days · 86400, which overflows in the first day a long long holds.
    long long days = second / 86400;
    long long in_day = second % 86400;
    if (in_day < 0) {
        in_day += 86400;
        --days;
    }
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

namespace {

long long modified_second(const fs::path& path)
{
    PieceReader reader;
    if (reader.open(path, {}).empty())
        return reader.modified();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Seldom more than a few; past this many, the rest are not followed.
constexpr std::size_t kMostCandidates = 64;

// The streams whose run writes `opening` as the first lines of test case
// `test` (0 for 96): the states that draw its header and lines, but those
// `known`, then, for each test case before it, every state it could have
// begun in.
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
        const unsigned cores = std::thread::hardware_concurrency();
        for (const std::uint32_t s : search_all(opening.header, cores == 0 ? 1 : cores))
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

unsigned long long distance(long long a, long long b)
{
    return a < b ? static_cast<unsigned long long>(b) - static_cast<unsigned long long>(a)
                 : static_cast<unsigned long long>(a) - static_cast<unsigned long long>(b);
}

std::string listed(const std::vector<std::string>& files)
{
    std::string text;
    for (const std::string& file : files)
        text += (text.empty() ? "" : ", ") + file;
    return text;
}

}  // namespace

Provenance find_provenance(const fs::path& dir)
{
    struct Found {
        std::uint32_t stream;
        Written writes;
        long long modified;  // of the input file it was found from
    };
    std::vector<Found> runs;
    // A header fits about five of the 2^31 streams; a few point lines more leave no doubt.
    constexpr std::size_t kLines = 5;
    for (std::size_t test = 0; test < 5; ++test) {
        const std::size_t input = 2 * test;
        if (std::any_of(runs.begin(), runs.end(), [input](const Found& r) { return r.writes[input]; }))
            continue;
        Opening opening;
        if (!read_opening(dir / kFiles[input], kLines, opening))
            continue;
        // Of the runs that write these lines, the one that writes most files,
        // then the one nearest in time.
        bool any = false;
        Found best{};
        unsigned long long best_distance = 0;
        // Where a run found already draws this test case, it does not write
        // the file only because a read of it failed; a second look, or a
        // run that draws the same from there on, is no better.
        std::vector<std::uint32_t> known;
        for (const Found& r : runs) {
            gen::Rng rng(r.stream);
            for (std::size_t t = 0; t < test; ++t)
                gen::skip_test_case(rng);
            known.push_back(rng.state() & kMask);
        }
        for (const std::uint32_t s : seeds_for(opening, test, known)) {
            const Written writes = written_by(dir, s);
            const unsigned long long d = distance(nearest_second(s, opening.modified), opening.modified);
            if (!any || count(writes) > count(best.writes) ||
                (count(writes) == count(best.writes) && d < best_distance)) {
                any = true;
                best = {s, writes, opening.modified};
                best_distance = d;
            }
        }
        if (any && count(best.writes) > 0)
            runs.push_back(best);
    }

    // Each file to the first run that writes it; an answer file to its input
    // file's run where that run writes it too.
    int owner[10];
    for (std::size_t i = 0; i < 10; ++i) {
        owner[i] = -1;
        if (i % 2 == 1 && owner[i - 1] >= 0 && runs[static_cast<std::size_t>(owner[i - 1])].writes[i]) {
            owner[i] = owner[i - 1];
            continue;
        }
        for (std::size_t r = 0; r < runs.size() && owner[i] < 0; ++r)
            if (runs[r].writes[i])
                owner[i] = static_cast<int>(r);
    }

    Provenance result;
    std::vector<int> order;  // the runs in the order of the first file each is given
    for (const int r : owner)
        if (r >= 0 && std::find(order.begin(), order.end(), r) == order.end())
            order.push_back(r);
    for (const int r : order) {
        const Found& found = runs[static_cast<std::size_t>(r)];
        Run run;
        for (std::size_t i = 0; i < 10; ++i)
            if (owner[i] == r)
                run.files.push_back(kFiles[i]);
        long long when = found.modified;
        for (std::size_t i = 0; i < 10; i += 2)
            if (found.writes[i]) {
                when = modified_second(dir / kFiles[i]);
                break;
            }
        run.second = nearest_second(found.stream, when);
        result.runs.push_back(run);
    }
    for (std::size_t i = 0; i < 10; ++i)
        if (owner[i] < 0)
            result.unwritten.push_back(kFiles[i]);
    return result;
}

std::string summary(const Provenance& found, const std::string& gen_at)
{
    if (found.runs.empty())
        return "no second writes " + listed(found.unwritten);
    const auto head = [](const Run& run) {
        return "second " + std::to_string(run.second) + " (" + utc(run.second) + " UTC) writes ";
    };
    const auto again = [&gen_at](const Run& run) { return gen_at + " " + std::to_string(run.second); };
    if (found.runs.size() == 1) {
        const Run& run = found.runs.front();
        if (found.unwritten.empty())
            return head(run) + "all ten files; to write them again: " + again(run);
        return head(run) + std::to_string(run.files.size()) + " of the ten files, not " +
               listed(found.unwritten) + "; to write its run again: " + again(run);
    }
    std::string lines;
    for (const Run& run : found.runs)
        lines += head(run) + listed(run.files) + "; to write its run again: " + again(run) + "\n";
    if (!found.unwritten.empty())
        lines += "no second writes " + listed(found.unwritten) + "\n";
    lines.pop_back();
    return lines;
}

}  // namespace check
