#pragma once

#include <string>

#include "provenance.h"

namespace check {

// The summary lines, without a final line ending: which second writes which
// files, and `gen_at` with the second as the command that writes them again.
std::string summary(const Provenance& found, const std::string& gen_at);

}  // namespace check
