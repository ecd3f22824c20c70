// Preloaded into a run (LD_PRELOAD) to make writes to the standard output
// descriptor behave as a busy or failing system may. GEN_WRITE_SHIM says how:
//
//   "bumpy"    some writes fail with EINTR having written nothing, some take
//              only a part, really written, and return its length; the rest
//              take all. The choice follows a fixed pseudo-random sequence.
//   "refuse K E"  the K-th write (from 1) is interrupted, and its retry, the
//              next write, writes nothing and fails with errno E, or returns
//              0 if E is 0, when errno still holds EINTR; every other write
//              takes all, as on a disk that was full for a moment.
//   anything else, "count" say: every write takes all, and is only counted.
//
// At exit the counts go to the file GEN_WRITE_TALLY names, "interrupted cut
// refused calls unended several", so that a test can tell the shim was in
// place; the last three count the writes to the descriptor, those whose data
// does not end in a line feed and those that hold more than one.
#include <dlfcn.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

using WriteFn = ssize_t (*)(int, const void*, size_t);

WriteFn real_write()
{
    static const WriteFn next = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
    return next;
}

struct Mode {
    bool bumpy = false;
    long refuse_at = 0;  // 0: none
    int refuse_errno = 0;
};

Mode read_mode()
{
    Mode mode;
    const char* text = getenv("GEN_WRITE_SHIM");
    if (!text)
        return mode;
    if (strcmp(text, "bumpy") == 0)
        mode.bumpy = true;
    else
        sscanf(text, "refuse %ld %d", &mode.refuse_at, &mode.refuse_errno);
    return mode;
}

const Mode& mode()
{
    static const Mode m = read_mode();
    return m;
}

uint32_t state = 1;
long calls = 0;
long interrupted = 0;
long cut = 0;
long refused = 0;
long unended = 0;
long several = 0;

uint32_t next_choice()
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

__attribute__((destructor)) void report()
{
    const char* path = getenv("GEN_WRITE_TALLY");
    if (!path)
        return;
    if (FILE* f = fopen(path, "w")) {
        fprintf(f, "%ld %ld %ld %ld %ld %ld\n", interrupted, cut, refused, calls, unended, several);
        fclose(f);
    }
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    if (fd == 1 && size > 0) {
        ++calls;
        const char* bytes = static_cast<const char*>(data);
        if (bytes[size - 1] != '\n')
            ++unended;
        if (memchr(bytes, '\n', size - 1))
            ++several;
        if (calls == mode().refuse_at) {
            ++interrupted;
            errno = EINTR;
            return -1;
        }
        if (mode().refuse_at > 0 && calls == mode().refuse_at + 1) {
            ++refused;
            if (mode().refuse_errno == 0)
                return 0;
            errno = mode().refuse_errno;
            return -1;
        }
        const uint32_t r = mode().bumpy ? next_choice() : 2;
        if (r % 4 == 0) {
            ++interrupted;
            errno = EINTR;
            return -1;
        }
        if (r % 4 == 1 && size > 1) {
            ++cut;
            size = 1 + (r >> 2) % (size - 1);  // 1 .. size - 1 bytes
        }
    }
    return real_write()(fd, data, size);
}
