// gen-check's verdicts under libFuzzer: the check of an input file, of an
// answer file and the recount, each held against a plain second reading of
// the same rules kept here. Any disagreement traps. Of an input file that
// breaks a rule, the line named must be the first that breaks one.
//
// The first byte, mod 32, picks what is fuzzed:
//   0      a valid input file (one of a few made at start-up), edited a
//          little and cut into pieces where the data says (one input in 64
//          of these; the others go to 12..19);
//   1      the data itself as an input file, in pieces;
//   2..11  a header and up to seven lines, made to meet the line rules;
//   12..19 a valid file up to one line of its first 4096, replaced by a made
//          one, and a few lines after;
//   20..25 an answer file and the recount it is held against;
//   26..31 a list of offsets added to the recount, with its best asked between.
// A valid input file has some 100000 lines, so only mode 0 reaches the valid
// files and the answers they give; the others stop within a few lines, or
// a few hundred, of the start.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <numeric>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bytes.h"
#include "generator.h"
#include "validate.h"

namespace {

[[noreturn]] void disagree(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "check_fuzz: %s: %s\n", what, detail.c_str());
    std::fflush(stderr);
    __builtin_trap();
}

// ---- the second reading of the rules

// What a correct check says of an input file: valid, with n and the answer,
// or the number of the first line that breaks a rule (a line past the last,
// where the file ends too soon), and where that line ends: the check must
// have stopped by then, so nothing after it need be given.
struct Expected {
    bool valid = false;
    int n = 0;
    int answer = 0;
    long line = 0;
    std::size_t end = 0;
};

// Plain decimal within low..high.
bool plain_number(std::string_view word, long low, long high, long& value)
{
    const bool negative = !word.empty() && word[0] == '-';
    const std::string_view digits = word.substr(negative ? 1 : 0);
    // Six digits hold every bound; more, without a leading zero, exceed them.
    if (digits.empty() || digits.size() > 6)
        return false;
    for (const char c : digits)
        if (c < '0' || c > '9')
            return false;
    if (digits[0] == '0' && (digits.size() > 1 || negative))
        return false;
    long v = 0;
    for (const char c : digits)
        v = v * 10 + (c - '0');
    value = negative ? -v : v;
    return value >= low && value <= high;
}

// Splits a line at every blank into at most three words kept; an empty word
// means a blank too many. Returns the number of words, all counted.
std::size_t split(std::string_view line, std::string_view (&words)[3])
{
    for (std::size_t count = 0, start = 0;; ++count) {
        const std::size_t blank = line.find(' ', start);
        if (count < 3)
            words[count] = line.substr(start, blank - start);
        if (blank == std::string_view::npos)
            return count + 1;
        start = blank + 1;
    }
}

// The text cut at its line feeds first, then each line read on its own. As
// every valid point lies on an axis line through the centre, its direction
// is the sign of its one offset that is not zero.
Expected expect_input(std::string_view text)
{
    const std::size_t first = text.find('\n');
    const bool crlf = first != std::string_view::npos && first > 0 && text[first - 1] == '\r';

    long x0 = 0, y0 = 0, n = 0;
    long line_no = 1;
    int per_direction[4] = {0, 0, 0, 0};
    for (std::size_t start = 0;; ++line_no) {
        const std::size_t lf = text.find('\n', start);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        const Expected bad{false, 0, 0, line_no, end};
        if (start == text.size()) {
            if (line_no == 1 || line_no <= n + 1)
                return bad;
            return {true, static_cast<int>(n),
                    *std::max_element(std::begin(per_direction), std::end(per_direction)), 0, end};
        }
        if (lf == std::string_view::npos || (line_no > 1 && line_no > n + 1))
            return bad;
        std::string_view line = text.substr(start, lf - start);
        start = end;
        if (crlf) {
            if (line.empty() || line.back() != '\r')
                return bad;
            line.remove_suffix(1);
        }
        if (line.find('\r') != std::string_view::npos)
            return bad;

        std::string_view w[3];
        const std::size_t count = split(line, w);
        if (line_no == 1) {
            if (count != 3 || !plain_number(w[0], -1000, 1000, x0) || !plain_number(w[1], -1000, 1000, y0) ||
                !plain_number(w[2], 99900, 100000, n))
                return bad;
            continue;
        }
        long x = 0, y = 0;
        if (count != 2 || !plain_number(w[0], -1000, 1000, x) || !plain_number(w[1], -1000, 1000, y))
            return bad;
        if ((x != x0 && y != y0) || (x == x0 && y == y0))
            return bad;
        ++per_direction[x > x0 ? 0 : x < x0 ? 1 : y > y0 ? 2 : 3];
    }
}

