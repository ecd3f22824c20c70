#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <system_error>

#include "check_report.h"
#include "folder.h"
#include "licence.h"
#include "lock_refusal.h"
#include "one_line.h"
#include "os.h"
#include "output.h"
#include "package.h"
#include "shell_word.h"
#include "signals.h"

namespace {

const char kUsage[] = "usage: gen-check [--copy-to DEST] [--] [DIR]";

// The options and statuses are held to the manual page gen-check(1) by a test.
const char kHelp[] =
    "usage: gen-check [--copy-to DEST] [--] [DIR]\n"
    "Checks the test files .96.in ... .100.out in DIR (default: the working\n"
    "directory): each file well formed and within the limits, each answer equal\n"
    "to a recount of its input file. Then names the second whose run of gen\n"
    "wrote each file, and the gen-at command that writes that run again.\n"
    "Seconds 2^31 apart write the same files; of them gen-check names the one\n"
    "nearest the time of the run's first input file, which gen-at dates SECOND.\n"
    "A folder with none of these names but a problem package's 96.in, 96.ans\n"
    "... 100.in, 100.ans is checked by the package's rules: LF line endings\n"
    "only, and each answer file its digits and one line feed; there a run is\n"
    "written again in a new folder and copied in. A folder with names of both\n"
    "forms, or of neither, is not checked (status 1).\n"
    "Options:\n"
    "  -h, --help  print the help and exit\n"
    "  --version   print the version and exit\n"
    "  --copy-to DEST, --copy-to=DEST\n"
    "              only when all ten files are valid, copy them into DEST\n"
    "              (made as needed, not DIR itself) as 96.in, 96.ans ...\n"
    "              100.ans, with LF line endings and each answer ending in a\n"
    "              line feed, each file with its source's modification time,\n"
    "              so that gen-check DEST names the same runs\n"
    "  --recover DEST, --recover=DEST\n"
    "              with no other argument: put DEST back as it was before\n"
    "              a copy into it that was killed, as the next copy would,\n"
    "              without checking or copying anything, and say what it did\n"
    "  --          end the options: a DIR that begins with a minus sign follows\n"
    "Exit status:\n"
    "  0  all ten files valid (and copied); or DEST recovered\n"
    "  1  a file missing, unreadable, malformed or wrong, the folder holding\n"
    "     names of both forms or of neither, or files an interrupted copy left\n"
    "     in it (nothing copied)\n"
    "  2  a usage error, DIR cannot be read, another run is writing it, a file\n"
    "     cannot be read for a reason of the system (no descriptor or memory\n"
    "     free, an I/O error), the check cannot be done, or DEST cannot be\n"
    "     made, written or recovered (DEST as it was)\n"
    "  128+N  the copy stopped by signal N (DEST as it was)\n"
    "See gen-check(1) for more.\n";

// Every refusal and failure: `line` on standard error, in one write, after
// what standard output holds so far.
int tell(int status, const std::string& line)
{
    std::cerr << "gen-check: " + line + "\n";
    return status;
}

int usage_error(const std::string& what)
{
    return tell(2, one_line(what) + " (" + kUsage + "; gen-check --help says more)");
}

// gen-at by the full path where it stands beside this program, so that the
// command works as printed from any folder; else as found on PATH.
std::string gen_at_command()
{
    const std::filesystem::path self = os::own_path();
    if (self.empty())
        return "gen-at";
    const std::filesystem::path beside = self.parent_path() / ("gen-at" + self.extension().string());
    std::error_code ec;
    if (!std::filesystem::is_regular_file(beside, ec))
        return "gen-at";
    return check::shell_word(beside.string());
}

// This program as the commands it prints name it: by its full path where
// it can be told, so that they work from any folder.
std::string gen_check_command()
{
    const std::filesystem::path self = os::own_path();
    return self.empty() ? std::string("gen-check") : check::shell_word(self.string());
}

// `folder` by its full path, for a command pasted in any folder.
std::string whole_path(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::path whole = std::filesystem::absolute(folder, ec).lexically_normal();
    if (ec)
        whole = folder;
    else if (whole.filename().empty() && whole.has_relative_path())
        whole = whole.parent_path();
    return whole.string();
}

// How `folder` is recovered from a killed copy.
std::string recover_command(const std::filesystem::path& folder)
{
    return gen_check_command() + " --recover " + check::folder_word(whole_path(folder));
}

// `--NAME FOLDER` or `--NAME=FOLDER` at argv[i], moving `i` past it: empty,
// or the usage error. `given` says it was given before.
std::string folder_option(const std::string& name, int argc, char** argv, int& i, std::string& folder,
                          bool& given)
{
    if (given)
        return name + " given twice";
    given = true;
    const std::string arg = argv[i];
    if (arg == name)
        folder = i + 1 < argc ? argv[++i] : "";
    else
        folder = arg.substr(name.size() + 1);
    return folder.empty() ? name + " needs a folder" : "";
}

// How a run written in a folder of its own is copied into the package's `folder`.
std::string copy_back(const std::filesystem::path& folder)
{
    return gen_check_command() + " --copy-to " + check::folder_word(whole_path(folder));
}

// Why `folder` itself cannot be read, or empty. Its files are opened by name,
// so a folder that may be searched but not listed is fine.
std::string unreadable(const std::filesystem::path& folder)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(folder, ec);
    if (ec)
        return ec.message();
    if (!std::filesystem::is_directory(status))
        return std::make_error_code(std::errc::not_a_directory).message();
    const std::filesystem::file_status probe = std::filesystem::symlink_status(folder / ".96.in", ec);
    if (probe.type() == std::filesystem::file_type::none && ec == std::errc::permission_denied)
        return ec.message();
    return {};
}

