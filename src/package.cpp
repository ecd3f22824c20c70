#include "package.h"

#include <new>
#include <optional>
#include <system_error>

#include "checked_file.h"
#include "copy_lines.h"
#include "journal.h"
#include "lock_refusal.h"
#include "os.h"
#include "recovery.h"
#include "signals.h"

namespace fs = std::filesystem;

namespace check {

namespace {

// ---- The plan

// One copy into a package's folder: its steps, in order, each ending the
// copy where it fails or where a signal was noted while it ran; what it did
// is undone where it ends before it is done.
class Copy {
public:
    Copy(const fs::path& dir, const Layout& from, const std::string& dest)
        : dir_(dir), from_(from), dest_(dest), journal_(dest)
    {
    }

    CopyOutcome run()
    {
        using Step = Fault (Copy::*)();
        static const Step kPlan[] = {
            &Copy::make_folders,   // DEST and those above it that are missing
            &Copy::lock,           // DEST's lock, held to the end
            &Copy::recover,        // what a killed copy left, taken back
            &Copy::write_files,    // each file read, checked again, written under a temporary name
            &Copy::write_journal,  // the names that are free
            &Copy::sync,           // the journal's name kept before any file is set aside
            &Copy::set_aside,      // a backup of each file to be replaced
            &Copy::sync,           // before any name is given
            &Copy::place,          // each new file at its name
            &Copy::sync,           // the last point where a signal takes the copy back
            &Copy::commit,         // the journal removed: from here on the copy is done
        };
        for (const Step step : kPlan)
            if (Fault fault = (this->*step)())
                return ended(fault);
        const Finished finished = journal_.finish();
        return {finished.clean() ? 0 : 2, copied_line(dest_, recovered_, finished)};
    }

    // Where memory ran short: a file is held whole while it is copied, and
    // the check may have had enough where the copy has not.
    CopyOutcome out_of_memory() { return ended(Fault("out of memory")); }

private:
    // `fault`, or where there is none, a signal noted since the last step.
    static Fault noted(Fault fault)
    {
        return std::move(fault).then([] {
            const int signal = os::NotedSignals::noted();
            return signal ? Fault(stopped_by(os::signal_name(signal)), 128 + signal) : Fault();
        });
    }
    // `step` of each of the ten files, in order.
    template <typename Step>
    static Fault each_file(Step step)
    {
        for (int i = 0; i < 10; ++i)
            if (Fault fault = noted(step(i)))
                return fault;
        return {};
    }

    Fault make_folders() { return noted(journal_.make_folders(dest_)); }
    Fault lock()
    {
        lock_.emplace(dest_.c_str(), os::FolderLock::Mode::exclusive);
        if (!lock_->refused())
            return {};
        // Whoever holds the lock may be writing into the folders made for this copy.
        journal_.disown_folders();
        return Fault(gen::lock_refusal(lock_->state()));
    }
    Fault recover() { return noted(check::recover(dest_, recovered_)); }
    Fault write_files()
    {
        int recount = 0;
        return each_file([&](int i) {
            CheckedFile file;
            return read_checked(dir_, from_, i, recount, file).then([&] {
                return file.changed.empty() ? journal_.write_temporary(i, file) : Fault(file.changed, 1);
            });
        });
    }
    Fault write_journal() { return noted(journal_.write()); }
    Fault set_aside()
    {
        return each_file([this](int i) { return journal_.set_aside(i); });
    }
    Fault sync() { return noted(journal_.sync()); }
    Fault place()
    {
        return each_file([this](int i) { return journal_.place(i); });
    }
    Fault commit() { return journal_.commit(); }

    CopyOutcome ended(const Fault& fault)
    {
        const Undone undone = journal_.undo();
        if (fault.status() == 1)
            return {1, changed_line(dest_, fault.why(), undone, recovered_.state)};
        return {fault.status(), ended_line(dest_, fault.why(), undone, recovered_.state)};
    }

    const fs::path dir_;
    const Layout& from_;
    const std::string dest_;              // as the user gave it
    std::optional<os::FolderLock> lock_;  // outlives the journal, whose undo it guards
    Journal journal_;
    Recovery recovered_;
};

}  // namespace

CopyOutcome copy_to_package(const fs::path& dir, const Layout& from, const std::string& dest,
                            const std::string& replaced)
{
    const os::NotedSignals signals;
    Copy copy(dir, from, dest);
    try {
        CopyOutcome outcome = copy.run();
        if (outcome.status == 0 && !replaced.empty())
            outcome.line += ", replacing " + replaced;
        return outcome;
    } catch (const std::bad_alloc&) {
        return copy.out_of_memory();
    }
}

CopyOutcome recover_package(const std::string& dest)
{
    std::error_code ec;
    if (!fs::is_directory(dest, ec))
        return {2, "cannot recover " + dest + ": " +
                       (ec ? ec.message() : std::make_error_code(std::errc::not_a_directory).message())};
    const os::FolderLock lock(dest.c_str(), os::FolderLock::Mode::exclusive);
    if (lock.refused())
        return {2, "cannot recover " + dest + ": " + gen::lock_refusal(lock.state())};
    Recovery done;
    if (const Fault fault = recover(dest, done))
        return {2, "cannot recover " + dest + ": " + fault.why() + "; " + dest +
                       " still holds what an interrupted copy left"};
    return {0, recovered_line(dest, done)};
}

}  // namespace check
