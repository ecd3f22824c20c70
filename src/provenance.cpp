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

using Written = std::array<bool, 10>;

std::size_t count(const Written& written)
{
    return static_cast<std::size_t>(std::count(written.begin(), written.end(), true));
}

unsigned long long distance(long long a, long long b)
{
    return a < b ? static_cast<unsigned long long>(b) - static_cast<unsigned long long>(a)
                 : static_cast<unsigned long long>(a) - static_cast<unsigned long long>(b);
}

struct Found {
    std::uint32_t stream;
    std::array<std::uint32_t, 5> starts;  // the state each test case's drawing begins at
    Written writes;
    long long when;  // the modification time of the first input file it writes
};

// For each file no run writes whole, the run whose file it begins, if any:
// an answer file's input file's run first, then the runs found in order,
// then those that only begin an input file.
void find_cuts(const fs::path& dir, const Layout& layout, const std::vector<Found>& runs,
               const std::vector<Found>& openers, const int (&owner)[10], Provenance& result)
{
    std::vector<const Found*> all;
    for (const Found& r : runs)
        all.push_back(&r);
    for (const Found& r : openers)
        all.push_back(&r);
    const Found* cut_by[10] = {};
    for (std::size_t i = 0; i < 10; ++i) {
        if (owner[i] >= 0 || all.empty())
            continue;
        const std::size_t test = i / 2;
        std::vector<const Found*> order;
        if (i % 2 == 1 && owner[i - 1] >= 0)
            order.push_back(&runs[static_cast<std::size_t>(owner[i - 1])]);
        if (i % 2 == 1 && cut_by[i - 1])
            order.push_back(cut_by[i - 1]);
        order.insert(order.end(), all.begin(), all.end());
        for (std::size_t k = 0; k < order.size(); ++k) {
            const Found* r = order[k];
            if (std::find(order.begin(), order.begin() + static_cast<long>(k), r) !=
                order.begin() + static_cast<long>(k))
                continue;  // tried already
            const std::uint32_t start = r->starts[test];
            const fs::path path = dir / layout.files[i];
            const CutShort c = i % 2 == 0 ? input_cut_short(path, start, layout.input_crlf_allowed)
                                          : answer_cut_short(path, start);
            if (!c.cut)
                continue;
            cut_by[i] = r;
            result.cut.push_back({layout.files[i], i, nearest_second(r->stream, r->when), c.lines, c.bytes});
            break;
        }
    }
}

}  // namespace

