#include <cstdint>
#include <ctime>

#include "os.h"
#include "output.h"
#include "run.h"

int main()
{
    os::fill_standard_descriptors();
    gen::finish_standard_writes();
    // A run of the same second writes the same files.
    return gen::run(static_cast<std::uint32_t>(std::time(nullptr)));
}
