// links: orvane_api
// The strict JSON reader and writer on the largest message the system passes around: an
// answer of about 2 MiB (the daemon's message limit), mostly Cyrillic text with escapes.
#include "api/records.hpp"

#include <benchmark/benchmark.h>

namespace {

// One large answer is built in memory and serialised once; the typed reader and the generic parser
// then work on that same text, so their speeds compare directly, while the writer starts from the
// answer itself. The text grows by whole lines of 74 bytes, each with four characters JSON must
// escape, and stops at 27,028 lines, or 2,000,072 bytes.
orvane::api::Answer big_answer() {
    orvane::api::Answer answer;
    while (answer.text.size() < 2'000'000)
        answer.text += "Строка ответа с \"кавычками\" и\tтабуляцией\n";
    answer.sources.emplace();
    for (int i = 0; i < 32; ++i)
        answer.sources->push_back(
            {"Заголовок " + std::to_string(i), "https://example.org/" + std::to_string(i), "example.org"});
    answer.usage = {120, 310, 35, 965};
    return answer;
}

const std::string& big_text() {
    // Built on the first call, which both reading benchmarks make before their loops, so
    // serialising is not timed.
    static const std::string text = [] {
        std::string out;
        orvane::api::write_answer(out, big_answer());
        return out;
    }();
    return text;
}

void ReadAnswer(benchmark::State& state) {
    const std::string& text = big_text();
    for (auto _ : state)
        benchmark::DoNotOptimize(orvane::api::read_answer(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ReadAnswer);

void ParseGeneric(benchmark::State& state) {
    const std::string& text = big_text();
    for (auto _ : state)
        benchmark::DoNotOptimize(orvane::core::json::parse(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ParseGeneric);

void WriteAnswer(benchmark::State& state) {
    const auto answer = big_answer();
    std::size_t size = 0;
    for (auto _ : state) {
        // A new string each pass makes the growth of the buffer part of the measured cost.
        std::string out;
        orvane::api::write_answer(out, answer);
        // The output length is known only after writing; every pass writes the same answer, so the
        // last size serves for all.
        size = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(WriteAnswer);

}  // namespace

BENCHMARK_MAIN();
