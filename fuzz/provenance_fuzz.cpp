// gen-check's search for runs under libFuzzer. From the data the target
// makes a folder in a temporary directory: the files of one to three
// seconds, each test case's input and answer file from one of them, then a
// few edits (a file removed, a line changed, cut or dropped, line endings
// made CR LF, an answer changed, a modification time moved), and in all
// but one folder in 128 the input files cut to their first few lines. It runs
// check::examine_folder on it and holds every file's named run against what
// it made:
//   - every file is named once, to a run or as unwritten, and the runs come
//     in the order of their first files;
//   - the stream of every run named writes each of its files byte for byte
//     (an input file in CR LF as its LF form), drawn here to see: its
//     answer, and an input file of as many lines as its own, whole;
//   - a run's second is of its stream and within 2^30 of the time of the
//     first input file its stream writes;
//   - a file that a second used here writes, in a folder holding an input
//     file at its test case or before that begins as that second's does, is
//     written by some run: the search finds every run from the first lines
//     of its input files;
//   - an answer file goes to its input file's run where that run writes it.
// Any disagreement traps.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bytes.h"
#include "direction_counter.h"
#include "folder.h"
#include "generator.h"
#include "provenance.h"
#include "rng.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTests = 5;
const char* const* const kNames = check::kFiles;
constexpr long long kLap = 1LL << 31;

[[noreturn]] void disagree(const std::string& detail)
{
    std::fprintf(stderr, "provenance_fuzz: %s\n", detail.c_str());
    std::fflush(stderr);
    __builtin_trap();
}

// ---- the runs, drawn with gen's library and kept for a while

// The lines of an input file that a folder whose files are cut holds at
// most before the cut: the most the cut keeps (eight) and one for each edit
// that drops a line (seven), and one more, so that an edit past them changes
// nothing the cut keeps.
constexpr long long kKeptLines = 16;

// What most folders need of a run: each input file's first lines and count
// of lines, and each answer file.
struct Drawn {
    std::array<std::string, kTests> first;  // the first kKeptLines lines, with LF endings
    std::array<long long, kTests> lines;
    std::array<std::string, kTests> answers;
};

// A run's files whole, for the folders that hold them so.
struct Whole {
    std::array<std::string, 2 * kTests> files;  // input files with LF endings
};

std::uint32_t stream_of(long long second)
{
    return static_cast<std::uint32_t>(((second % kLap) + kLap) % kLap);
}

// Takes the first kKeptLines lines, and refuses the last of them, so that
// the drawing stops there.
class FirstLines : public gen::LineSink {
public:
    bool put(std::string_view line) override
    {
        text.append(line);
        return ++lines < kKeptLines;
    }
    std::string text;
    long long lines = 0;
};

// The last runs drawn are kept: the seconds come mostly from a short table.
// Drawing a run takes some tens of milliseconds here, more than the search
// of most folders.
template <class Run, std::size_t kKept>
const Run& kept(std::uint32_t stream, void (*draw)(std::uint32_t, Run&))
{
    static std::list<std::pair<std::uint32_t, Run>> runs;  // the latest used first
    for (auto it = runs.begin(); it != runs.end(); ++it)
        if (it->first == stream) {
            runs.splice(runs.begin(), runs, it);
            return runs.front().second;
        }
    runs.emplace_front(stream, Run{});
    draw(stream, runs.front().second);
    if (runs.size() > kKept)
        runs.pop_back();
    return runs.front().second;
}

const Drawn& drawn(std::uint32_t stream)
{
    return kept<Drawn, 64>(stream, [](std::uint32_t s, Drawn& run) {
        gen::Rng rng(s);
        gen::DirectionCounter counter;
        for (int t = 0; t < kTests; ++t) {
            gen::Rng lines = rng;
            FirstLines sink;
            gen::write_input(sink, lines, counter);
            run.first[t] = std::move(sink.text);
            // The points drawn and counted as write_input draws and counts
            // them, without the lines: making them took three times as long.
            counter.clear();
            const gen::Header h = gen::draw_header(rng);
            int best = 0;
            for (int i = 0; i < h.n; ++i) {
                const gen::Point p = gen::draw_point(h.centre, rng);
                best = std::max(best, counter.add(p.x - h.centre.x, p.y - h.centre.y));
            }
            run.lines[t] = h.n + 1;
            run.answers[t] = std::to_string(best);
        }
    });
}