bool expect_answer(std::string_view text, int recount)
{
    if (text.empty() || text.size() > 10 || (text[0] == '0' && text.size() > 1))
        return false;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return value == recount;
}

// ---- valid input files to start from

struct Base {
    std::string lf, crlf;
    int x0, y0, points;
};

std::string with_crlf(const std::string& lf)
{
    std::string out;
    out.reserve(lf.size() + lf.size() / 6);
    for (const char c : lf) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string line_of(std::initializer_list<int> values)
{
    std::string line;
    for (const int v : values)
        line += (line.empty() ? "" : " ") + std::to_string(v);
    return line + '\n';
}

const std::vector<Base>& bases()
{
    static const std::vector<Base> made = [] {
        std::vector<Base> out;
        for (const std::uint32_t seed : {12345u, 1766000688u, 7u}) {
            gen::StringSink sink;
            gen::Rng rng(seed);
            gen::DirectionCounter counter;
            const int answer = gen::write_input(sink, rng, counter);
            const Expected e = expect_input(sink.text);
            if (!e.valid || e.answer != answer)
                disagree("start-up", "gen's file of seed " + std::to_string(seed) +
                                         " is not valid here, or its answer differs");
            int x0 = 0, y0 = 0;
            std::sscanf(sink.text.c_str(), "%d %d", &x0, &y0);
            out.push_back({sink.text, {}, x0, y0, e.n});
        }

        // A corner centre with two directions tied, so that one point moved
        // changes the answer.
        std::string tied = line_of({-1000, 1000, 100000});
        for (int i = 0; i < 100000; ++i)
            tied += i % 2 == 0 ? line_of({-999 + i / 2 % 2000, 1000}) : line_of({-1000, 999 - i / 2 % 2000});
        out.push_back({tied, {}, -1000, 1000, 100000});

        // The centre at 0 0 and the fewest points, so that zeros abound.
        std::string zeros = line_of({0, 0, 99900});
        for (int i = 0; i < 99900; ++i) {
            const int d = 1 + i * 7 % 1000;
            const int sign = i % 3 == 0 ? -1 : 1;
            zeros += i % 2 == 0 ? line_of({sign * d, 0}) : line_of({0, sign * d});
        }
        out.push_back({zeros, {}, 0, 0, 99900});

        for (Base& b : out) {
            b.crlf = with_crlf(b.lf);
            if (!expect_input(b.lf).valid || !expect_input(b.crlf).valid)
                disagree("start-up", "a base file is not valid here");
        }
        return out;
    }();
    return made;
}

// ---- the three targets

// The line a problem names: "NAME line K: ...", or 0.
long named_line(const std::string& problem, const std::string& name)
{
    const std::string lead = name + " line ";
    if (problem.compare(0, lead.size(), lead) != 0)
        return 0;
    return std::strtol(problem.c_str() + lead.size(), nullptr, 10);
}

// Checks `text` in pieces cut at `cuts` (ascending). Where the text breaks a
// rule, only the bytes up to the end of that line are given: the check must
// have named the line by then, whatever follows.
void compare_input(std::string_view text, const std::vector<std::size_t>& cuts)
{
    const Expected want = expect_input(text);
    if (!want.valid)
        text = text.substr(0, want.end);
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        if (cut > text.size())
            break;
        pieces.push_back(text.substr(from, cut - from));
        from = cut;
    }
    pieces.push_back(text.substr(from));

    const std::string name = ".97.in";
    const check::CaseVerdict got = check::check_input_pieces(pieces, name);
    const bool valid = got.problem.empty();
    const long line = valid ? 0 : named_line(got.problem, name);
    if (valid != want.valid || (valid && (got.n != want.n || got.answer != want.answer)) ||
        (!valid && line != want.line))
        disagree("input file",
                 "gen-check says \"" + (valid ? "valid" : got.problem) + "\", n " + std::to_string(got.n) +
                     ", answer " + std::to_string(got.answer) + "; expected " +
                     (want.valid ? "valid" : "a fault at line " + std::to_string(want.line)) + ", n " +
                     std::to_string(want.n) + ", answer " + std::to_string(want.answer) + "; " +
                     std::to_string(text.size()) + " bytes in " + std::to_string(pieces.size()) + " pieces");
}

