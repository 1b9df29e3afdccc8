// std::thread::hardware_concurrency counts the machine's online processors; a process
// pinned to fewer (taskset, cgroup cpusets) would oversubscribe them, so the affinity
// mask is asked instead.
#include "platform/cpu.hpp"

#include <sched.h>

#include <thread>

namespace orvane::platform {

unsigned usable_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace orvane::platform