// Where memory is so short that the runtime could not set aside room to
// throw std::bad_alloc at start-up, the first allocation that fails would end
// the process. This much free memory at the start says it was set aside.
constexpr std::size_t kRoomToStart = 256 * 1024;

int cannot(const std::string& what) { return tell(2, "cannot " + one_line(what)); }

// gen-check --recover DEST.
int recover_folder(const std::string& dest)
{
    const check::CopyOutcome done = check::recover_package(dest);
    if (done.status != 0)
        return tell(done.status, one_line(done.line));
    if (!(std::cout << one_line(done.line) << '\n').flush())
        return cannot("write the standard output, after the recovery: " + done.line);
    return 0;
}

// What the command line asks for.
struct Request {
    std::string dir = ".";
    bool have_dir = false;
    std::string dest;  // --copy-to
    bool copy = false;
    std::string recovered;  // --recover
    bool recover = false;
    bool help = false, version = false;
};

// Reads the command line into `r`: empty, or the usage error.
std::string parse(int argc, char** argv, Request& r)
{
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!options_done && (arg == "--help" || arg == "-h" || arg == "--version")) {
            (arg == "--version" ? r.version : r.help) = true;
            return {};
        }
        if (!options_done && arg == "--") {
            options_done = true;
            continue;
        }
        const std::string name = arg.substr(0, arg.find('='));
        if (!options_done && (name == "--copy-to" || name == "--recover")) {
            const bool copying = name == "--copy-to";
            const std::string error = folder_option(name, argc, argv, i, copying ? r.dest : r.recovered,
                                                    copying ? r.copy : r.recover);
            if (!error.empty())
                return error;
            continue;
        }
        if (!options_done && arg.size() > 1 && arg[0] == '-')
            return "unknown option " + arg;
        if (r.have_dir)
            return "more than one folder given";
        r.dir = arg;
        r.have_dir = true;
    }
    if (r.recover && (r.copy || r.have_dir))
        return "--recover takes no other argument";
    return {};
}

// Checks `r.dir`, then copies it where asked; the exit status.
int check_and_copy(const Request& r)
{
    const std::string& shown = r.dir;
    const std::filesystem::path folder(shown);
    std::error_code ec;
    if (r.copy && std::filesystem::equivalent(r.dest, folder, ec))
        return usage_error("--copy-to " + r.dest + " is the folder checked");
    const std::string why = unreadable(folder);
    if (!why.empty())
        return cannot("read " + shown + ": " + why);
    // Held to the end, through the copy: no run may write the folder meanwhile.
    const os::FolderLock lock(shown.c_str(), os::FolderLock::Mode::shared);
    if (lock.refused())
        return cannot("check " + shown + ": " + gen::lock_refusal(lock.state()));
    const std::string unfit = check::unfit(folder, one_line(shown), whole_path(folder), gen_check_command());
    const check::Layout& layout = check::layout_of(folder);
    int status = 0;
    if (!unfit.empty()) {
        status = tell(1, unfit);
        check::report_leftovers(folder, std::cout, recover_command(folder));
    } else {
        status = check::check_folder(folder, std::cout, gen_at_command(), layout,
                                     &layout == &check::kPackageLayout ? copy_back(folder) : "",
                                     recover_command(folder));
    }
    if (r.copy && status != 0)
        tell(status, "nothing copied to " + one_line(r.dest) + ": " + one_line(shown) +
                         " does not hold ten valid files");
    if (!r.copy || status != 0)
        return std::cout.flush() ? status : cannot("write the standard output");
    // The check is told before the copy, which may fail.
    if (!std::cout.flush())
        return cannot("write the standard output");
    const check::CopyOutcome copied = check::copy_to_package(folder, layout, r.dest, check::replaced_in(r.dest));
    if (copied.status != 0)
        return tell(copied.status, one_line(copied.line));
    // Where the line cannot be told, what DEST holds is still said.
    if (!(std::cout << one_line(copied.line) << '\n').flush())
        return cannot("write the standard output, after the copy: " + copied.line);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    os::fill_standard_descriptors();
    gen::finish_standard_writes();
    // malloc, not new: even new (std::nothrow) throws inside, and would end the process.
    void* room = std::malloc(kRoomToStart);
    if (!room) {
        std::cerr << "gen-check: cannot check: out of memory\n";
        return 2;
    }
    std::free(room);
    // A reader gone from a pipe is a standard output that cannot be written,
    // a file-size limit a write of the copy that fails: status 2 and a line,
    // not the end of the process by a signal.
    os::let_writes_fail();
    Request r;
    const std::string error = parse(argc, argv, r);
    if (!error.empty())
        return usage_error(error);
    if (r.help || r.version) {
        return gen::print_text("gen-check", r.version ? "gen-check " GEN_VERSION "\n" GEN_LICENCE : kHelp);
    }
    if (r.recover)
        return recover_folder(r.recovered);
    try {
        return check_and_copy(r);
    } catch (const check::Unreadable& e) {
        return cannot("read " + e.path().string() + ": " + e.reason());
    } catch (const std::bad_alloc&) {
        return cannot("check " + r.dir + ": out of memory");
    } catch (const std::exception& e) {
        return cannot("check " + r.dir + ": " + e.what());
    }
}
