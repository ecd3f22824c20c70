#include "provenance.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <string_view>
#include <system_error>

#include "calendar.h"
#include "cut.h"
#include "direction_counter.h"
#include "folder.h"
#include "generator.h"
#include "rng.h"
#include "seeds.h"
#include "test_case.h"
#include "workers.h"

namespace fs = std::filesystem;

namespace check {

namespace {

bool parse_header(std::string_view line, Header& h)
{
    const char* p = line.data();
    const char* end = p + line.size();
    int* fields[] = {&h.centre.x, &h.centre.y, &h.n};
    for (int* field : fields) {
        if (field != fields[0]) {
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
    std::string line;
    for (std::string_view piece = reader.next(); !piece.empty(); piece = reader.next()) {
        for (const char c : piece) {
            if (c != '\n') {
                line += c;
                if (line.size() > kLongestLine + 1)  // and a CR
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

using Written = std::array<bool, 10>;  // of the ten files, in a run's order
using Starts = std::array<std::uint32_t, 5>;

// Of the ten files: test case `test`'s input file, and the test case of a file.
std::size_t input_of(std::size_t test) { return 2 * test; }
std::size_t test_of(std::size_t file) { return file / 2; }
bool is_answer(std::size_t file) { return file % 2 == 1; }

std::size_t count(const Written& written)
{
    return static_cast<std::size_t>(std::count(written.begin(), written.end(), true));
}

unsigned long long distance(long long a, long long b)
{
    return a < b ? static_cast<unsigned long long>(b) - static_cast<unsigned long long>(a)
                 : static_cast<unsigned long long>(a) - static_cast<unsigned long long>(b);
}

// A run that may have written the folder's files.
struct Found {
    std::uint32_t stream;
    Starts starts;  // the state each test case's drawing begins at
    Written writes;
    long long when;  // the modification time of the first input file it writes
};

// A run's test case held against the folder's files.
struct Drawn {
    CaseWrites writes;
    long long modified;  // of the input file, where it was opened
};

// The run of `stream` from its five test cases' drawings; dated by the first
// input file it writes, else by `opened`.
Found found_run(std::uint32_t stream, const Starts& starts, const std::array<Drawn, 5>& drawn,
                long long opened)
{
    Found found{stream, starts, {}, opened};
    bool dated = false;
    for (std::size_t t = 0; t < 5; ++t) {
        found.writes[input_of(t)] = drawn[t].writes.input;
        found.writes[input_of(t) + 1] = drawn[t].writes.answer;
        if (drawn[t].writes.input && !dated) {
            found.when = drawn[t].modified;
            dated = true;
        }
    }
    return found;
}

// Whether one worker draws the test cases in order: then a run's next test
// case begins where its drawing of the last ended, and nothing is gained by
// reaching the starts ahead.
bool in_order() { return cores() == 1; }

// The runs that write .96.in's first lines, those of most folders, with
// their test cases' starts, drawn once, not once for each test case.
struct FirstRuns {
    Opening opening;
    bool opened = false;
    std::vector<std::uint32_t> seeds;
    std::vector<Starts> starts;
};

// A header fits about five of the 2^31 streams; a few point lines more leave no doubt.
constexpr std::size_t kOpeningLines = 5;

FirstRuns first_runs(const fs::path& dir, const Layout& layout)
{
    FirstRuns first;
    first.opened = read_opening(dir / layout.files[0], kOpeningLines, first.opening);
    if (first.opened)
        first.seeds = seeds_for(first.opening, 0, {});
    for (const std::uint32_t seed : first.seeds)
        first.starts.push_back(in_order() ? Starts{seed} : starts_of(seed));
    return first;
}

// Each test case read once, all beside each other or in order: its
// verdict, and for each of the first runs whether it writes it.
std::vector<CaseReading> read_cases(const fs::path& dir, FirstRuns& first, const Layout& layout)
{
    std::vector<CaseReading> readings(5);
    if (in_order()) {
        for (std::size_t t = 0; t < 5; ++t) {
            std::vector<std::uint32_t> starts;
            for (const Starts& s : first.starts)
                starts.push_back(s[t]);
            readings[t] = read_case_from(dir, t, starts, layout);
            for (std::size_t c = 0; t + 1 < 5 && c < first.starts.size(); ++c)
                first.starts[c][t + 1] = readings[t].next[c];
        }
        return readings;
    }
    std::vector<std::function<void()>> jobs;
    for (std::size_t t = 0; t < 5; ++t)
        jobs.push_back([&, t] {
            std::vector<std::uint32_t> starts;
            for (const Starts& s : first.starts)
                starts.push_back(s[t]);
            readings[t] = read_case_from(dir, t, starts, layout);
        });
    run_all(jobs);
    return readings;
}

std::vector<Found> found_first_runs(const FirstRuns& first, const std::vector<CaseReading>& readings)
{
    std::vector<Found> found;
    for (std::size_t c = 0; c < first.seeds.size(); ++c) {
        std::array<Drawn, 5> drawn;
        for (std::size_t t = 0; t < 5; ++t)
            drawn[t] = {readings[t].writes[c], readings[t].modified};
        found.push_back(found_run(first.seeds[c], first.starts[c], drawn, first.opening.modified));
    }
    return found;
}

// The runs' starts: up to test case `test` as the stepping back found them;
// after it, drawn on once from each state it began in.
void draw_later_starts(std::vector<Starts>& starts, std::size_t test)
{
    for (auto run = starts.begin(); run != starts.end(); ++run) {
        const auto same =
            std::find_if(starts.begin(), run, [&](const Starts& s) { return s[test] == (*run)[test]; });
        if (same != run) {
            std::copy(same->begin() + static_cast<std::ptrdiff_t>(test), same->end(),
                      run->begin() + static_cast<std::ptrdiff_t>(test));
            continue;
        }
        gen::Rng rng((*run)[test]);
        for (std::size_t t = test + 1; t < 5; ++t) {
            gen::skip_test_case(rng);
            (*run)[t] = rng.state();
        }
    }
}

// Each run's five test cases held against the files beside each other;
// where runs meet, a test case they share is drawn once.
std::vector<std::array<Drawn, 5>> draw_runs(const fs::path& dir, const std::vector<Starts>& starts,
                                            long long opened, const std::vector<CaseReading>& readings,
                                            const Layout& layout)
{
    std::vector<std::array<Drawn, 5>> drawn(starts.size());
    struct Shared {
        std::size_t run, test, drawn_by;  // a test case whose drawing an earlier run made
    };
    std::vector<Shared> shared;
    std::vector<std::function<void()>> jobs;
    for (std::size_t r = 0; r < starts.size(); ++r)
        for (std::size_t t = 0; t < 5; ++t) {
            std::size_t first = 0;
            while (((starts[first][t] ^ starts[r][t]) & kStreamMask) != 0)
                ++first;
            drawn[r][t].modified = opened;
            if (first < r) {
                shared.push_back({r, t, first});
                continue;
            }
            jobs.push_back([&, r, t] {
                Drawn& d = drawn[r][t];
                d.writes = writes_case(dir, t, starts[r][t], d.modified, layout, &readings[t]);
            });
        }
    run_all(jobs);
    for (const Shared& s : shared)
        drawn[s.run][s.test] = drawn[s.drawn_by][s.test];
    return drawn;
}

// The same, one run after another, each test case from `test` on drawn
// from where the drawing of the one before ended; the starts after `test`
// are set as they are found.
std::vector<std::array<Drawn, 5>> draw_runs_in_order(const fs::path& dir, std::vector<Starts>& starts,
                                                     std::size_t test, long long opened,
                                                     const std::vector<CaseReading>& readings,
                                                     const Layout& layout)
{
    std::vector<std::array<Drawn, 5>> drawn(starts.size());
    for (std::size_t r = 0; r < starts.size(); ++r)
        for (std::size_t t = 0; t < 5; ++t) {
            const bool later = t >= test && t + 1 < 5;  // the next start is this drawing's end
            std::size_t first = 0;
            while (((starts[first][t] ^ starts[r][t]) & kStreamMask) != 0)
                ++first;
            Drawn& d = drawn[r][t];
            if (first < r) {
                d = drawn[first][t];
                if (later)
                    starts[r][t + 1] = starts[first][t + 1];
                continue;
            }
            d.modified = opened;
            std::uint32_t next = 0;
            d.writes =
                writes_case(dir, t, starts[r][t], d.modified, layout, &readings[t], later ? &next : nullptr);
            if (later)
                starts[r][t + 1] = next;
        }
    return drawn;
}

// The runs whose drawing of test case `test` begins with `opening`, but
// those found already, each held against the files.
std::vector<Found> runs_opening(const fs::path& dir, std::size_t test, const Opening& opening,
                                const std::vector<Found>& runs, const std::vector<CaseReading>& readings,
                                const Layout& layout)
{
    // Where a run found already draws this test case, it does not write the
    // file only because a read of it failed; a second look, or a run that
    // draws the same from there on, is no better.
    std::vector<std::uint32_t> known;
    for (const Found& r : runs)
        known.push_back(r.starts[test] & kStreamMask);
    std::vector<Starts> starts;
    const std::vector<std::uint32_t> streams = seeds_for(opening, test, known, &starts);
    std::vector<std::array<Drawn, 5>> drawn;
    if (in_order()) {
        drawn = draw_runs_in_order(dir, starts, test, opening.modified, readings, layout);
    } else {
        draw_later_starts(starts, test);
        drawn = draw_runs(dir, starts, opening.modified, readings, layout);
    }
    std::vector<Found> found;
    for (std::size_t c = 0; c < streams.size(); ++c)
        found.push_back(found_run(streams[c], starts[c], drawn[c], opening.modified));
    return found;
}

// Of the runs that write an opening, the one that writes most files, then
// the one nearest in time; false where there are none.
bool best_of(const std::vector<Found>& candidates, long long modified, Found& best)
{
    bool any = false;
    unsigned long long best_distance = 0;
    for (const Found& found : candidates) {
        const unsigned long long d = distance(nearest_second(found.stream, modified), modified);
        if (!any || count(found.writes) > count(best.writes) ||
            (count(found.writes) == count(best.writes) && d < best_distance)) {
            any = true;
            best = found;
            best_distance = d;
        }
    }
    return any;
}

// The runs that write some of the files, and those whose drawing begins an
// input file but writes no file whole: the file may be cut short from theirs.
struct Search {
    std::vector<Found> runs;
    std::vector<Found> openers;
};

// For each input file that no run found so far writes, the runs that begin
// with its opening.
Search search_runs(const fs::path& dir, const FirstRuns& first, const std::vector<CaseReading>& readings,
                   const Layout& layout)
{
    Search search;
    for (std::size_t test = 0; test < 5; ++test) {
        const std::size_t input = input_of(test);
        if (std::any_of(search.runs.begin(), search.runs.end(),
                        [input](const Found& r) { return r.writes[input]; }))
            continue;
        Opening opening;
        std::vector<Found> candidates;
        if (test == 0 && first.opened) {
            opening = first.opening;
            candidates = found_first_runs(first, readings);
        } else if (test > 0 && read_opening(dir / layout.files[input], kOpeningLines, opening)) {
            candidates = runs_opening(dir, test, opening, search.runs, readings, layout);
        }
        Found best{};
        if (best_of(candidates, opening.modified, best))
            (count(best.writes) > 0 ? search.runs : search.openers).push_back(best);
    }
    return search;
}

// Each file to the first run that writes it, or -1; an answer file to its
// input file's run where that run writes it too.
std::array<int, 10> owners(const std::vector<Found>& runs)
{
    std::array<int, 10> owner;
    for (std::size_t i = 0; i < 10; ++i) {
        owner[i] = -1;
        if (is_answer(i) && owner[i - 1] >= 0 && runs[static_cast<std::size_t>(owner[i - 1])].writes[i]) {
            owner[i] = owner[i - 1];
            continue;
        }
        for (std::size_t r = 0; r < runs.size() && owner[i] < 0; ++r)
            if (runs[r].writes[i])
                owner[i] = static_cast<int>(r);
    }
    return owner;
}

// The runs in the order of the first file each is given, with their files;
// and the files none writes.
void name_runs(const std::vector<Found>& runs, const std::array<int, 10>& owner, const Layout& layout,
               Provenance& result)
{
    std::vector<int> order;
    for (const int r : owner)
        if (r >= 0 && std::find(order.begin(), order.end(), r) == order.end())
            order.push_back(r);
    for (const int r : order) {
        const Found& found = runs[static_cast<std::size_t>(r)];
        Run run;
        for (std::size_t i = 0; i < 10; ++i)
            if (owner[i] == r)
                run.files.push_back(layout.files[i]);
        run.second = nearest_second(found.stream, found.when);
        result.runs.push_back(run);
    }
    for (std::size_t i = 0; i < 10; ++i)
        if (owner[i] < 0)
            result.unwritten.push_back(layout.files[i]);
}

// For each file no run writes whole, the run whose file it begins, if any:
// an answer file's input file's run first, then the runs found in order,
// then those that only begin an input file.
void find_cuts(const fs::path& dir, const Layout& layout, const Search& search,
               const std::array<int, 10>& owner, Provenance& result)
{
    std::vector<const Found*> all;
    for (const Found& r : search.runs)
        all.push_back(&r);
    for (const Found& r : search.openers)
        all.push_back(&r);
    const Found* cut_by[10] = {};
    for (std::size_t i = 0; i < 10; ++i) {
        if (owner[i] >= 0 || all.empty())
            continue;
        std::vector<const Found*> order;
        if (is_answer(i) && owner[i - 1] >= 0)
            order.push_back(&search.runs[static_cast<std::size_t>(owner[i - 1])]);
        if (is_answer(i) && cut_by[i - 1])
            order.push_back(cut_by[i - 1]);
        order.insert(order.end(), all.begin(), all.end());
        for (auto r = order.begin(); r != order.end(); ++r) {
            if (std::find(order.begin(), r, *r) != r)
                continue;  // tried already
            const std::uint32_t start = (*r)->starts[test_of(i)];
            const fs::path path = dir / layout.files[i];
            const CutShort c = is_answer(i) ? answer_cut_short(path, start)
                                            : input_cut_short(path, start, layout.input_crlf_allowed);
            if (!c.cut)
                continue;
            cut_by[i] = *r;
            result.cut.push_back(
                {layout.files[i], i, nearest_second((*r)->stream, (*r)->when), c.lines, c.bytes});
            break;
        }
    }
}

}  // namespace

Findings examine_folder(const fs::path& dir, const Layout& layout)
{
    FirstRuns first = first_runs(dir, layout);
    const std::vector<CaseReading> readings = read_cases(dir, first, layout);
    Findings findings;
    for (std::size_t t = 0; t < 5; ++t)
        findings.cases[t] = readings[t].verdict;
    const Search search = search_runs(dir, first, readings, layout);
    const std::array<int, 10> owner = owners(search.runs);
    name_runs(search.runs, owner, layout, findings.provenance);
    // A package's files are written by the copy, whole or not at all.
    if (layout.files == kRunLayout.files)
        find_cuts(dir, layout, search, owner, findings.provenance);
    return findings;
}

}  // namespace check
