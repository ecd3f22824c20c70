#include "validate.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "folder.h"

namespace fs = std::filesystem;

namespace check {

namespace {

long long gcd(long long a, long long b)
{
    while (b != 0) {
        const long long r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// Shows a short piece of a file as text, with anything unprintable escaped.
std::string quoted(std::string_view bytes)
{
    std::string out = "\"";
    for (const char c : bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string named_byte(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
        case ' ':
            return "a blank";
        case '\t':
            return "a tab";
        case '+':
            return "a plus sign";
        case '\0':
            return "a NUL byte";
        default:
            break;
    }
    char text[32];
    if (u >= 0x21 && u < 0x7f)
        std::snprintf(text, sizeof text, "'%c'", c);
    else
        std::snprintf(text, sizeof text, "the byte 0x%02x", u);
    return text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A number of a line, kept as its text for the messages.
struct Number {
    std::string_view text;
    long value = 0;
    bool huge = false;  // more digits than any number in range has
};

// Plain decimal: an optional minus sign, then digits, no leading zero unless
// the number is 0, and no "-0". Empty on success, else the fault.
std::string parse_number(std::string_view text, Number& number)
{
    number.text = text;
    const bool negative = !text.empty() && text[0] == '-';
    const std::string_view digits = text.substr(negative ? 1 : 0);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit))
        return std::string(text) + " is not a number";
    if (digits.size() > 1 && digits[0] == '0')
        return std::string(text) + " has a leading zero";
    if (negative && digits == "0")
        return std::string(text) + " is not plain decimal: zero has no sign";
    // Seven digits already exceed every limit; more could overflow.
    number.huge = digits.size() > 7;
    if (!number.huge) {
        long value = 0;
        for (const char c : digits)
            value = value * 10 + (c - '0');
        number.value = negative ? -value : value;
    }
    return {};
}

// ---- a plain point line read whole, eight bytes at a time

// The place of the first byte a mask of bytes_equal marks, the mask not 0:
// one instruction where the compiler has it, else its lowest bit, 0x80 << 8k,
// shifts a table of the places so that k tops it.
#if defined(__GNUC__)
inline std::size_t first_byte(std::uint64_t mask)
{
    return static_cast<std::size_t>(__builtin_ctzll(mask)) / 8;
}
#else
inline std::size_t first_byte(std::uint64_t mask)
{
    return static_cast<std::size_t>((((mask & (0 - mask)) >> 7) * 0x0001020304050607u) >> 56);
}
#endif

// The bytes at `p` as a number, the first the lowest, whatever the machine's
// byte order: compilers make each one load where that order is the machine's.
inline std::uint64_t byte_at(const char* p, int i)
{
    return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
}
inline std::uint64_t four_bytes_at(const char* p)
{
    return byte_at(p, 0) | byte_at(p, 1) | byte_at(p, 2) | byte_at(p, 3);
}
inline std::uint64_t eight_bytes_at(const char* p)
{
    return four_bytes_at(p) | byte_at(p, 4) | byte_at(p, 5) | byte_at(p, 6) | byte_at(p, 7);
}

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighs = 0x8080808080808080u;
constexpr std::uint64_t kLast = std::uint64_t{0x80} << 56;  // the last byte's mark

// The high bit of each byte of `w` that is `c`; exact up to the first such
// byte, which is all it is asked.
inline std::uint64_t bytes_equal(std::uint64_t w, char c)
{
    const std::uint64_t t = w ^ (kOnes * static_cast<unsigned char>(c));
    return (t - kOnes) & ~t & kHighs;
}

// The text of each coordinate, -1000..1000, by its value + 1000, as the
// bytes of a field are read: the first lowest, its length in the top byte.
struct CoordinateKeys {
    std::uint64_t of[2001];
};

constexpr CoordinateKeys make_coordinate_keys()
{
    CoordinateKeys keys{};
    for (int c = -1000; c <= 1000; ++c) {
        char text[8] = {};
        int length = 0;
        if (c < 0)
            text[length++] = '-';
        const int size = c == 0 ? 0 : c < 0 ? -c : c;
        for (int ten = 1000; ten >= 1; ten /= 10)
            if (size >= ten || (ten == 1))
                text[length++] = static_cast<char>('0' + size / ten % 10);
        std::uint64_t key = static_cast<std::uint64_t>(length) << 56;
        for (int i = 0; i < length; ++i)
            key |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
        keys.of[c + 1000] = key;
    }
    return keys;
}

inline constexpr CoordinateKeys kCoordinateKeys = make_coordinate_keys();

// A coordinate of a point line: `field` its `length` bytes, the first
// lowest, and nothing above them. Plain decimal in -1000..1000 is the text
// of the value its digits give, if any: summed four at once as if they were
// digits, then held against that value's text.
inline bool plain_coordinate(std::uint64_t field, std::size_t length, int& value)
{
    const bool negative = (field & 0xFF) == '-';
    const std::size_t digits = length - negative;
    if (digits - 1 > 3)  // none, or more than four
        return false;
    // Right-aligned in four bytes, the first digit lowest, zeros before it.
    const unsigned shift = static_cast<unsigned>(8 * (4 - digits));
    std::uint64_t w = ((field >> (8 * negative)) << shift) - (std::uint64_t{0x30303030u} << shift);
    w = (w * 10 + (w >> 8)) & 0x00FF00FFu;
    const int v = static_cast<int>((w * 100 + (w >> 16)) & 0xFFFFu);
    if (v > 1000)
        return false;
    value = negative ? -v : v;
    return kCoordinateKeys.of[value + 1000] == (field | static_cast<std::uint64_t>(length) << 56);
}

// The most bytes the read of a point line in place looks at.
constexpr std::ptrdiff_t kPlainReach = 16;

// The bytes below the first `n` (at most 7) of `w`.
inline std::uint64_t first_bytes(std::uint64_t w, std::size_t n)
{
    return w & ((std::uint64_t{1} << (8 * n)) - 1);
}

// A point on an axis line through the centre, as a plain point line gives it.
struct AxisPoint {
    bool vertical;  // x is the centre's, y is not; else the other way round
    int value;      // the coordinate that is not the centre's
};

// A point line at `p`, at least kPlainReach bytes from the piece's end, read
// whole if it is plain and on an axis line through the centre but not on it:
// two coordinates, one blank between them, the line ending `crlf` says, and
// one of them the text of the centre's, whose keys are `x0` and `y0` (as
// kCoordinateKeys has them). Only the other is worked out: being plain and
// not the centre's text, it is not the centre's number. Sets `next` past the
// line's ending; false where it is not such a line, which the long way then
// reads and names.
inline bool axis_point(const char* p, bool crlf, std::uint64_t x0, std::uint64_t y0, AxisPoint& point,
                       const char*& next)
{
    // Where the line ends is found first, from the line's start alone: it is
    // where the next begins, and the rest can wait on it no longer than it.
    const std::uint64_t low = eight_bytes_at(p), high = eight_bytes_at(p + 8);
    const std::uint64_t lf_low = bytes_equal(low, '\n'), lf_high = bytes_equal(high, '\n');
    // In the first eight bytes or the next, as often one as the other: chosen
    // by arithmetic, not a branch that would guess wrong half the time.
    // (The last byte is marked too, so that neither mask is 0.)
    const std::size_t in_high = 0 - static_cast<std::size_t>(lf_low == 0);
    const std::size_t lf =
        (first_byte(lf_low | kLast) & ~in_high) | ((8 + first_byte(lf_high | kLast)) & in_high);
    const std::uint64_t blank = bytes_equal(low, ' ') & 0x0000808080808080u;  // after x, at most "-1000"
    const std::size_t b = first_byte(blank | kLast);
    const std::size_t y_length = lf - crlf - b - 1;
    if (blank == 0 || (lf_low | lf_high) == 0 || y_length - 1 > 4 || (crlf && p[lf - 1] != '\r'))
        return false;
    const std::uint64_t x = first_bytes(low, b), y = first_bytes(eight_bytes_at(p + b + 1), y_length);
    const bool vertical = (x | static_cast<std::uint64_t>(b) << 56) == x0;
    if (vertical == ((y | static_cast<std::uint64_t>(y_length) << 56) == y0))
        return false;  // the centre, or on neither axis line, or not plain
    // The other chosen by arithmetic too.
    const std::uint64_t other = 0 - static_cast<std::uint64_t>(vertical);
    const std::size_t length = (y_length & other) | (b & ~other);
    if (!plain_coordinate((y & other) | (x & ~other), length, point.value))
        return false;
    point.vertical = vertical;
    next = p + lf + 1;
    return true;
}

std::string range_fault(const char* what, const Number& number, long low, long high)
{
    if (!number.huge && number.value >= low && number.value <= high)
        return {};
    return std::string(what) + " = " + std::string(number.text) + " is outside " + std::to_string(low) +
           ".." + std::to_string(high);
}

constexpr long kLowest = -1000, kHighest = 1000;             // of a coordinate
constexpr long kFewestPoints = 99900, kMostPoints = 100000;  // n

// The format, applied to the lines the scanner yields: a header "x0 y0 n",
// then n point lines "x y", each on an axis line through the centre but not
// on it, then the end of the file; every line ends alike, in LF or, where
// allowed, CR LF. Each rule says the first fault it finds and the line's
// number; the checks of a line come in the order of its faults' messages.
class InputRules {
public:
    InputRules(std::string name, bool crlf_allowed) : name_(std::move(name)), crlf_allowed_(crlf_allowed) {}

    // Whether the next line is one of the n point lines, or past them.
    bool in_points() const { return header_done_ && line_ <= n_ + 1; }
    bool past_points() const { return header_done_ && line_ > n_ + 1; }
    // Whether the lines end in CR LF, as line 1 does.
    bool crlf() const { return crlf_; }

    // How many of the n point lines are still to come.
    long long points_left() const { return header_done_ ? n_ + 2 - line_ : 0; }

    // The keys of the centre's coordinates, as kCoordinateKeys has them.
    std::uint64_t x0_key() const { return kCoordinateKeys.of[x0_ + 1000]; }
    std::uint64_t y0_key() const { return kCoordinateKeys.of[y0_ + 1000]; }

    // `lines` plain point lines on the axis lines through the centre but not
    // on it, counted in sixteen bits each way, as way() numbers the ways.
    void axis_points(std::uint64_t counts, long long lines)
    {
        for (int way = 0; way < 4; ++way)
            recount_.add_steps(way >= 2, way % 2 == 1, static_cast<int>(counts >> (16 * way) & 0xFFFF));
        line_ += lines;
    }

    // Which way from the centre the point `p` lies, as axis_points counts it.
    int way(const AxisPoint& p) const { return 2 * p.vertical + (p.value > (p.vertical ? y0_ : x0_)); }

    // A point line, its numbers already read and in range.
    bool point(std::string_view text, int x, int y)
    {
        const int dx = x - x0_, dy = y - y0_;
        if ((dx == 0) == (dy == 0))
            return off_the_axes(text, dx == 0);
        recount_.add_on_axis(dx, dy);
        ++line_;
        return true;
    }

    // Any line, whole, its line feed taken off.
    bool line(std::string_view text)
    {
        const bool crlf = !text.empty() && text.back() == '\r';
        if (crlf)
            text.remove_suffix(1);
        if (!ending(text, crlf) || !blanks(text))
            return false;
        if (!header_done_)
            return header(text);
        Number v[2];
        return numbers(text, v, "a point line has 2: x y") && in_range(text, "x", v[0], kLowest, kHighest) &&
               in_range(text, "y", v[1], kLowest, kHighest) &&
               point(text, static_cast<int>(v[0].value), static_cast<int>(v[1].value));
    }

    bool line_after_points()
    {
        return fail("a line after the header's n = " + std::to_string(n_) + " points");
    }

    // At the end of the file, after the last line ending.
    bool finish()
    {
        if (line_ == 1)
            return fail("the file is empty");
        if (in_points())
            return fail("the file ends here, but the header says n = " + std::to_string(n_));
        return true;
    }

    bool fail(const std::string& fault)
    {
        problem_ = name_ + " line " + std::to_string(line_) + ": " + fault;
        return false;
    }

    CaseVerdict verdict()
    {
        CaseVerdict v;
        v.problem = problem_;
        if (problem_.empty()) {
            v.n = n_;
            v.answer = recount_.best();
        }
        return v;
    }

private:
    bool off_the_axes(std::string_view text, bool centre)
    {
        return fail(quoted(text) + (centre ? " is the centre"
                                           : " lies on neither axis line through the centre (" +
                                                 std::to_string(x0_) + ", " + std::to_string(y0_) + ")"));
    }

    bool header(std::string_view text)
    {
        Number v[3];
        if (!numbers(text, v, "the header has 3: x0 y0 n") ||
            !in_range(text, "x0", v[0], kLowest, kHighest) ||
            !in_range(text, "y0", v[1], kLowest, kHighest) ||
            !in_range(text, "n", v[2], kFewestPoints, kMostPoints))
            return false;
        x0_ = static_cast<int>(v[0].value);
        y0_ = static_cast<int>(v[1].value);
        n_ = static_cast<int>(v[2].value);
        header_done_ = true;
        ++line_;
        return true;
    }

    // The line's ending: a CR only before its LF, CR LF only where allowed,
    // and as line 1's.
    bool ending(std::string_view text, bool crlf)
    {
        if (text.find('\r') != std::string_view::npos)
            return fail(quoted(text) + " has a carriage return that does not end the line");
        if (crlf && !crlf_allowed_)
            return fail("ends in CR LF, but a package's input file has LF line endings only");
        if (line_ == 1)
            crlf_ = crlf;
        else if (crlf != crlf_)
            return fail(std::string("ends in ") + (crlf ? "CR LF" : "LF") + ", but line 1 ends in " +
                        (crlf_ ? "CR LF" : "LF"));
        return true;
    }

    // Words with one blank between them, none at either end.
    bool blanks(std::string_view text)
    {
        if (text.empty())
            return fail("the line is empty");
        if (text.front() == ' ')
            return fail(quoted(text) + " begins with a blank");
        if (text.back() == ' ')
            return fail(quoted(text) + " ends with a blank");
        if (text.find("  ") != std::string_view::npos)
            return fail(quoted(text) + " has two blanks in a row");
        return true;
    }

    // Exactly N words, each plain decimal, as `form` says a line has.
    template <std::size_t N>
    bool numbers(std::string_view text, Number (&v)[N], const char* form)
    {
        std::size_t count = 0;
        for (std::size_t start = 0;; ++count) {
            const std::size_t blank = text.find(' ', start);
            if (count < N) {
                const std::string fault = parse_number(text.substr(start, blank - start), v[count]);
                if (!fault.empty())
                    return fail(quoted(text) + ": " + fault);
            }
            if (blank == std::string_view::npos)
                break;
            start = blank + 1;
        }
        ++count;
        if (count != N)
            return fail(quoted(text) + " has " + std::to_string(count) +
                        (count == 1 ? " number" : " numbers") + ", but " + form);
        return true;
    }

    bool in_range(std::string_view text, const char* what, const Number& number, long low, long high)
    {
        const std::string fault = range_fault(what, number, low, high);
        return fault.empty() || fail(quoted(text) + ": " + fault);
    }

    std::string name_;
    bool crlf_allowed_;
    std::string problem_;
    long long line_ = 1;  // the number of the line being read
    bool crlf_ = false;
    bool header_done_ = false;
    int x0_ = 0, y0_ = 0, n_ = 0;
    Recount recount_;
};

// Splits an input file's bytes, in pieces as they come, into lines for the
// rules, holding no more than one line. A plain point line wholly in the
// piece is read in place, as its two numbers; any other line is gathered
// byte by byte, held to the bytes a line may have and to its length, and
// handed over whole.
class LineScanner {
public:
    explicit LineScanner(InputRules& rules) : rules_(rules) {}

    // False once the rules found a fault.
    bool feed(std::string_view piece)
    {
        const char* p = piece.data();
        const char* const end = p + piece.size();
        while (p != end) {
            if (len_ == 0 && rules_.in_points())
                p = plain_points(p, end);
            if (p != end && !take(*p++))
                return false;
        }
        return true;
    }

    bool finish()
    {
        if (len_ > 0)
            return rules_.fail(quoted({text_, len_}) + " has no line ending");
        return rules_.finish();
    }

private:
    // Reads point lines in place while they are plain and the rules want
    // them; returns where it stopped. The lines each way are counted in
    // sixteen bits each of one word, in batches no larger, so that a line
    // costs the rules no store that the next must wait on.
    const char* plain_points(const char* p, const char* end)
    {
        const bool crlf = rules_.crlf();
        const std::uint64_t x0 = rules_.x0_key(), y0 = rules_.y0_key();
        for (long long left = rules_.points_left(); left > 0;) {
            const long long batch = std::min(left, 0xFFFFLL);
            std::uint64_t counts = 0;
            long long taken = 0;
            for (AxisPoint point{};
                 taken < batch && end - p >= kPlainReach && axis_point(p, crlf, x0, y0, point, p); ++taken)
                counts += std::uint64_t{1} << (16 * rules_.way(point));
            rules_.axis_points(counts, taken);
            if (taken < batch)
                break;
            left -= batch;
        }
        return p;
    }

    // One byte of a line gathered the long way.
    bool take(char c)
    {
        if (len_ == 0 && rules_.past_points())
            return rules_.line_after_points();
        if (c == '\n') {
            const std::size_t length = len_;
            len_ = 0;
            return rules_.line({text_, length});
        }
        if (!is_digit(c) && c != '-' && c != ' ' && c != '\r')
            return rules_.fail(named_byte(c) + " is not a digit, minus sign, blank or line ending");
        // The CR of a CR LF is no byte before the line ending.
        if (len_ >= kLongestLine && !(c == '\r' && len_ == kLongestLine))
            return rules_.fail("longer than any valid line (more than " + std::to_string(kLongestLine) +
                               " bytes before its line ending)");
        text_[len_++] = c;
        return true;
    }

    InputRules& rules_;
    char text_[kLongestLine + 1];
    std::size_t len_ = 0;
};

}  // namespace

// An input file's reading: the scanner, and the rules it feeds.
class InputChecker::Lines {
public:
    Lines(std::string name, bool crlf_allowed) : rules(std::move(name), crlf_allowed), scanner(rules) {}
    InputRules rules;
    LineScanner scanner;
};

InputChecker::InputChecker(std::string name, bool crlf_allowed)
    : lines_(new Lines(std::move(name), crlf_allowed))
{
}
InputChecker::~InputChecker() = default;
bool InputChecker::feed(std::string_view piece)
{
    if (!failed_ && !lines_->scanner.feed(piece))
        failed_ = true;
    return !failed_;
}
CaseVerdict InputChecker::finish()
{
    if (!failed_)
        lines_->scanner.finish();
    failed_ = true;
    return lines_->rules.verdict();
}

void Recount::add(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        throw std::invalid_argument("the offset (0, 0) has no direction");
    int rx = 0, ry = 0;
    if (dx == 0 || dy == 0) {
        // The gcd is the other's size: what is left is its sign.
        rx = (dx > 0) - (dx < 0);
        ry = (dy > 0) - (dy < 0);
    } else {
        const long long g = gcd(std::llabs(dx), std::llabs(dy));
        rx = static_cast<int>(dx / g);
        ry = static_cast<int>(dy / g);
    }
    if (rx >= -1 && rx <= 1 && ry >= -1 && ry <= 1)
        ++units_[(rx + 1) * 3 + (ry + 1)];
    else
        reduced_.emplace_back(rx, ry);
}

void Recount::clear()
{
    reduced_.clear();
    for (int& count : units_)
        count = 0;
}

int Recount::best()
{
    std::sort(reduced_.begin(), reduced_.end());
    int best = *std::max_element(std::begin(units_), std::end(units_));
    for (std::size_t i = 0; i < reduced_.size();) {
        std::size_t j = i + 1;
        while (j < reduced_.size() && reduced_[j] == reduced_[i])
            ++j;
        best = std::max(best, static_cast<int>(j - i));
        i = j;
    }
    return best;
}

namespace {

// Feeds the pieces that `next` gives, until it gives an empty one.
template <class Next>
CaseVerdict check_pieces(const std::string& name, const Layout& layout, Next next)
{
    InputChecker checker(name, layout.input_crlf_allowed);
    for (std::string_view piece = next(); !piece.empty(); piece = next())
        if (!checker.feed(piece))
            break;
    return checker.finish();
}

}  // namespace

CaseVerdict check_input(const fs::path& path, const std::string& name, const Layout& layout)
{
    CaseVerdict verdict;
    PieceReader reader;
    verdict.problem = reader.open(path, name);
    if (!verdict.problem.empty())
        return verdict;
    return check_pieces(name, layout, [&reader] { return reader.next(); });
}

CaseVerdict check_input_pieces(const std::vector<std::string_view>& pieces, const std::string& name,
                               const Layout& layout)
{
    std::size_t next = 0;
    return check_pieces(name, layout, [&] {
        while (next < pieces.size() && pieces[next].empty())
            ++next;
        return next < pieces.size() ? pieces[next++] : std::string_view();
    });
}

std::string check_answer(const fs::path& path, const std::string& name, int recount, const Layout& layout)
{
    PieceReader reader;
    std::string problem = reader.open(path, name);
    if (!problem.empty())
        return problem;
    // One piece holds far more than any answer.
    return check_answer_text(reader.next(), name, recount, layout);
}

namespace {

// The fault of how a package's answer file ends, or empty; `text` is left
// without its line feed.
std::string package_ending(std::string_view& text, const std::string& name)
{
    const std::string shown = quoted(text);
    if (text.back() != '\n')
        return name + ": " + shown + " has no line feed at its end, but a package's answer file ends in one";
    text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r')
        return name + ": " + shown + " ends in CR LF, but a package's answer file ends in a line feed alone";
    if (text.find_first_of("\r\n") != std::string_view::npos)
        return name + ": " + shown + " has more than one line, but a package's answer file has one";
    if (text.empty())
        return name + ": " + shown + " holds no answer";
    return {};
}

}  // namespace

std::string check_answer_text(std::string_view text, const std::string& name, int recount,
                              const Layout& layout)
{
    if (text.empty())
        return name + " is empty";
    if (text.size() > kAnswerLooked)
        return name + " is longer than any answer (" + quoted(text.substr(0, kAnswerLooked)) + "...)";
    const std::string whole = quoted(text);
    if (layout.answer_line_feed) {
        const std::string fault = package_ending(text, name);
        if (!fault.empty())
            return fault;
    } else if (text.back() == '\n' || text.back() == '\r') {
        return name + ": " + whole + " ends in a line ending, but an answer file has none";
    }
    for (const char c : text)
        if (!is_digit(c))
            return name + ": " + whole + " has " + named_byte(c) + ", where only digits belong";
    if (text.size() > 1 && text[0] == '0')
        return name + ": " + whole + " has a leading zero";
    if (text != std::to_string(recount))
        return name + ": " + std::string(text) + ", but the recount of its input file gives " +
               std::to_string(recount);
    return {};
}

CaseVerdict check_case(const fs::path& dir, std::size_t test, const Layout& layout)
{
    const std::string input = layout.files[2 * test];
    const std::string answer = layout.files[2 * test + 1];
    CaseVerdict verdict = check_input(dir / input, input, layout);
    if (verdict.problem.empty())
        verdict.problem = check_answer(dir / answer, answer, verdict.answer, layout);
    return verdict;
}

}  // namespace check
