// How many processors this process may run on.
#pragma once

namespace orvane::platform {

// The processors in the process's affinity mask (what `taskset` or a container grants),
// at least 1; the machine's count when the mask cannot be read.
unsigned usable_cpus();

}  // namespace orvane::platform
