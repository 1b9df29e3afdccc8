/*
 * Runs a Python server as a child process and lets tests script its answers and read back the
 * requests it received. The constructor takes the ports, the CA file and the connection entries
 * from one JSON line that the server prints. After that there are two ways in: clients under test
 * use `client_options` and `url`, while the other calls go over plain HTTP to a separate control
 * port. Problems are recorded as test failures and not thrown at start-up, so a fixture has to
 * check `ok()` before it uses the object. `FakeCloudTest` shares one server among the tests of a
 * suite.
 */
#include "support/fake_cloud.hpp"
#include "support/peer_life.hpp"

#include "core/base64.hpp"
#include "core/product.hpp"

#include <gtest/gtest.h>

namespace orvane::test {

// Borrows the lookup of `net::ResponseHead`, so names are matched as in a response; the status 0
// has no meaning here. The value is copied out because the view is local.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    net::ResponseHead view{0, headers};
    auto value = view.header(name);
    if (!value)
        return std::nullopt;
    return std::string(*value);
}

// Each early return records a failure and leaves `control_client_` empty. That pointer is set
// last, so it is present only after a complete start.
FakeCloud::FakeCloud(bool demo) {
    platform::Command command{.program = "/usr/bin/python3",
                              .args = {ORVANE_SOURCE_DIR "/tests/support/fake_cloud.py"},
                              .env = platform::Environment::inherit(),
                              .err = platform::Output::inherit,
                              .timeout = kPeerLife};
    if (demo)
        command.args.push_back("--demo");
    auto child = platform::Child::start(command);
    if (!child) {
        ADD_FAILURE() << "cannot start the fake cloud: " << child.error().text;
        return;
    }
    process_.emplace(std::move(*child));
    auto line = process_->read_line(std::chrono::seconds(30));
    if (!line) {
        ADD_FAILURE() << "the fake cloud did not report its port: " << line.error().text;
        return;
    }
    // Parsing without exceptions gives a discarded value for a line that is not JSON, such as an
    // error message, and the line is then shown in the failure.
    auto ready = nlohmann::json::parse(*line, nullptr, false);
    if (ready.is_discarded()) {
        ADD_FAILURE() << "the fake cloud reported: " << *line;
        return;
    }
    port_ = ready["port"].get<int>();
    control_port_ = ready["control_port"].get<int>();
    ca_file_ = ready["ca_file"].get<std::string>();
    connect_to_ = ready["connect_to"].get<std::string>();
    net::HttpOptions options;
    options.allow_loopback_http = true;
    options.max_redirects = 0;
    options.limits.total = std::chrono::seconds(20);
    control_client_ = std::make_unique<net::HttpClient>(options);
}

// Three states are possible: no process, a process whose start-up line was unusable, and a running
// server. Only the last can be asked to stop over the control port; `stop()` follows in both cases
// with a process.
FakeCloud::~FakeCloud() {
    if (!process_)
        return;
    if (control_client_)
        control("/stop", nlohmann::json::object());
    (void)process_->stop();  // SIGTERM (the server then removes its folder), SIGKILL after a grace
}

