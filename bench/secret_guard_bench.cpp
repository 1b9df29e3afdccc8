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
            if (!std::filesystem::exists(root))
                continue;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
                const auto ext = entry.path().extension();
                if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp" && ext != ".py"))
                    continue;
                std::ifstream in(entry.path(), std::ios::binary);
                std::ostringstream body;
                body << in.rdbuf();
                if (orvane::guard::find_secret(body.str()))
                    all += body.str();
            }
        }
        std::string text;
        while (text.size() < 256 * 1024)
            text += all;
        text.resize(256 * 1024);
        return text;
    }();
    return text;
}

void FindSecretSourceCode(benchmark::State& state) {
    const std::string& text = source_code();
    if (!orvane::guard::find_secret(text))
        state.SkipWithError("the sample holds a secret");
    for (auto _ : state)
        benchmark::DoNotOptimize(orvane::guard::find_secret(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(FindSecretSourceCode);

// A run of letters as long as a hostile page or request can make it, with a key word and
// a random-looking value at its very end, so the guard has to read all of it. The work must
// stay linear: the bytes per second at 50 million letters match those at 10 million.
void FindSecretRunOfLetters(benchmark::State& state) {
    std::string text(static_cast<std::size_t>(state.range(0)), 'a');
    text += " token = aB3$xY9!qW2#";
    for (auto _ : state)
        if (orvane::guard::find_secret(text))
            state.SkipWithError("the value at the end was missed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(FindSecretRunOfLetters)->Arg(10'000'000)->Arg(50'000'000)->Unit(benchmark::kMillisecond);

void StripControlCharsSourceCode(benchmark::State& state) {
    const std::string& text = source_code();
    for (auto _ : state)
        benchmark::DoNotOptimize(orvane::guard::strip_control_chars(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(StripControlCharsSourceCode);

}  // namespace

BENCHMARK_MAIN();
