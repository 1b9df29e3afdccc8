// links: orvane_guard
// find_secret runs on every file that search reads, so it is on search's hot path.
#include "guard/secret_guard.hpp"
#include "guard/terminal_text.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// 256 KiB of ordinary source code: this repository's own sources (those that pass the
// guard, as search would see them), repeated as needed.
const std::string& source_code() {
    static const std::string text = [] {
        std::string all;
        for (const char* dir : {"lib", "cli", "tests", "desktop"}) {
            const auto root = std::filesystem::path(ORVANE_SOURCE_DIR) / dir;
            if (!std::filesystem::exists(root)) continue;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
                const auto ext = entry.path().extension();
                if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp" && ext != ".py"))
                    continue;
                std::ifstream in(entry.path(), std::ios::binary);
                std::ostringstream body;
                body << in.rdbuf();
                if (orvane::guard::find_secret(body.str())) all += body.str();
            }
        }
        std::string text;
        while (text.size() < 256 * 1024) text += all;
        text.resize(256 * 1024);
        return text;
    }();
    return text;
}

void FindSecretSourceCode(benchmark::State& state) {
    const std::string& text = source_code();
    if (!orvane::guard::find_secret(text)) state.SkipWithError("the sample holds a secret");
    for (auto _ : state) benchmark::DoNotOptimize(orvane::guard::find_secret(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(FindSecretSourceCode);

void StripControlCharsSourceCode(benchmark::State& state) {
    const std::string& text = source_code();
    for (auto _ : state) benchmark::DoNotOptimize(orvane::guard::strip_control_chars(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(StripControlCharsSourceCode);

}  // namespace

BENCHMARK_MAIN();
