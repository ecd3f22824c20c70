#include "cut.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "direction_counter.h"
#include "folder.h"
#include "generator.h"
#include "rng.h"
#include "test_case.h"
#include "validate.h"

namespace fs = std::filesystem;

namespace check {

namespace {

// Takes the drawn lines while the file's bytes are theirs, and refuses the
// first that is not, or that the file ends inside or before, so that the
// drawing stops there.
class CutMatch {
public:
    CutMatch(PieceReader& reader, bool crlf_allowed) : reader_(reader), crlf_allowed_(crlf_allowed) {}

    bool put(std::string_view line)
    {
        if (line.empty() || line.back() != '\n')
            return fail();
        const std::string_view body = line.substr(0, line.size() - 1);
        if (take(body) < body.size())
            return ended() ? stop(taken_) : fail();
        if (first_) {
            // The first line ending says which the file has.
            first_ = false;
            crlf_ = crlf_allowed_ && peek() == '\r';
        }
        if (crlf_) {
            if (ended())
                return stop(body.size());
            if (peek() != '\r')
                return fail();
            piece_.remove_prefix(1);
        }
        if (ended())
            return stop(body.size() + (crlf_ ? 1 : 0));
        if (peek() != '\n')
            return fail();
        piece_.remove_prefix(1);
        ++lines_;
        return true;
    }

    // After the drawing: the cut, if the file ended short of it.
    CutShort result() const
    {
        CutShort c;
        c.cut = stopped_ && (lines_ > 0 || bytes_ > 0);
        c.lines = lines_;
        c.bytes = bytes_;
        return c;
    }

private:
    // The next byte, or -1 at the end of the file.
    int peek()
    {
        if (piece_.empty())
            piece_ = reader_.next();
        return piece_.empty() ? -1 : static_cast<unsigned char>(piece_.front());
    }
    bool ended() { return peek() < 0; }

    // How many of `bytes` come next in the file; fewer where it ends or differs.
    std::size_t take(std::string_view bytes)
    {
        taken_ = 0;
        while (taken_ < bytes.size() && !ended()) {
            const std::size_t n = std::min(bytes.size() - taken_, piece_.size());
            for (std::size_t i = 0; i < n; ++i)
                if (piece_[i] != bytes[taken_ + i]) {
                    piece_.remove_prefix(i);
                    taken_ += i;
                    return taken_;
                }
            piece_.remove_prefix(n);
            taken_ += n;
        }
        return taken_;
    }
    bool stop(std::size_t bytes)
    {
        stopped_ = true;
        bytes_ = static_cast<long long>(bytes);
        return false;
    }
    bool fail()
    {
        stopped_ = false;
        return false;
    }

    PieceReader& reader_;
    std::string_view piece_;
    bool crlf_allowed_;
    bool crlf_ = false;
    bool first_ = true;
    std::size_t taken_ = 0;
    bool stopped_ = false;
    long long lines_ = 0;
    long long bytes_ = 0;
};

}  // namespace

CutShort input_cut_short(const fs::path& path, std::uint32_t start, bool crlf_allowed)
{
    PieceReader reader;
    if (!reader.open(path, {}).empty())
        return {};
    CutMatch match(reader, crlf_allowed);
    gen::Rng rng(start);
    gen::DirectionCounter counter;
    gen::write_input(match, rng, counter);
    return match.result();
}

CutShort answer_cut_short(const fs::path& path, std::uint32_t start)
{
    std::string text;
    {
        PieceReader reader;
        if (!reader.open(path, {}).empty())
            return {};
        // One piece holds far more than any answer.
        text = std::string(reader.next());
    }
    if (text.empty() || text.size() >= kLongestAnswer ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    const std::string answer = std::to_string(answer_of(start));
    CutShort c;
    c.cut = text.size() < answer.size() && answer.compare(0, text.size(), text) == 0;
    c.bytes = static_cast<long long>(text.size());
    return c;
}

}  // namespace check