const Whole& whole(std::uint32_t stream)
{
    return kept<Whole, 4>(stream, [](std::uint32_t s, Whole& run) {
        gen::Rng rng(s);
        gen::DirectionCounter counter;
        for (int t = 0; t < kTests; ++t) {
            gen::StringSink sink;
            const int answer = gen::write_input(sink, rng, counter);
            run.files[2 * t] = std::move(sink.text);
            run.files[2 * t + 1] = std::to_string(answer);
        }
    });
}

// File `index` of the run of `stream`: whole, or an input file's first lines.
const std::string& file_of(std::uint32_t stream, std::size_t index, bool whole_files)
{
    if (whole_files)
        return whole(stream).files[index];
    const Drawn& run = drawn(stream);
    return index % 2 == 0 ? run.first[index / 2] : run.answers[index / 2];
}

std::string with_crlf(std::string_view lf)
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

long long lines_in(std::string_view text) { return std::count(text.begin(), text.end(), '\n'); }

// Whether the run of `stream` writes `content` as file `index`. An input
// file with another count of lines is not its file in either ending, so
// that only a file with as many lines is held against the whole drawing.
bool writes(std::uint32_t stream, std::size_t index, const std::string& content)
{
    const Drawn& run = drawn(stream);
    if (index % 2 == 1)
        return content == run.answers[index / 2];
    if (lines_in(content) != run.lines[index / 2])
        return false;
    const std::string& mine = whole(stream).files[index];
    return content == mine || (content.size() > mine.size() && content == with_crlf(mine));
}

// Whether `content`, none and not all, begins file `index` of the run of
// `stream`, in LF or (an input file) in CR LF. With fewer line endings than
// the first lines kept, it ends inside them.
bool begins(std::uint32_t stream, std::size_t index, const std::string& content)
{
    const auto begins = [&content](const std::string& whole_file) {
        return !content.empty() && content.size() < whole_file.size() &&
               whole_file.compare(0, content.size(), content) == 0;
    };
    if (index % 2 == 1)
        return begins(drawn(stream).answers[index / 2]);
    const std::string& mine =
        lines_in(content) < kKeptLines ? drawn(stream).first[index / 2] : whole(stream).files[index];
    return begins(mine) || begins(with_crlf(mine));
}

// The first five lines, each ending in LF with the CR of a CR LF taken off,
// or empty if there are fewer.
std::vector<std::string> opening(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; lines.size() < 5;) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string::npos)
            return {};
        std::string line = text.substr(start, lf - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line + '\n');
        start = lf + 1;
    }
    return lines;
}

// ---- the folder

// Seconds whose test cases stretch the search: points stuck on the centre
// and drawn anew, candidates redrawn, n = 100000 and n = 99900, two runs
// with the same answer; seconds of one stream far apart; the ends of the
// 32-bit cut.
const long long kSeconds[] = {
    12345,      1766000688, 1797000016, 1797000017,    1797000023,       1797000993, 1797001390,
    1797746812, 1797750000, 4294979641, -4294954951LL, 2147483648LL + 7, 0,          2147483647,
};

struct Folder {
    std::vector<long long> seconds;
    std::array<bool, 2 * kTests> present{};
    std::array<std::string, 2 * kTests> content;
    std::array<long long, 2 * kTests> modified{};
    bool whole_files = false;  // else the input files are cut to their first lines at the end
};

long long pick_second(Bytes& in)
{
    const unsigned how = in.byte();
    if (how % 8 != 7)
        return kSeconds[how / 8 % (sizeof kSeconds / sizeof kSeconds[0])];
    // Any stream, at a second in 1970..2106, or a lap of 2^32 away.
    const long long second = in.u32();
    return how & 0x80 ? second + (1LL << 32) : how & 0x40 ? second - (1LL << 32) : second;
}

// Where line `line` (1 = the header) of `text` begins, or npos.
std::size_t line_at(const std::string& text, long line)
{
    std::size_t start = 0;
    for (long at = 1; at < line && start != std::string::npos; ++at) {
        start = text.find('\n', start);
        if (start != std::string::npos)
            ++start;
    }
    return start != std::string::npos && start < text.size() ? start : std::string::npos;
}

