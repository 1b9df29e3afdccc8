// links: orvane_api
// The answer stream as the chat path reads it: many small deltas, handed over in the pieces
// libcurl delivers (16 KiB), to a hook that takes each delta.
#include "api/event_stream.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kDeltas = 10'000;

const std::string& small_deltas() {
    static const std::string body = [] {
        std::string text;
        for (int i = 0; i < kDeltas; ++i)
            text += "event: delta\ndata: {\"text\":\"word " + std::to_string(i % 100) + " и ещё\"}\n\n";
        text += "event: usage\ndata: {\"tokens_in\":120,\"tokens_out\":310}\n\n";
        text +=
            "event: done\ndata: {\"status\":\"completed\",\"balance_kopecks\":965,"
            "\"charged_kopecks\":35}\n\n";
        return text;
    }();
    return body;
}

void AnswerStreamSmallDeltas(benchmark::State& state) {
    const std::string& body = small_deltas();
    const std::size_t piece = 16 * 1024;
    for (auto _ : state) {
        std::size_t seen = 0;
        orvane::api::AnswerStreamReader reader([&](std::string_view text) -> orvane::Result<void> {
            seen += text.size();
            return {};
        });
        for (std::size_t at = 0; at < body.size(); at += piece) {
            auto fed = reader.feed(std::string_view(body).substr(at, piece));
            if (!fed || *fed)
                break;
        }
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * (kDeltas + 2));  // events
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(AnswerStreamSmallDeltas);

}  // namespace

BENCHMARK_MAIN();
