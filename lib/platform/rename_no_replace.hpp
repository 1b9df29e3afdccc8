// Taking a new name without replacing anything that holds it: the kernel checks and renames
// in one step, so an entry that appeared at the name meanwhile is refused (EEXIST), never
// replaced.
#pragma once
#include "core/result.hpp"

#include <string>

namespace orvane::platform {

// File systems (FAT, some network ones) and old kernels lack the one-step check. A file can
// then take the name with a hard link, which is just as exclusive, and drop its old name; a
// folder cannot be linked and reports the lack.
enum class LinkFallback { no, yes };

// Renames `from` in the folder `from_dir` to `to` in `to_dir`, provided `to` is free.
Result<void> rename_no_replace(int from_dir, const std::string& from, int to_dir, const std::string& to,
                               LinkFallback fallback);

}  // namespace orvane::platform