Findings examine_folder(const fs::path& dir, const Layout& layout)
{
    const char* const* files = layout.files;
    // A header fits about five of the 2^31 streams; a few point lines more leave no doubt.
    constexpr std::size_t kLines = 5;

    // The runs that write .96.in's first lines, those of most folders.
    Opening first;
    const bool have_first = read_opening(dir / files[0], kLines, first);
    const std::vector<std::uint32_t> seeds =
        have_first ? seeds_for(first, 0, {}) : std::vector<std::uint32_t>();

    // Each run's test-case starts drawn once, not once for each test case.
    std::vector<std::array<std::uint32_t, 5>> starts_by_seed;
    std::vector<std::vector<std::uint32_t>> seed_starts(5);
    for (const std::uint32_t seed : seeds) {
        starts_by_seed.push_back(starts_of(seed));
        for (std::size_t t = 0; t < 5; ++t)
            seed_starts[t].push_back(starts_by_seed.back()[t]);
    }
    // Each test case read once, all beside each other: its verdict, and for
    // each of those runs whether it writes it.
    std::vector<CaseReading> readings(5);
    std::vector<std::function<void()>> jobs;
    for (std::size_t t = 0; t < 5; ++t)
        jobs.push_back([&, t] { readings[t] = read_case_from(dir, t, seed_starts[t], layout); });
    run_all(jobs);
    Findings findings;
    for (std::size_t t = 0; t < 5; ++t)
        findings.cases[t] = readings[t].verdict;

    std::vector<Found> runs;
    // Runs whose drawing begins an input file but writes no file whole: the
    // file may be cut short from theirs.
    std::vector<Found> openers;
    for (std::size_t test = 0; test < 5; ++test) {
        const std::size_t input = 2 * test;
        if (std::any_of(runs.begin(), runs.end(), [input](const Found& r) { return r.writes[input]; }))
            continue;
        Opening opening;
        std::vector<Found> candidates;
        if (test == 0) {
            if (!have_first)
                continue;
            opening = first;
            for (std::size_t c = 0; c < seeds.size(); ++c) {
                Found found{seeds[c], starts_by_seed[c], {}, opening.modified};
                bool dated = false;
                for (std::size_t t = 0; t < 5; ++t) {
                    const CaseWrites& w = readings[t].writes[c];
                    found.writes[2 * t] = w.input;
                    found.writes[2 * t + 1] = w.answer;
                    if (w.input && !dated) {
                        found.when = readings[t].modified;
                        dated = true;
                    }
                }
                candidates.push_back(found);
            }
        } else {
            if (!read_opening(dir / files[input], kLines, opening))
                continue;
            // Where a run found already draws this test case, it does not write
            // the file only because a read of it failed; a second look, or a
            // run that draws the same from there on, is no better.
            std::vector<std::uint32_t> known;
            for (const Found& r : runs)
                known.push_back(r.starts[test] & kStreamMask);
            std::vector<std::array<std::uint32_t, 5>> starts;
            const std::vector<std::uint32_t> streams = seeds_for(opening, test, known, &starts);
            // The runs' starts: up to this test case as the stepping back
            // found them; after it, drawn on once from each state it began in.
            for (std::size_t c = 0; c < streams.size(); ++c) {
                const std::size_t same = static_cast<std::size_t>(
                    std::find_if(
                        starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(c),
                        [&](const std::array<std::uint32_t, 5>& s) { return s[test] == starts[c][test]; }) -
                    starts.begin());
                if (same < c) {
                    std::copy(starts[same].begin() + static_cast<std::ptrdiff_t>(test), starts[same].end(),
                              starts[c].begin() + static_cast<std::ptrdiff_t>(test));
                    continue;
                }
                gen::Rng rng(starts[c][test]);
                for (std::size_t t = test + 1; t < 5; ++t) {
                    gen::skip_test_case(rng);
                    starts[c][t] = rng.state();
                }
            }
            // Each run's five test cases held against the files beside each
            // other; where runs meet, a test case they share is drawn once.
            std::vector<std::size_t> drawn(streams.size() * 5);  // the index of the same start's drawing
            for (std::size_t i = 0; i < drawn.size(); ++i) {
                drawn[i] = i;
                for (std::size_t j = i % 5; j < i; j += 5)
                    if (((starts[j / 5][j % 5] ^ starts[i / 5][i % 5]) & kStreamMask) == 0) {
                        drawn[i] = j;
                        break;
                    }
            }
            std::vector<CaseWrites> writes(streams.size() * 5);
            std::vector<long long> modified(streams.size() * 5, opening.modified);
            std::vector<std::function<void()>> compare;
            for (std::size_t i = 0; i < drawn.size(); ++i)
                if (drawn[i] == i)
                    compare.push_back([&, i] {
                        const std::size_t t = i % 5;
                        writes[i] = writes_case(dir, t, starts[i / 5][t], modified[i], layout, &readings[t]);
                    });
            run_all(compare);
            for (std::size_t i = 0; i < drawn.size(); ++i) {
                writes[i] = writes[drawn[i]];
                modified[i] = modified[drawn[i]];
            }
            for (std::size_t c = 0; c < streams.size(); ++c) {
                Found found{streams[c], starts[c], {}, opening.modified};
                bool dated = false;
                for (std::size_t t = 0; t < 5; ++t) {
                    const std::size_t i = c * 5 + t;
                    found.writes[2 * t] = writes[i].input;
                    found.writes[2 * t + 1] = writes[i].answer;
                    if (writes[i].input && !dated) {
                        found.when = modified[i];
                        dated = true;
                    }
                }
                candidates.push_back(found);
            }
        }
        // Of the runs that write these lines, the one that writes most files,
        // then the one nearest in time.
        bool any = false;
        Found best{};
        unsigned long long best_distance = 0;
        for (const Found& found : candidates) {
            const unsigned long long d =
                distance(nearest_second(found.stream, opening.modified), opening.modified);
            if (!any || count(found.writes) > count(best.writes) ||
                (count(found.writes) == count(best.writes) && d < best_distance)) {
                any = true;
                best = found;
                best_distance = d;
            }
        }
        if (any && count(best.writes) > 0)
            runs.push_back(best);
        else if (any)
            openers.push_back(best);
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

    Provenance& result = findings.provenance;
    std::vector<int> order;  // the runs in the order of the first file each is given
    for (const int r : owner)
        if (r >= 0 && std::find(order.begin(), order.end(), r) == order.end())
            order.push_back(r);
    for (const int r : order) {
        const Found& found = runs[static_cast<std::size_t>(r)];
        Run run;
        for (std::size_t i = 0; i < 10; ++i)
            if (owner[i] == r)
                run.files.push_back(files[i]);
        run.second = nearest_second(found.stream, found.when);
        result.runs.push_back(run);
    }
    for (std::size_t i = 0; i < 10; ++i)
        if (owner[i] < 0)
            result.unwritten.push_back(files[i]);
    // A package's files are written by the copy, whole or not at all.
    if (files == kRunLayout.files)
        find_cuts(dir, layout, runs, openers, owner, result);
    return findings;
}

}  // namespace check