void edit(Bytes& in, Folder& f)
{
    const unsigned op = in.byte();
    const std::size_t test = in.byte() % kTests;
    std::string& input = f.content[2 * test];
    std::string& answer = f.content[2 * test + 1];
    switch (op % 6) {
        case 0:
            f.present[op / 8 % (2 * kTests)] = false;
            break;
        case 1: {
            // A line among the first ones, which the search reads, or any.
            const unsigned where = in.byte();
            const long line = where & 0x80 ? 1 + static_cast<long>(in.u32() % 100001) : 1 + where % 8;
            const std::size_t start = line_at(input, line);
            if (start == std::string::npos)
                break;
            const std::size_t end = input.find('\n', start);
            const std::size_t next = end == std::string::npos ? input.size() : end + 1;
            switch (op / 8 % 4) {
                case 0: {
                    // Another point on the same axis line, or the header's n.
                    std::string text = input.substr(start, end - start);
                    // Its last number: after its last blank, or the whole line where it has none.
                    const std::size_t blank = text.rfind(' ');
                    const std::size_t last = blank == std::string::npos ? 0 : blank + 1;
                    const long value = std::strtol(text.c_str() + last, nullptr, 10);
                    text = text.substr(0, last) + std::to_string(value + 1 + in.byte() % 3);
                    input.replace(start, end - start, text);
                    break;
                }
                case 1:
                    input.erase(start, next - start);
                    break;
                case 2:
                    input.insert(next, input.substr(start, next - start));
                    break;
                default:
                    // Cut within the line.
                    input.resize(std::min(input.size(), start + in.byte() % 8));
                    break;
            }
            break;
        }
        case 2:
            if (op & 0x80) {
                input = with_crlf(input);
            } else {
                // One line ending alone, near the start.
                const std::size_t start = line_at(input, 1 + in.byte() % 8);
                const std::size_t end = start == std::string::npos ? start : input.find('\n', start);
                if (end != std::string::npos)
                    input.insert(end, 1, '\r');
            }
            break;
        case 3:
            switch (op / 8 % 4) {
                case 0:
                    answer = std::to_string(std::strtol(answer.c_str(), nullptr, 10) + 1);
                    break;
                case 1:
                    answer += '\n';
                    break;
                case 2:
                    // The answer of the same test case of another second.
                    answer = drawn(stream_of(f.seconds[in.byte() % f.seconds.size()])).answers[test];
                    break;
                default:
                    answer = "0" + answer;
                    break;
            }
            break;
        case 4: {
            // A few seconds, days, about a lap of the streams either way, or
            // any time a signed 32-bit second holds.
            static const long long kScale[] = {1, 86400, 1LL << 30, kLap};
            const unsigned how = in.byte();
            long long& when = f.modified[op / 8 % (2 * kTests)];
            const long long shift = static_cast<std::int8_t>(in.byte());
            if (how % 5 == 4)
                when = static_cast<std::int32_t>(in.u32());
            else
                when +=
                    shift * kScale[how % 5 % 4] + (how % 5 >= 2 ? static_cast<std::int8_t>(in.byte()) : 0);
            break;
        }
        default: {
            // The input file of another second at this test case.
            const long long other = f.seconds[in.byte() % f.seconds.size()];
            input = file_of(stream_of(other), 2 * test, f.whole_files);
            break;
        }
    }
}

// A folder of whole files costs some ten times one of cut files, and
// libFuzzer keeps many such inputs for the coverage they bring, so that the
// first byte alone cannot keep them few. Of the inputs that ask for one,
// only those whose bytes hash to 0 mod 32 make one; the rest cut their files.
bool whole_allowed(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return hash % 32 == 0;
}

