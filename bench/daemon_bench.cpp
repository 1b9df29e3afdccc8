// links: orvane_daemon orvane_test_support
// The daemon's costs as a client sees them: the round trip of a ping (median and 99th
// percentile over 10,000 pings), and an ask routed through the daemon against the same ask
// sent directly, both to the same local fake cloud. The daemon runs in its own process
// (orvane_daemon_host) with a private runtime folder; nothing touches the user's own.
#include "daemon/ask.hpp"
#include "daemon/client.hpp"
#include "platform/process.hpp"
#include "support/fake_cloud.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace orvane;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kKey = "orv_" + std::string(43, 'B');

// One fake cloud and one daemon for the whole run.
struct World {
    World() : runtime("orvane-bench-run-"), env("XDG_RUNTIME_DIR", runtime.path().string()) {
        fs::permissions(runtime.path(), fs::perms::owner_all);
        env.set("ORVANE_API_KEY", std::nullopt);
        fs::path host = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tests" / "support" /
                        "orvane_daemon_host";
        platform::Command command{.program = host,
                                  .args = {"--connect-to", cloud.connect_to(), "--ca-file", cloud.ca_file()},
                                  .env = platform::Environment::inherit(),
                                  .out = platform::Output::discard,
                                  .err = platform::Output::inherit};
        command.env.set("ORVANE_API_KEY", kKey);
        auto child = platform::Child::start(command);
        if (!child) std::abort();
        daemon.emplace(std::move(*child));
        auto deadline = Clock::now() + std::chrono::seconds(30);
        while (daemon::ping_daemon() != true) {
            if (Clock::now() > deadline) std::abort();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    test::FakeCloud cloud;
    test::TempFolder runtime;
    test::ScopedEnv env;
    std::optional<platform::Child> daemon;
};

World& world() {
    static World w;
    return w;
}

void BM_PingRoundTrip(benchmark::State& state) {
    world();
    std::vector<double> micros;
    micros.reserve(state.max_iterations);
    for (auto _ : state) {
        auto start = Clock::now();
        auto ready = daemon::ping_daemon();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (ready != true) {
            state.SkipWithError((ready ? "no daemon" : ready.error().text).c_str());
            break;
        }
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}
BENCHMARK(BM_PingRoundTrip)->Iterations(10'000)->Unit(benchmark::kMicrosecond);

// The same one-message ask, routed (no key variable: the daemon answers) or direct. An empty
// conversation is refused before the cloud is asked, so its routed and direct times differ
// by the daemon's own cost alone, free of the cloud's noise.
void ask(benchmark::State& state, bool routed, bool empty = false) {
    World& w = world();
    test::ScopedEnv key("ORVANE_API_KEY", routed ? std::nullopt : std::optional<std::string>(kKey));
    api::ApiAgent agent = api::build_api_agent(w.cloud.client_options(api::api_agent_options()));
    std::vector<api::Message> messages{{"user", "Привет"}};
    if (empty) messages.clear();
    std::size_t deltas = 0;
    for (auto _ : state) {
        auto answer = daemon::request_answer(agent, messages, api::Role::coder, std::nullopt,
                                             [&](std::string_view) -> Result<void> {
                                                 ++deltas;
                                                 return {};
                                             });
        if (answer.has_value() == empty) state.SkipWithError("unexpected outcome");
    }
    state.counters["deltas"] = benchmark::Counter(static_cast<double>(deltas), benchmark::Counter::kAvgIterations);
}
void BM_AskDirect(benchmark::State& state) { ask(state, false); }
void BM_AskRouted(benchmark::State& state) { ask(state, true); }
void BM_RefusedAskDirect(benchmark::State& state) { ask(state, false, true); }
void BM_RefusedAskRouted(benchmark::State& state) { ask(state, true, true); }
BENCHMARK(BM_RefusedAskDirect)->Iterations(2'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefusedAskRouted)->Iterations(2'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AskDirect)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AskRouted)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