// Entries are added to those already in `base`, while its CA file is replaced. The list is cut at
// commas: "a,b" gives "a" and then "b", where `comma` is npos and `substr` takes the rest. An
// empty list adds nothing.
net::HttpOptions FakeCloud::client_options(net::HttpOptions base) const {
    std::string_view entries = connect_to_;
    while (!entries.empty()) {
        auto comma = entries.find(',');
        base.connect_to.emplace_back(entries.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        entries.remove_prefix(comma + 1);
    }
    base.extra_ca_file = ca_file_;
    return base;
}

// The address is the product's own, without the fake's port. A request reaches the fake only
// through a client built with `client_options`.
std::string FakeCloud::url(std::string_view path) {
    std::string out(product::kApiBase);
    out += path;
    return out;
}

// Needs `control_client_`, so it may be called only after a complete start. A failed call marks
// the test as failed but does not stop it.
void FakeCloud::control(std::string_view path, const nlohmann::json& body) const {
    std::string url = "http://127.0.0.1:" + std::to_string(control_port_);
    url += path;
    std::string text = body.dump();
    net::HttpRequest request{.method = "POST",
                             .url = url,
                             .headers = {{"Content-Type", "application/json"}},
                             .body = text,
                             .max_body_bytes = 1 << 20};
    auto response = control_client_->fetch(request);
    if (!response)
        ADD_FAILURE() << "fake cloud control " << path << ": " << response.error().text;
    else if (response->head.status != 200)
        ADD_FAILURE() << "fake cloud control " << path << ": " << response->body.value_or("");
}

void FakeCloud::reply(const nlohmann::json& spec) { control("/reply", spec); }

// The braces build a JSON object, so two steps are sent as {"steps": ["a", "b"]}.
void FakeCloud::agent_steps(const std::vector<std::string>& steps) { control("/agent-steps", {{"steps", steps}}); }

void FakeCloud::device_flow(const nlohmann::json& spec) { control("/device-flow", spec); }

void FakeCloud::reset() { control("/reset", nlohmann::json::object()); }

std::vector<RecordedRequest> FakeCloud::requests() const {
    std::vector<RecordedRequest> out;
    std::string url = "http://127.0.0.1:" + std::to_string(control_port_) + "/requests";
    // The limit is 256 MiB, far above the 1 MiB of a control call, because the answer carries the
    // recorded bodies, and Base64 makes them a third larger.
    auto response = control_client_->fetch({.url = url, .max_body_bytes = 256u << 20});
    if (!response || !response->body) {
        ADD_FAILURE() << "fake cloud requests could not be read";
        return out;
    }
    // Unlike the start-up line, this is parsed with exceptions on, so a malformed answer throws
    // instead of giving a partial list.
    for (const auto& item : nlohmann::json::parse(*response->body)) {
        RecordedRequest request;
        request.method = item["method"];
        request.path = item["path"];
        for (const auto& pair : item["headers"])
            request.headers.push_back({pair[0].get<std::string>(), pair[1].get<std::string>()});
        request.body = core::base64_decode(item["body_b64"].get<std::string>()).value();
        request.connection = item["connection"];
        out.push_back(std::move(request));
    }
    return out;
}

FakeCloud* FakeCloudTest::cloud_ = nullptr;

void FakeCloudTest::SetUpTestSuite() {
    if (cloud_ == nullptr)
        cloud_ = new FakeCloud();
}

void FakeCloudTest::TearDownTestSuite() {
    delete cloud_;
    // Cleared so that the next suite starts a server of its own instead of using a deleted one.
    cloud_ = nullptr;
}

void FakeCloudTest::SetUp() {
    // A failed assertion here ends `SetUp` before the reset, and GoogleTest then skips the test
    // body.
    ASSERT_TRUE(cloud_ != nullptr && cloud_->ok());
    cloud_->reset();
}

// Builds the events of a completed answer in order: one delta per piece, the optional sources,
// usage, done. Two pieces without sources give four events. The token counts are fixed; only the
// charge and the balance vary.
nlohmann::json answer_events(const std::vector<std::string>& pieces, long long charged, long long balance,
                             const std::optional<nlohmann::json>& sources) {
    auto events = nlohmann::json::array();
    for (const auto& piece : pieces)
        events.push_back({{"event", "delta"}, {"data", {{"text", piece}}}});
    // No value leaves the event out, while an empty array still sends it with no items.
    if (sources)
        events.push_back({{"event", "sources"}, {"data", {{"items", *sources}}}});
    events.push_back({{"event", "usage"}, {"data", {{"tokens_in", 12}, {"tokens_out", 34}}}});
    events.push_back({{"event", "done"},
                      {"data",
                       {{"status", "completed"},
                        {"charged_kopecks", charged},
                        {"balance_kopecks", balance},
                        {"truncated", false}}}});
    return events;
}

}  // namespace orvane::test
