#include "provenance.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <string_view>
#include <system_error>

#include "calendar.h"
#include "direction_counter.h"
#include "folder.h"
#include "generator.h"
#include "rng.h"
#include "seeds.h"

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
    return at == expected.size() && !cr_given;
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

long long modified_second(const fs::path& path)
{
    PieceReader reader;
    if (reader.open(path, {}).empty())
        return reader.modified();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

unsigned long long distance(long long a, long long b)
{
    return a < b ? static_cast<unsigned long long>(b) - static_cast<unsigned long long>(a)
                 : static_cast<unsigned long long>(a) - static_cast<unsigned long long>(b);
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
            known.push_back(rng.state() & kStreamMask);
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

}  // namespace check
