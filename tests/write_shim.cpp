// Preloaded into a run (LD_PRELOAD) to make writes to the standard output
// descriptor behave as a busy system may: some fail with EINTR having
// written nothing, some take only a part, really written, and return its
// length; the rest take all. The choice follows a fixed pseudo-random
// sequence, so every run sees the same writes. At exit the counts go to the
// file GEN_WRITE_TALLY names, "interrupted cut", so that a test can tell
// the shim was in place.
#include <dlfcn.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

using WriteFn = ssize_t (*)(int, const void*, size_t);

WriteFn real_write()
{
    static const WriteFn next = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
    return next;
}

uint32_t state = 1;
long interrupted = 0;
long cut = 0;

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
        fprintf(f, "%ld %ld\n", interrupted, cut);
        fclose(f);
    }
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    if (fd == 1 && size > 0) {
        const uint32_t r = next_choice();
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