Folder make_folder(const std::uint8_t* data, std::size_t size)
{
    Bytes in(data, size);
    Folder f;
    const unsigned how = in.byte();
    f.whole_files = (how & 0xc0) == 0xc0 && whole_allowed(data, size);
    for (unsigned i = 0; i < 1 + (how & 3) % 3; ++i)
        f.seconds.push_back(pick_second(in));
    for (std::size_t t = 0; t < kTests; ++t) {
        const unsigned who = in.byte();
        const std::size_t of_input = who % f.seconds.size();
        const std::size_t of_answer = who & 0x80 ? (who >> 4) % f.seconds.size() : of_input;
        for (const std::size_t i : {2 * t, 2 * t + 1}) {
            const long long second = f.seconds[i == 2 * t ? of_input : of_answer];
            f.present[i] = true;
            f.content[i] = file_of(stream_of(second), i, f.whole_files);
            // As a run writes them: within a second or two of its start.
            f.modified[i] = second + (how >> 2 & 1) + static_cast<long long>(t) / 3;
        }
    }
    for (unsigned edits = how >> 3 & 7; edits > 0; --edits)
        edit(in, f);
    // Most folders hold input files cut to their first few lines: the search
    // is what is fuzzed, and a whole file takes far longer to check. One of
    // them is long enough for the search (it reads five lines), mostly
    // .96.in, found near its time; now and then a later one, which sends the
    // search through all streams and back over the test cases before it.
    // The rest are too short to search from. A cut file is written by no
    // run, but the answer files still are. Until the cut, those files hold
    // only the first lines it may keep.
    if (!f.whole_files) {
        const unsigned cut = in.byte();
        const std::size_t searched = (cut & 0xe0) == 0xe0 ? 1 + (cut >> 3) % 4 : 0;
        const long short_lines = 1 + in.byte() % 4;
        for (std::size_t t = 0; t < kTests; ++t) {
            std::string& input = f.content[2 * t];
            const long lines = t == searched ? 5 + cut % 4 : short_lines;
            const std::size_t end = line_at(input, lines + 1);
            if (end != std::string::npos)
                input.resize(end);
        }
    }
    return f;
}

// A fresh directory for the folder, removed at the end.
class Place {
public:
    Place()
    {
        std::string path = (fs::temp_directory_path() / "provenance_fuzz.XXXXXX").string();
        if (mkdtemp(path.data()) == nullptr)
            disagree("cannot make a temporary directory");
        dir_ = path;
    }
    ~Place()
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
};

const fs::path& folder_dir()
{
    static const Place place;
    return place.dir();
}

// Writes the folder; the times are read back as the file system holds them.
void write_folder(Folder& f)
{
    const fs::path& dir = folder_dir();
    for (std::size_t i = 0; i < 2 * kTests; ++i) {
        const fs::path path = dir / kNames[i];
        unlink(path.c_str());
        if (!f.present[i])
            continue;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            disagree("cannot create " + path.string());
        const std::string& text = f.content[i];
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = write(fd, text.data() + done, text.size() - done);
            if (n <= 0)
                disagree("cannot write " + path.string());
            done += static_cast<std::size_t>(n);
        }
        close(fd);
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(f.modified[i]), 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
        struct stat st {};
        if (stat(path.c_str(), &st) != 0)
            disagree("cannot stat " + path.string());
        f.modified[i] = st.st_mtim.tv_sec;
    }
}

// ---- the oracle

std::string describe(const Folder& f, const check::Provenance& p)
{
    std::string text = "seconds";
    for (const long long s : f.seconds)
        text += " " + std::to_string(s);
    text += "; files";
    for (std::size_t i = 0; i < 2 * kTests; ++i) {
        text += std::string(" ") + kNames[i];
        if (!f.present[i]) {
            text += " (missing)";
            continue;
        }
        text += " @" + std::to_string(f.modified[i]);
        for (const long long s : f.seconds)
            if (writes(stream_of(s), i, f.content[i])) {
                text += " of " + std::to_string(s);
                break;
            }
    }
    text += "; found";
    for (const check::Run& run : p.runs) {
        text += " [" + std::to_string(run.second) + ":";
        for (const std::string& file : run.files)
            text += " " + file;
        text += "]";
    }
    text += " unwritten";
    for (const std::string& file : p.unwritten)
        text += " " + file;
    return text;
}

std::size_t index_of(const std::string& name)
{
    for (std::size_t i = 0; i < 2 * kTests; ++i)
        if (name == kNames[i])
            return i;
    return 2 * kTests;
}

