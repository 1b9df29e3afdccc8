// The performance report that `orvane-system-report` prints for the desktop program: processor
// load, memory, the root file system's space and the programs that start with the session
// (XDG autostart entries). Its keys and their order are what the page's performance card reads.
#pragma once
#include "core/json.hpp"
#include "desktop/src/system/report/autostart_entry.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::desktop::system {

struct PerformanceReport {
    std::optional<std::uint64_t> cpu_percent;
    std::uint64_t memory_total_kib = 0;
    std::uint64_t memory_free_kib = 0;
    std::string drive;
    std::uint64_t disk_free_bytes = 0;
    std::uint64_t disk_total_bytes = 0;
    std::vector<std::string> startup;
};

struct AutostartLimits {
    std::size_t entry_bytes = 64 * 1024;  // a larger entry is no desktop file: skipped
    std::size_t entries_per_folder = 1024;
    std::size_t names = 30;
};

// $XDG_CONFIG_HOME/autostart, then <dir>/autostart for each absolute entry of
// $XDG_CONFIG_DIRS (default /etc/xdg), most important first.
std::vector<std::filesystem::path> autostart_folders();

// The names of the entries that start with `session` (autostart_name): of each file name only
// the first folder's file counts (a user's entry overrides the system's, or removes it by not
// starting); unique, in byte order, at most `limits.names`.
std::vector<std::string> autostart_names(const std::vector<std::filesystem::path>& folders,
                                         const AutostartSession& session, AutostartLimits limits = {});

constexpr auto json_shape(core::json::Of<PerformanceReport>) {
    using core::json::field;
    using R = PerformanceReport;
    return core::json::record<R>("struct PerformanceReport", field("cpu_percent", &R::cpu_percent),
                                 field("memory_total_kib", &R::memory_total_kib),
                                 field("memory_free_kib", &R::memory_free_kib), field("drive", &R::drive),
                                 field("disk_free_bytes", &R::disk_free_bytes),
                                 field("disk_total_bytes", &R::disk_total_bytes), field("startup", &R::startup));
}

}  // namespace orvane::desktop::system
