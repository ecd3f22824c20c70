#include "test_case.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

#include "compare.h"
#include "direction_counter.h"
#include "folder.h"
#include "generator.h"
#include "rng.h"

namespace fs = std::filesystem;

namespace check {

namespace {

using Pieces = std::function<std::string_view()>;

// Draws the test case from `start` against the bytes `more` gives: whether
// they are its input file; `answer` is set to the drawn answer either way,
// and `next` to the state the next test case begins at, but `answer` to -1
// (and `next` left) where `stop` and a line differs. A file in CR LF, as the
// Windows build writes it, is the run's in a package too, whose rules refuse
// it: there the run is named, and the copy of it writes LF.
bool input_written(std::uint32_t start, Pieces more, int& answer, std::uint32_t& next, bool stop = false)
{
    gen::Rng rng(start);
    gen::DirectionCounter counter;
    // The lines are drawn only while they match: after a difference the
    // answer, where it is wanted, is counted without them.
    FileMatch match(std::move(more), true, true);
    answer = gen::write_input(match, rng, counter);
    if (answer < 0 && !stop) {
        rng = gen::Rng(start);
        answer = gen::count_test_case(rng);
    }
    if (answer >= 0)
        next = rng.state();
    return match.whole();
}

std::string_view nothing() { return {}; }

// The bytes of the answer file a run with `answer` writes, ended as `layout` ends it.
std::string answer_text(int answer, const Layout& layout)
{
    return std::to_string(answer) + (layout.answer_line_feed ? "\n" : "");
}

// Whether `bytes` are what some run writes as an answer file.
bool could_be_answer(std::string_view bytes, const Layout& layout)
{
    if (layout.answer_line_feed) {
        if (bytes.empty() || bytes.back() != '\n')
            return false;
        bytes.remove_suffix(1);
    }
    if (bytes.empty() || bytes.size() > kLongestAnswer || (bytes.size() > 1 && bytes[0] == '0'))
        return false;
    for (const char c : bytes)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Enough of an answer file for its check to see that it is longer than any.
constexpr std::size_t kAnswerBytes = kAnswerLooked + 1;

}  // namespace

int answer_of(std::uint32_t start)
{
    gen::Rng rng(start);
    return gen::count_test_case(rng);
}

std::array<std::uint32_t, 5> starts_of(std::uint32_t stream)
{
    std::array<std::uint32_t, 5> starts{};
    gen::Rng rng(stream);
    for (std::size_t t = 0; t < starts.size(); ++t) {
        starts[t] = rng.state();
        if (t + 1 < starts.size())
            gen::skip_test_case(rng);
    }
    return starts;
}

CaseReading read_case(const fs::path& dir, std::size_t test, const std::vector<std::uint32_t>& streams,
                      const Layout& layout)
{
    // Found before the file is opened, so that its descriptor is held no longer than the reading.
    std::vector<std::uint32_t> starts;
    for (const std::uint32_t stream : streams)
        starts.push_back(starts_of(stream)[test]);
    return read_case_from(dir, test, starts, layout);
}

CaseReading read_case_from(const fs::path& dir, std::size_t test, const std::vector<std::uint32_t>& starts,
                           const Layout& layout)
{
    CaseReading reading;
    reading.writes.resize(starts.size());
    reading.next.resize(starts.size());
    std::vector<int> answers(starts.size(), -1);
    const std::string in = layout.files[2 * test], out = layout.files[2 * test + 1];
    {
        PieceReader reader;
        const std::string problem = reader.open(dir / in, in);
        InputChecker checker(in, layout.input_crlf_allowed);
        bool checking = problem.empty();
        // Each piece goes to the verdict as it is read, and the drawing of
        // the first run pulls the pieces as it compares. (Drawing and checking
        // on threads of their own gained nothing: starting a thread and
        // holding the file in memory cost as much.)
        const auto pull = [&]() -> std::string_view {
            const std::string_view piece = reader.next();
            if (checking && !piece.empty())
                checking = checker.feed(piece);
            return piece;
        };
        if (!starts.empty())
            reading.writes[0].input =
                input_written(starts[0], problem.empty() ? Pieces(pull) : Pieces(nothing),
                              answers[0], reading.next[0]);
        while (checking && !pull().empty()) {
        }
        if (problem.empty()) {
            reading.opened = true;
            reading.modified = reader.modified();
            reading.verdict = checker.finish();
        } else {
            reading.verdict.problem = problem;
        }
    }
    // Other runs that begin this test case alike, seldom found: the file once more for each.
    for (std::size_t i = 1; i < starts.size(); ++i) {
        PieceReader again;
        const bool open = reading.opened && again.open(dir / in, in).empty();
        reading.writes[i].input =
            input_written(starts[i], open ? Pieces([&again] { return again.next(); }) : Pieces(nothing),
                          answers[i], reading.next[i]);
    }

    const bool valid = reading.verdict.problem.empty();
    if (!valid && starts.empty())
        return reading;
    PieceReader reader;
    const std::string problem = reader.open(dir / out, out);
    // One piece holds far more than any answer.
    const std::string_view text = problem.empty() ? reader.next() : std::string_view();
    reading.answer_read = true;
    reading.answer_opened = problem.empty();
    reading.answer_bytes = text.substr(0, kAnswerBytes);
    if (valid)
        reading.verdict.problem =
            problem.empty() ? check_answer_text(text, out, reading.verdict.answer, layout) : problem;
    for (std::size_t i = 0; i < starts.size(); ++i)
        reading.writes[i].answer = problem.empty() && text == answer_text(answers[i], layout);
    return reading;
}

CaseWrites writes_case(const fs::path& dir, std::size_t test, std::uint32_t start, long long& modified,
                       const Layout& layout, const CaseReading* read, std::uint32_t* next)
{
    CaseWrites writes;
    int answer = -1;
    const std::string in = layout.files[2 * test], out = layout.files[2 * test + 1];
    // The answer file first, as read for the verdict or else now: where it
    // holds no run's answer, the drawing need go no further than the input file.
    bool answer_opened = false;
    std::string answer_bytes;
    if (read != nullptr && read->answer_read) {
        answer_opened = read->answer_opened;
        answer_bytes = read->answer_bytes;
    } else {
        PieceReader reader;
        answer_opened = reader.open(dir / out, out).empty();
        if (answer_opened)
            answer_bytes = reader.next().substr(0, kAnswerBytes);
    }
    const bool answer_needed = answer_opened && could_be_answer(answer_bytes, layout);
    PieceReader reader;
    const bool open = reader.open(dir / in, in).empty();
    if (open)
        modified = reader.modified();
    std::uint32_t end = 0;
    if (open || answer_needed)
        writes.input =
            input_written(start, open ? Pieces([&reader] { return reader.next(); }) : Pieces(nothing),
                          answer, end, !answer_needed);
    if (next != nullptr) {
        // Where the drawing stopped short, the rest of the test case without its lines.
        if (answer < 0) {
            gen::Rng rng(start);
            gen::skip_test_case(rng);
            end = rng.state();
        }
        *next = end;
    }
    writes.answer = answer_needed && answer_bytes == answer_text(answer, layout);
    return writes;
}

}  // namespace check
