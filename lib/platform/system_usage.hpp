// How busy the machine is: processor time, memory and the space of a file system, as the
// performance report shows them. Linux reads /proc and statvfs; the parsers are separate so
// the formats can be tested without the machine.
#pragma once
#include "core/result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace orvane::platform {

// Processor time of all processors together since boot, in clock ticks.
struct CpuTimes {
    std::uint64_t busy = 0;   // user, nice, system, irq, softirq, steal
    std::uint64_t total = 0;  // the above with idle and iowait
};

struct MemoryUsage {
    std::uint64_t total_kib = 0;
    std::uint64_t available_kib = 0;  // what programs can still get without swapping
};

struct DiskUsage {
    std::uint64_t free_bytes = 0;  // free for an unprivileged user, as df shows it
    std::uint64_t total_bytes = 0;
};

// The `cpu` line of /proc/stat's text; none when there is no well-formed one.
std::optional<CpuTimes> parse_cpu_times(std::string_view proc_stat);
// MemTotal and MemAvailable of /proc/meminfo's text; none when either is missing.
std::optional<MemoryUsage> parse_meminfo(std::string_view meminfo);
// The load between two readings, in whole percent (rounded); 0 when no time passed.
std::uint64_t cpu_percent(const CpuTimes& before, const CpuTimes& after);

std::optional<CpuTimes> read_cpu_times();
Result<MemoryUsage> read_memory();
Result<DiskUsage> read_disk(const std::filesystem::path& mount_point);

}  // namespace orvane::platform