void hold(const Folder& f, const check::Provenance& p)
{
    const auto fault = [&](const std::string& what) { disagree(what + "; " + describe(f, p)); };

    // Each file named once; the runs in the order of their first files.
    std::array<int, 2 * kTests> run_of;
    run_of.fill(-2);
    const auto name = [&](const std::string& file, int run) {
        const std::size_t i = index_of(file);
        if (i == 2 * kTests)
            fault("\"" + file + "\" is none of the ten");
        if (run_of[i] != -2)
            fault(file + " is named twice");
        run_of[i] = run;
    };
    std::size_t last_first = 0;
    for (std::size_t r = 0; r < p.runs.size(); ++r) {
        const check::Run& run = p.runs[r];
        if (run.files.empty())
            fault("a run with no files");
        if (r > 0 && index_of(run.files.front()) <= last_first)
            fault("the runs are not in the order of their first files");
        last_first = index_of(run.files.front());
        for (std::size_t k = 0; k < run.files.size(); ++k) {
            if (k > 0 && index_of(run.files[k]) <= index_of(run.files[k - 1]))
                fault("a run's files are out of order");
            name(run.files[k], static_cast<int>(r));
        }
    }
    for (const std::string& file : p.unwritten)
        name(file, -1);
    for (std::size_t i = 0; i < 2 * kTests; ++i)
        if (run_of[i] == -2)
            fault(std::string(kNames[i]) + " is not named");

    for (const check::Run& run : p.runs) {
        const std::uint32_t stream = stream_of(run.second);
        for (const std::string& file : run.files) {
            const std::size_t i = index_of(file);
            if (!f.present[i] || !writes(stream, i, f.content[i]))
                fault("second " + std::to_string(run.second) + " does not write " + file);
        }
        // The time it is named by: of the first input file its stream
        // writes, or where it writes none, of the one it was found from.
        std::vector<long long> times;
        for (std::size_t i = 0; i < 2 * kTests && times.empty(); i += 2)
            if (f.present[i] && writes(stream, i, f.content[i]))
                times.push_back(f.modified[i]);
        if (times.empty())
            for (std::size_t i = 0; i < 2 * kTests; i += 2)
                if (f.present[i])
                    times.push_back(f.modified[i]);
        const bool near = std::any_of(times.begin(), times.end(), [&](long long m) {
            const long long d = run.second - m;
            return d >= -(kLap / 2) && d <= kLap / 2;
        });
        if (!near)
            fault("second " + std::to_string(run.second) +
                  " is not the one of its stream nearest its file's time");
    }

    // The files a second used here writes, where the folder holds an input
    // file that begins as its run does at that test case or before.
    for (const long long second : f.seconds) {
        const std::uint32_t stream = stream_of(second);
        const Drawn& run = drawn(stream);
        bool found = false;
        for (std::size_t t = 0; t < kTests; ++t) {
            const std::size_t in = 2 * t;
            found = found || (f.present[in] && opening(f.content[in]) == opening(run.first[t]));
            for (const std::size_t i : {in, in + 1})
                if (found && f.present[i] && writes(stream, i, f.content[i]) && run_of[i] == -1)
                    fault(std::string(kNames[i]) + " of second " + std::to_string(second) +
                          " is called unwritten");
        }
    }

    // An answer file with its input file's run, where that run writes it.
    for (std::size_t t = 0; t < kTests; ++t) {
        const int r = run_of[2 * t];
        if (r < 0 || !f.present[2 * t + 1])
            continue;
        const std::uint32_t stream = stream_of(p.runs[static_cast<std::size_t>(r)].second);
        if (writes(stream, 2 * t + 1, f.content[2 * t + 1]) && run_of[2 * t + 1] != r)
            fault(std::string(kNames[2 * t + 1]) + " is not given to its input file's run");
    }

    // A file named as cut short is one no run writes, and its bytes, none
    // and not all, begin its run's file (in LF, or in CR LF for an input
    // file), of which it holds the lines and bytes said.
    for (const check::Cut& c : p.cut) {
        const std::size_t i = index_of(c.file);
        if (i != c.index || run_of[i] != -1)
            fault(c.file + " is named cut short, but not as unwritten");
        const std::string& content = f.content[i];
        if (!f.present[i] || !begins(stream_of(c.second), i, content))
            fault(c.file + " is not cut short from the run of second " + std::to_string(c.second));
        const long long lines = lines_in(content);
        const std::size_t last = content.rfind('\n');
        const long long bytes =
            static_cast<long long>(last == std::string::npos ? content.size() : content.size() - last - 1);
        if (i % 2 == 0 ? c.lines != lines || c.bytes != bytes
                       : c.bytes != static_cast<long long>(content.size()))
            fault(c.file + " is said to hold " + std::to_string(c.lines) + " lines and " +
                  std::to_string(c.bytes) + " bytes");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder_dir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Folder folder = make_folder(data, size);
    write_folder(folder);
    hold(folder, check::examine_folder(folder_dir()).provenance);
    return 0;
}
