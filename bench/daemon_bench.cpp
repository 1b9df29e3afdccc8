// links: orvane_daemon orvane_test_support
// The daemon's costs as a client sees them: the round trip of a ping (median and 99th
// percentile over 10,000 pings) beside the same round trip to a bare server that only
// accepts, checks the peer, reads the request and writes the ready frame (the floor under
// any daemon on this socket), and an ask routed through the daemon against the same ask
// sent directly, both to the same local fake cloud, alternating call by call. The daemon
// runs in its own process (orvane_daemon_host) with a private runtime folder; nothing
// touches the user's own. Goals: a ping median within 1.3x the bare round trip, a routed ask
// under 1 ms over the direct one.
#define ASIO_STANDALONE
#include "daemon/ask.hpp"
#include "daemon/client.hpp"
#include "daemon/frames.hpp"
#include "platform/local_socket.hpp"
#include "platform/process.hpp"
#include "support/fake_cloud.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

#include <asio.hpp>
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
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
        fs::path host =
            fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tests" / "support" / "orvane_daemon_host";
        platform::Command command{.program = host,
                                  .args = {"--connect-to", cloud.connect_to(), "--ca-file", cloud.ca_file()},
                                  .env = platform::Environment::inherit(),
                                  .out = platform::Output::discard,
                                  .err = platform::Output::inherit,
                                  .timeout = std::chrono::hours(1)};  // stopped by the bench
        command.env.set("ORVANE_API_KEY", kKey);
        auto child = platform::Child::start(command);
        if (!child)
            std::abort();
        daemon.emplace(std::move(*child));
        auto deadline = Clock::now() + std::chrono::seconds(30);
        while (daemon::ping_daemon() != true) {
            if (Clock::now() > deadline)
                std::abort();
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

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The floor: a server on a socket of the same kind that answers each connection's request
// with the ready frame and does nothing else, one connection at a time. It runs in a process
// of its own, as the daemon does: a round trip to a thread of the client's own process
// skips the switch between address spaces and measured about 1.45x faster.
class BareServer {
public:
    explicit BareServer(const fs::path& socket)
        : acceptor_(io_, asio::local::stream_protocol::endpoint(socket.string())) {
        child_ = ::fork();
        if (child_ < 0)
            std::abort();
        if (child_ == 0) {
            serve();
            std::_Exit(0);
        }
    }
    ~BareServer() {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }

private:
    void serve() {
        const std::string ready = *daemon::write_frame(daemon::Ready{});
        for (;;) {
            asio::local::stream_protocol::socket client(io_);
            asio::error_code ec;
            acceptor_.accept(client, ec);
            if (ec || !platform::check_peer_is_current_user(client.native_handle()))
                continue;
            std::array<unsigned char, 4> head{};
            if (asio::read(client, asio::buffer(head), ec) != head.size())
                continue;
            std::string body((std::size_t{head[0]} << 24) | (head[1] << 16) | (head[2] << 8) | head[3], '\0');
            if (asio::read(client, asio::buffer(body), ec) != body.size())
                continue;
            asio::write(client, asio::buffer(ready), ec);
        }
    }

    asio::io_context io_;
    asio::local::stream_protocol::acceptor acceptor_;
    pid_t child_ = -1;
};

// Pings through the same client code; `runtime` chooses whose socket answers.
void ping_round_trips(benchmark::State& state) {
    std::vector<double> micros;
    micros.reserve(state.max_iterations);
    for (auto _ : state) {
        auto start = Clock::now();
        auto ready = daemon::ping_daemon();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (ready != true) {
            state.SkipWithError((ready ? "no daemon" : ready.error().text).c_str());
            return;
        }
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

void BM_BareSocketRoundTrip(benchmark::State& state) {
    world();
    test::TempFolder runtime("orvane-bench-bare-");
    fs::permissions(runtime.path(), fs::perms::owner_all);
    test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
    BareServer server(runtime.path() / daemon::daemon_pipe_name());
    ping_round_trips(state);
}
BENCHMARK(BM_BareSocketRoundTrip)->Iterations(10'000)->Unit(benchmark::kMicrosecond);

void BM_PingRoundTrip(benchmark::State& state) {
    world();
    ping_round_trips(state);
}
BENCHMARK(BM_PingRoundTrip)->Iterations(10'000)->Unit(benchmark::kMicrosecond);

// The same one-message ask, routed (no key variable: the daemon answers) or direct. An empty
// conversation is refused before the cloud is asked, so its routed and direct times differ
// by the daemon's own cost alone, free of the cloud's noise.
// One ask of one message (or of none, which is refused before the cloud is asked), routed
// through the daemon when ORVANE_API_KEY is unset, else sent directly.
Result<api::Answer> ask_once(const api::ApiAgent& agent, bool routed, bool empty) {
    test::ScopedEnv key("ORVANE_API_KEY", routed ? std::nullopt : std::optional<std::string>(kKey));
    std::vector<api::Message> messages{{"user", "Привет"}};
    if (empty)
        messages.clear();
    return daemon::request_answer(agent, messages, api::Role::coder, std::nullopt,
                                  [](std::string_view) -> Result<void> { return {}; });
}

// The routed and the direct ask alternate, so both see the same load; the difference of
// their medians is what the daemon adds. An empty conversation is refused before the cloud
// is asked, so that pair measures the daemon's own cost free of the cloud's noise. The fake
// cloud sends each piece at once, as a streaming server does: when it let the kernel hold
// its small writes back, both paths waited about 40 ms on every answer for the client's
// delayed acknowledgement, and that timer's coarse steps moved the difference of the
// medians by a millisecond from run to run.
void routed_against_direct(benchmark::State& state, bool empty) {
    World& w = world();
    api::ApiAgent agent = api::build_api_agent(w.cloud.client_options(api::api_agent_options()));
    std::vector<double> direct, routed;
    for (auto _ : state) {
        for (bool through_daemon : {false, true}) {
            auto start = Clock::now();
            auto answer = ask_once(agent, through_daemon, empty);
            (through_daemon ? routed : direct)
                .push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (answer.has_value() == empty) {
                state.SkipWithError("unexpected outcome");
                return;
            }
        }
    }
    state.counters["direct_ms"] = median(direct);
    state.counters["routed_ms"] = median(routed);
    state.counters["added_ms"] = median(routed) - median(direct);
}
void BM_RefusedAskRoutedAgainstDirect(benchmark::State& state) { routed_against_direct(state, true); }
void BM_AskRoutedAgainstDirect(benchmark::State& state) { routed_against_direct(state, false); }
BENCHMARK(BM_RefusedAskRoutedAgainstDirect)->Iterations(2'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AskRoutedAgainstDirect)->Iterations(1'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