// Where the line holding offset `at` begins.
std::size_t line_start(const std::string& text, std::size_t at)
{
    const std::size_t lf = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
    return lf == std::string::npos ? 0 : lf + 1;
}

// A place in `text`: near its start or its end, at a column of the line
// around some offset, or near the last place chosen.
std::size_t place(Bytes& in, const std::string& text, std::size_t last)
{
    const unsigned how = in.byte();
    const std::size_t size = text.size();
    switch (how % 4) {
        case 0:
            return std::min<std::size_t>(in.byte(), size);
        case 1:
            return size - std::min<std::size_t>(in.byte(), size);
        case 2: {
            // The line around an offset: a column of it, or a side of its
            // line ending.
            const std::size_t start = line_start(text, in.u24() % (size + 1));
            const std::size_t lf = std::min(text.find('\n', start), size);
            const unsigned column = how >> 4;
            if (column < 12)
                return std::min(lf, start + column);
            if (column == 12)
                return lf > start && text[lf - 1] == '\r' ? lf - 1 : lf;
            return std::min(size, lf + column - 13);
        }
        default: {
            const long shift = static_cast<std::int8_t>(in.byte());
            const long at = static_cast<long>(std::min(last, size)) + shift;
            return static_cast<std::size_t>(std::clamp(at, 0L, static_cast<long>(size)));
        }
    }
}

// Bytes to put into a file: as they come, or each one of the few that the
// rules speak of, which random bytes would seldom hit.
std::string new_bytes(Bytes& in, std::size_t n, bool from_rules)
{
    static const char kRuled[] = "0123456789- \r\n+\t";
    std::string bytes(in.take(n));
    if (from_rules)
        for (char& c : bytes)
            c = kRuled[static_cast<unsigned char>(c) % (sizeof kRuled - 1)];
    return bytes;
}

