#include "checked_file.h"

#include <algorithm>
#include <string_view>

#include "validate.h"

namespace fs = std::filesystem;

namespace check {

namespace {

// Far above any valid input file (some 1.3 MB in CR LF), so that whatever
// stands at a name, the copy holds no more than this of it.
constexpr std::size_t kLongest = 2u << 20;

}  // namespace

std::string read_whole(const fs::path& path, const std::string& name, std::string& text, long long& modified)
{
    PieceReader reader;
    std::string problem = reader.open(path, name);
    if (!problem.empty())
        return problem;
    modified = reader.modified();
    for (std::string_view piece = reader.next(); !piece.empty(); piece = reader.next()) {
        if (text.size() + piece.size() > kLongest)
            return name + " is longer than any valid file";
        text.append(piece);
    }
    return {};
}

Fault read_checked(const fs::path& dir, const Layout& from, int i, int& recount, CheckedFile& file)
{
    const std::string name = from.files[i];
    const bool input = i % 2 == 0;
    try {
        file.changed = read_whole(dir / name, name, file.bytes, file.modified);
    } catch (const Unreadable& e) {
        // Not the file's fault, and no verdict on it.
        return Fault("cannot read " + e.path().string() + ": " + e.reason());
    }
    if (!file.changed.empty())
        return {};
    if (input) {
        const CaseVerdict verdict = check_input_pieces({file.bytes}, name, from);
        file.changed = verdict.problem;
        recount = verdict.answer;
    } else {
        file.changed = check_answer_text(file.bytes, name, recount, from);
    }
    if (!file.changed.empty())
        return {};
    if (input && from.input_crlf_allowed)  // valid, so a CR is the first byte of a CR LF
        file.bytes.erase(std::remove(file.bytes.begin(), file.bytes.end(), '\r'), file.bytes.end());
    if (!input && !from.answer_line_feed)
        file.bytes += '\n';
    return {};
}

}  // namespace check
