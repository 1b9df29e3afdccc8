// links: orvane_desktop_browser orvane_desktop_testing_fakes orvane_test_support
// Saving a 64 MiB file that a site offers (the body of save_browser_file, without the
// window's cookies) beside `curl -o` of the same file from the same local test site
// (tests/support/site_server.py over plain http), into the same folder. The two run
// alternately, call by call, so that both see the same load on a shared machine. Goals: the
// save's median wall time at most 1.25 times curl's, and the process's peak resident memory
// during a save under 16 MiB above where it started (the body is streamed, never held). The
// peak is reset before each save (/proc/self/clear_refs), so every save is measured alone;
// the largest growth of all of them, the first included, is reported. The save flushes its
// file to the disk, curl does not: the time of flushing curl's file afterwards is reported
// too, and the save's ratio to curl plus that flush. The folder is made under TMPDIR: on a
// memory file system the flush costs nothing and the two differ only in their network paths.
#include "desktop/testing/fakes.hpp"
#include "desktop/src/browser/site_download.hpp"
#include "platform/process.hpp"
#include "platform/program_lookup.hpp"
#include "platform/unique_fd.hpp"
#include "support/site_server.hpp"
#include "support/temp_folder.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace orvane;

constexpr std::uint64_t kFileBytes = 64ull << 20;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A "Vm...:" line of /proc/self/status, in KiB.
long status_kib(std::string_view field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field))
            return std::atol(line.c_str() + field.size());
    return -1;
}

// Sets the peak resident size back to the current one.
bool reset_peak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

void BM_SaveAgainstCurl(benchmark::State& state) {
    test::SiteServer site;
    test::TempFolder folder("orvane-bench-save-");
    desktop::host::fake::FakeWindowHost windows;
    const auto curl = platform::find_installed_program("curl");
    if (!site.ok() || !curl) {
        state.SkipWithError(curl ? "the test site did not start" : "curl is not installed");
        return;
    }
    const std::string address = site.http("/big/" + std::to_string(kFileBytes));
    std::vector<double> save_ms, curl_ms, flush_ms;
    long growth_kib = 0;
    auto timed = [](std::vector<double>& into, auto&& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        into.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    };
    auto whole = [](const fs::path& file) {
        std::error_code error;
        const bool ok = fs::file_size(file, error) == kFileBytes && !error;
        fs::remove(file, error);
        return ok;
    };
    for (auto _ : state) {
        const fs::path ours = folder / "saved.bin", theirs = folder / "curl.bin";
        if (!reset_peak()) {
            state.SkipWithError("cannot reset the peak resident size");
            return;
        }
        const long before = status_kib("VmRSS:");
        timed(save_ms, [&] {
            auto saved = desktop::browser::download_site_file(windows, address, ours, false);
            if (!saved)
                state.SkipWithError(saved.error().text.c_str());
        });
        growth_kib = std::max(growth_kib, status_kib("VmHWM:") - before);
        timed(curl_ms, [&] {
            platform::Command command{.program = *curl,
                                      .args = {"--silent", "--show-error", "--fail", "-o", theirs.string(), address},
                                      .env = platform::Environment::inherit(),
                                      .out = platform::Output::discard,
                                      .err = platform::Output::inherit,
                                      .timeout = std::chrono::minutes(5)};
            auto ran = platform::run_process(command);
            if (!ran || !ran->exit.success())
                state.SkipWithError("curl failed");
        });
        // curl leaves its file in the page cache; the save flushes its file to the disk
        // before naming it. What that flush costs curl's file, for comparison.
        timed(flush_ms, [&] {
            platform::UniqueFd file(::open(theirs.c_str(), O_RDONLY | O_CLOEXEC));
            if (file.get() < 0 || ::fsync(file.get()) != 0)
                state.SkipWithError("cannot flush curl's file");
        });
        if (!whole(ours) || !whole(theirs)) {
            state.SkipWithError("a saved file is not 64 MiB");
            return;
        }
    }
    state.counters["save_ms"] = median(save_ms);
    state.counters["curl_ms"] = median(curl_ms);
    state.counters["ratio"] = median(save_ms) / median(curl_ms);
    state.counters["flush_ms"] = median(flush_ms);
    state.counters["ratio_flushed"] = median(save_ms) / (median(curl_ms) + median(flush_ms));
    state.counters["rss_growth_mib"] = double(growth_kib) / 1024;
}
BENCHMARK(BM_SaveAgainstCurl)->Unit(benchmark::kMillisecond)->Iterations(9)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