void fuzz_edited(Bytes& in)
{
    const std::vector<Base>& all = bases();
    const unsigned pick = in.byte();
    const Base& base = all[pick % all.size()];
    std::string text = pick / all.size() % 2 == 0 ? base.lf : base.crlf;

    std::size_t last = 0;
    for (unsigned edits = in.byte() % 5; edits > 0; --edits) {
        const unsigned op = in.byte();
        const std::size_t at = place(in, text, last);
        last = at;
        switch (op % 7) {
            case 0: {
                const std::size_t len = in.byte() % 8;
                text.replace(at, len, new_bytes(in, in.byte() % 8, op & 0x40));
                break;
            }
            case 1:
                text.insert(at, new_bytes(in, 1 + in.byte() % 8, op & 0x40));
                break;
            case 2:
                text.erase(at, 1 + in.byte() % 16);
                break;
            case 3: {
                // A point on an axis line through the centre, for the line
                // around `at`: valid unless it is the centre or out of range.
                const std::size_t start = line_start(text, at);
                std::size_t end = text.find('\n', start);
                if (end == std::string::npos)
                    end = text.size();
                if (end > start && text[end - 1] == '\r')
                    --end;
                const int offset = static_cast<std::int16_t>(in.u16()) % 2002;
                const std::string point =
                    op & 8 ? std::to_string(base.x0 + offset) + " " + std::to_string(base.y0)
                           : std::to_string(base.x0) + " " + std::to_string(base.y0 + offset);
                text.replace(start, end - start, point);
                break;
            }
            case 4: {
                // The first m points kept and the header's n set to m, or one
                // more or one fewer.
                const int span = base.points - 99898 + 1;
                const int m = base.points - static_cast<int>(in.u16() % span);
                const int n = m + static_cast<int>(in.byte() % 3) - 1;
                std::size_t kept = 0;
                for (int line = 0; line <= m && kept != std::string::npos; ++line) {
                    kept = text.find('\n', kept);
                    if (kept != std::string::npos)
                        ++kept;
                }
                if (kept != std::string::npos)
                    text.resize(kept);
                const std::size_t header_end = text.find_first_of("\r\n");
                text.replace(
                    0, header_end == std::string::npos ? text.size() : header_end,
                    std::to_string(base.x0) + " " + std::to_string(base.y0) + " " + std::to_string(n));
                break;
            }
            case 5: {
                // A number of the line around `at` written another way, as
                // the rules on signs, zeros and ranges would have it.
                const std::size_t start = line_start(text, at);
                std::size_t end = std::min(text.find('\n', start), text.size());
                if (end > start && text[end - 1] == '\r')
                    --end;
                std::size_t from = start;
                for (unsigned word = in.byte() % 3; word > 0; --word) {
                    const std::size_t blank = text.find(' ', from);
                    if (blank >= end)
                        break;
                    from = blank + 1;
                }
                const std::size_t to = std::min(text.find(' ', from), end);
                const std::string word = text.substr(from, to - from);
                std::string other;
                switch (in.byte() % 8) {
                    case 0:
                        other = "-" + word;
                        break;
                    case 1:
                        other = "0" + word;
                        break;
                    case 2:
                        other = "+" + word;
                        break;
                    case 3:
                        other = word.substr(word.empty() ? 0 : 1);
                        break;
                    case 4:
                        other = word + "0";
                        break;
                    case 5:
                        other = "0";
                        break;
                    case 6:
                        other = "-0";
                        break;
                    default:
                        other = std::to_string(std::strtol(word.c_str(), nullptr, 10) +
                                               static_cast<std::int8_t>(in.byte()));
                        break;
                }
                text.replace(from, to - from, other);
                break;
            }
            default: {
                // The line ending after `at` as the other kind.
                const std::size_t lf = text.find('\n', at);
                if (lf == std::string::npos)
                    break;
                if (lf > 0 && text[lf - 1] == '\r')
                    text.erase(lf - 1, 1);
                else
                    text.insert(lf, 1, '\r');
                break;
            }
        }
    }

    // Cuts at places, and with the top bit also every `stride` bytes, so that
    // some fall at each place of a line.
    std::vector<std::size_t> cuts;
    const unsigned how = in.byte();
    if (how & 0x80) {
        const std::size_t stride = 64 + in.u16() % 4096;
        for (std::size_t at = in.byte(); at < text.size(); at += stride)
            cuts.push_back(at);
    }
    for (unsigned count = how % 17; count > 0; --count)
        cuts.push_back(place(in, text, last));
    std::sort(cuts.begin(), cuts.end());
    compare_input(text, cuts);
}

// ---- small files and single lines, which reach each line rule at once

// One number of a line written another way, as the rules on signs, zeros,
// digits and ranges would have it.
std::string other_number(Bytes& in, const std::string& word)
{
    switch (in.byte() % 10) {
        case 0:
            return "-" + word;
        case 1:
            return "0" + word;
        case 2:
            return "+" + word;
        case 3:
            return word.substr(word.empty() ? 0 : 1);
        case 4:
            return word + static_cast<char>('0' + in.byte() % 10);
        case 5:
            return "0";
        case 6:
            return "-0";
        case 7:
            return "-0" + word;
        case 8:
            return "00000000000" + word;
        default:
            return std::to_string(std::strtol(word.c_str(), nullptr, 10) +
                                  static_cast<std::int8_t>(in.byte()));
    }
}

std::string joined(const std::vector<std::string>& words, const std::string& between = " ")
{
    std::string line;
    for (const std::string& w : words)
        line += (line.empty() ? "" : between) + w;
    return line;
}

