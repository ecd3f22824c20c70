#pragma once

#include "os.h"

namespace gen {

// Who holds a folder whose lock was refused, as a line of a run or a copy says it.
inline const char* lock_refusal(os::FolderLock::State state)
{
    return state == os::FolderLock::State::by_writer ? "another run is writing this folder"
                                                     : "gen-check is reading this folder";
}

}  // namespace gen
