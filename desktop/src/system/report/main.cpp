// orvane-system-report: prints the performance report as one line of JSON and exits 0, or
// prints nothing and exits 1 when memory or the root file system cannot be read. The desktop
// program runs it from its own folder with a time limit and reads at most 32 KiB of it.
#include "desktop/src/system/report/system_report.hpp"
#include "platform/system_usage.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

int main() {
    using namespace orvane;
    auto memory = platform::read_memory();
    auto disk = platform::read_disk("/");
    if (!memory || !disk)
        return 1;
    desktop::system::PerformanceReport report{
        .memory_total_kib = memory->total_kib,
        .memory_free_kib = memory->available_kib,
        .drive = "/",
        .disk_free_bytes = disk->free_bytes,
        .disk_total_bytes = disk->total_bytes,
        .startup = desktop::system::autostart_names(desktop::system::autostart_folders(),
                                                    desktop::system::current_autostart_session()),
    };
    // The load over half a second: long enough to smooth a single tick, short enough that
    // the report stays well inside its time limit.
    if (auto before = platform::read_cpu_times()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (auto after = platform::read_cpu_times())
            report.cpu_percent = platform::cpu_percent(*before, *after);
    }
    const std::string line = core::json::compact(report) + "\n";
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0)
        return 1;
    return 0;
}