// A line without its ending: mostly one the rules take, or one that breaks a
// single rule, the header when `header`, else a point for the centre
// (x0, y0).
std::string made_line(Bytes& in, bool header, int x0, int y0)
{
    const unsigned kind = in.byte();
    const int offset = static_cast<std::int16_t>(in.u16()) % 1101;
    std::vector<std::string> words;
    if (header) {
        words = {std::to_string(x0), std::to_string(y0), std::to_string(99950 + offset % 52)};
    } else {
        // Across the axis lines, and past the range at either end.
        const int along = kind & 0x80 ? offset * 2 : offset;
        words = kind & 0x40 ? std::vector<std::string>{std::to_string(x0 + along), std::to_string(y0)}
                            : std::vector<std::string>{std::to_string(x0), std::to_string(y0 + along)};
    }
    switch (kind % 16) {
        case 4:
            if (header)
                words.resize(2 + in.byte() % 3, std::to_string(in.byte()));
            else
                words = {std::to_string(x0), std::to_string(y0)};  // the centre
            break;
        case 5:  // off both axis lines
            words = {std::to_string(x0 + 1 + in.byte() % 3), std::to_string(y0 - 1 - in.byte() % 3)};
            break;
        case 6: {
            std::string& word = words[in.byte() % words.size()];
            word = other_number(in, word);
            break;
        }
        case 7: {
            static const std::string kBetween[] = {"  ", "\t", " \r", std::string(1, '\0')};
            const unsigned how = in.byte();
            std::string line = joined(words, how % 8 < 4 ? kBetween[how % 4] : " ");
            return how % 8 == 4 ? " " + line : how % 8 == 5 ? line + " " : how % 8 == 6 ? line + "\r" : line;
        }
        case 8:
            return new_bytes(in, in.byte() % 12, true);
        case 9:
            return new_bytes(in, in.byte() % 12, false);
        case 10:
            return {};
        case 11:
            if (in.byte() % 2 == 0)
                words.push_back(std::to_string(in.byte()));
            else
                words.pop_back();
            break;
        case 12: {
            // A coordinate at an end of the range, or one past it.
            static const int kEdge[] = {1000, -1000, 1001, -1001, 999, -999};
            std::string& word = words[in.byte() % 2];
            word = std::to_string(kEdge[in.byte() % 6]);
            break;
        }
        default:
            break;
    }
    return joined(words);
}

// The ending of a line: mostly the file's own, sometimes the other kind, a
// carriage return alone, or none.
std::string ending(Bytes& in, bool crlf)
{
    switch (in.byte() % 16) {
        case 12:
            return crlf ? "\n" : "\r\n";
        case 13:
            return "\r";
        case 14:
            return "\r\r\n";
        case 15:
            return {};
        default:
            return crlf ? "\r\n" : "\n";
    }
}

std::vector<std::size_t> cuts_of(Bytes& in, std::size_t size, std::size_t near)
{
    std::vector<std::size_t> cuts;
    for (unsigned count = in.byte() % 9; count > 0; --count) {
        const unsigned how = in.byte();
        const long at = how & 1 ? static_cast<long>(near) + static_cast<std::int8_t>(in.byte())
                                : static_cast<long>(in.u24() % (size + 1));
        cuts.push_back(static_cast<std::size_t>(std::clamp(at, 0L, static_cast<long>(size))));
    }
    std::sort(cuts.begin(), cuts.end());
    return cuts;
}

// A header and a few lines: never valid, as n is 99900 or more, but every
// line rule and the faults at the end are met in a few dozen bytes.
void fuzz_small(Bytes& in)
{
    const unsigned how = in.byte();
    const bool crlf = how & 1;
    const int x0 = 1000 - static_cast<int>(in.u16() % 2001);
    const int y0 = how & 2 ? x0 : 1000 - static_cast<int>(in.u16() % 2001);
    std::string text = made_line(in, true, x0, y0) + ending(in, crlf);
    for (unsigned lines = how >> 2 & 7; lines > 0; --lines)
        text += made_line(in, false, x0, y0) + ending(in, crlf);
    if (how & 0x20)
        text.erase(text.size() - std::min<std::size_t>(text.size(), 1 + in.byte() % 3));
    compare_input(text, cuts_of(in, text.size(), text.size() / 2));
}

// A valid file up to a line that is replaced by a made one, and a few of its
// lines after: the check of that line among real lines, at any line and in
// either ending, without reading the rest of the file.
void fuzz_line(Bytes& in)
{
    const std::vector<Base>& all = bases();
    const unsigned pick = in.byte();
    const Base& base = all[pick % all.size()];
    const bool crlf = pick / all.size() % 2 == 1;
    const std::string& whole = crlf ? base.crlf : base.lf;

    // Among the first lines, where the check costs least: a line deep in
    // the file is the whole-file mode's.
    const unsigned where = in.byte();
    const long line =
        where % 32 < 8 ? 1 + static_cast<long>(in.u16() % 4096) : 1 + static_cast<long>(in.byte() % 64);
    std::size_t start = 0;
    for (long at = 1; at < line; ++at)
        start = whole.find('\n', start) + 1;
    std::size_t end = whole.find('\n', start) + 1;
    for (unsigned after = where >> 5; after > 0 && end < whole.size(); --after)
        end = whole.find('\n', end) + 1;
    const std::size_t replaced_end = whole.find('\n', start) + 1;

    std::string text = whole.substr(0, start);
    text += made_line(in, line == 1, base.x0, base.y0) + ending(in, crlf);
    const std::size_t near = text.size();
    text.append(whole, replaced_end, end - replaced_end);
    compare_input(text, cuts_of(in, text.size(), near));
}

