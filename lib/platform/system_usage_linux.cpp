// /proc files report a size of 0, so they are read as streams, at most 64 KiB each (the
// lines needed come first: /proc/stat's `cpu` line, meminfo's first three lines).
#include "platform/system_usage.hpp"

#include "platform/os_error.hpp"

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sys/statvfs.h>

namespace orvane::platform {
namespace {

constexpr std::size_t kMaxProcFile = 64 * 1024;

std::optional<std::string> read_proc(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    // A file shorter than the buffer ends the read with the stream in a failed state, which is
    // expected here: gcount still tells how many bytes arrived, and the text is cut to that.
    std::string text(kMaxProcFile, '\0');
    file.read(text.data(), std::streamsize(text.size()));
    text.resize(std::size_t(file.gcount()));
    return text;
}

// The next whole number after spaces; none when there is none.
std::optional<std::uint64_t> next_number(std::string_view& rest) {
    // from_chars does not skip white space itself, and /proc pads its columns with a varying
    // number of spaces.
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc())
        return std::nullopt;
    // `rest` now starts right after the digits, so repeated calls walk along the columns of a
    // line.
    rest.remove_prefix(std::size_t(end - rest.data()));
    return value;
}

// Without a newline, find gives npos and substr returns the whole text.
std::string_view first_line(std::string_view text) { return text.substr(0, text.find('\n')); }

}  // namespace

std::optional<CpuTimes> parse_cpu_times(std::string_view proc_stat) {
    for (std::string_view rest = proc_stat; !rest.empty();) {
        std::string_view line = first_line(rest);
        // The extra 1 drops the newline. The last line may have none, and removing more than is
        // left would be undefined, hence the min.
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        // The space in the key matters: it passes over the lines of single processors, such as
        // `cpu0`.
        if (!line.starts_with("cpu "))
            continue;
        line.remove_prefix(4);
        std::uint64_t fields[8];  // user nice system idle iowait irq softirq steal
        for (auto& field : fields) {
            auto value = next_number(line);
            // Fewer than eight numbers reject the reading rather than count the missing ones as
            // zero. Columns after the eighth are ignored.
            if (!value)
                return std::nullopt;
            field = *value;
        }
        CpuTimes times;
        // Indices 3 and 4, idle and iowait, are left out here and enter only the total.
        for (int i : {0, 1, 2, 5, 6, 7})
            times.busy += fields[i];
        times.total = times.busy + fields[3] + fields[4];
        return times;
    }
    return std::nullopt;
}

std::optional<MemoryUsage> parse_meminfo(std::string_view meminfo) {
    std::optional<std::uint64_t> total, available;
    for (std::string_view rest = meminfo; !rest.empty();) {
        std::string_view line = first_line(rest);
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        for (auto [key, slot] : {std::pair{std::string_view("MemTotal:"), &total}, {"MemAvailable:", &available}}) {
            if (!line.starts_with(key))
                continue;
            line.remove_prefix(key.size());
            // For "MemTotal:  16000 kB" the number is taken and " kB" must be all that remains. A
            // line in another form leaves its slot empty, so the result is none unless another
            // line fills it.
            if (auto value = next_number(line); value && line == " kB")
                *slot = *value;
        }
    }
    if (!total || !available)
        return std::nullopt;
    return MemoryUsage{*total, *available};
}

std::uint64_t cpu_percent(const CpuTimes& before, const CpuTimes& after) {
    // The counters are unsigned, so a reading that went backwards would wrap to a huge difference;
    // it counts as no load instead.
    if (after.total <= before.total || after.busy < before.busy)
        return 0;
    const std::uint64_t busy = after.busy - before.busy, total = after.total - before.total;
    // Adding half the divisor rounds to nearest: 2 busy ticks of 3 give (200 + 1) / 3 = 67. The
    // cap matters when idle time drops between readings: busy up by 10 with total up by 8 would
    // give 125.
    return std::min<std::uint64_t>(100, (busy * 100 + total / 2) / total);
}

std::optional<CpuTimes> read_cpu_times() {
    auto text = read_proc("/proc/stat");
    return text ? parse_cpu_times(*text) : std::nullopt;
}

Result<MemoryUsage> read_memory() {
    auto text = read_proc("/proc/meminfo");
    // A stream need not set errno when opening fails, so a zero is replaced to keep the error from
    // reading as success.
    if (!text)
        return fail_errno(errno ? errno : ENOENT);
    auto memory = parse_meminfo(*text);
    if (!memory)
        return fail("/proc/meminfo has no MemTotal or MemAvailable");
    return *memory;
}

Result<DiskUsage> read_disk(const std::filesystem::path& mount_point) {
    struct statvfs fs {};
    if (::statvfs(mount_point.c_str(), &fs) != 0)
        return fail_errno(errno);
    // Block counts are in units of f_frsize, with f_bsize used when that is zero. With a unit of
    // 4096, 1000 blocks are 4,096,000 bytes.
    const std::uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    return DiskUsage{std::uint64_t(fs.f_bavail) * unit, std::uint64_t(fs.f_blocks) * unit};
}

}  // namespace orvane::platform