void fuzz_raw(Bytes& in)
{
    std::vector<std::size_t> cuts;
    for (unsigned count = in.byte() % 9; count > 0; --count)
        cuts.push_back(in.byte());
    const std::string text(in.rest());
    for (std::size_t& cut : cuts)
        cut = std::min(cut, text.size());
    std::sort(cuts.begin(), cuts.end());
    compare_input(text, cuts);
}

void fuzz_answer(Bytes& in)
{
    const unsigned how = in.byte();
    const int recount = how & 1 ? static_cast<int>(in.u32()) : static_cast<int>(in.u16() << 2 | (how >> 6));
    std::string text;
    if (how & 2) {
        // The right answer, maybe with one byte changed, added or taken away.
        text = std::to_string(recount);
        const std::size_t at = in.byte() % (text.size() + 1);
        const char c = static_cast<char>(in.byte());
        switch (how >> 2 & 3) {
            case 1:
                text.insert(at, 1, c);
                break;
            case 2:
                text.erase(at, 1);
                break;
            case 3:
                if (at < text.size())
                    text[at] = c;
                break;
            default:
                break;
        }
    } else {
        text = in.rest();
    }
    const bool got = check::check_answer_text(text, ".97.out", recount).empty();
    if (got != expect_answer(text, recount))
        disagree("answer file", "\"" + text + "\" against the recount " + std::to_string(recount) +
                                    (got ? " passes" : " fails"));
}

void fuzz_recount(Bytes& in)
{
    // Spread the offsets from the unit steps to far beyond a file's range.
    static const int kScale[16] = {1, 1, 1, 1, 2, 3, 4, 6, 12, 30, 60, 210, 1000, 2000, 65537, 8388607};
    check::Recount recount;
    std::map<std::pair<long long, long long>, int> per_direction;
    const auto compare = [&] {
        int best = 0;
        for (const auto& entry : per_direction)
            best = std::max(best, entry.second);
        const int got = recount.best();
        if (got != best)
            disagree("recount", std::to_string(got) + ", expected " + std::to_string(best));
    };
    while (!in.empty()) {
        const unsigned op = in.byte();
        if (op % 16 == 0) {
            compare();
            continue;
        }
        if (op % 16 == 1) {
            recount.clear();
            per_direction.clear();
            continue;
        }
        const int scale = kScale[op >> 4];
        const int dx = static_cast<std::int8_t>(in.byte()) * scale;
        const int dy = static_cast<std::int8_t>(in.byte()) * scale;
        if (dx == 0 && dy == 0) {
            bool refused = false;
            try {
                recount.add(dx, dy);
            } catch (const std::invalid_argument&) {
                refused = true;
            }
            if (!refused)
                disagree("recount", "the offset (0, 0) was taken");
            continue;
        }
        recount.add(dx, dy);
        const long long g = std::gcd(static_cast<long long>(dx), static_cast<long long>(dy));
        ++per_direction[{dx / g, dy / g}];
    }
    compare();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    bases();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes in(data, size);
    const unsigned mode = in.byte() % 32;
    if (mode == 0) {
        // A whole file of 100000 lines costs some five hundred times what
        // the other modes do, and libFuzzer keeps many such inputs for the
        // coverage they bring, so that the first byte alone cannot keep them
        // few. Of the inputs that ask for one, only those whose bytes hash to
        // 0 mod 64 are checked whole; the rest edit one line instead.
        std::uint32_t hash = 2166136261u;
        for (std::size_t i = 0; i < size; ++i)
            hash = (hash ^ data[i]) * 16777619u;
        if (hash % 64 == 0)
            fuzz_edited(in);
        else
            fuzz_line(in);
    } else if (mode == 1) {
        fuzz_raw(in);
    } else if (mode < 12) {
        fuzz_small(in);
    } else if (mode < 20) {
        fuzz_line(in);
    } else if (mode < 26) {
        fuzz_answer(in);
    } else {
        fuzz_recount(in);
    }
    return 0;
}
