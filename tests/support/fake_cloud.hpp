// The fake cloud API (tests/support/fake_cloud.py) for GoogleTest: starts it as a child
// process, learns its port and CA, scripts it and reads what it recorded. The script
// vocabulary (reply specs, events, device-flow states) is documented at the top of
// fake_cloud.py; here it is passed through as JSON.
//
//     orvane::test::FakeCloud cloud;
//     cloud.reply({{"method", "POST"}, {"path", "/chat"}, {"status", 429},
//                  {"json", {{"error", {{"message", "Лимит"}}}}}});
//     orvane::net::HttpClient client(cloud.client_options());
//     ... use the production URL ...
//     auto sent = cloud.requests();
#pragma once
#include "net/http_client.hpp"
#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::test {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::vector<net::HeaderField> headers;  // in the order received
    std::string body;
    int connection = 0;  // the number of the TCP connection it came on, first 1

    std::optional<std::string> header(std::string_view name) const;
};

class FakeCloud {
public:
    // Starts the server; a failure is reported to GoogleTest and leaves `ok()` false.
    explicit FakeCloud(bool demo = false);
    ~FakeCloud();
    FakeCloud(const FakeCloud&) = delete;
    FakeCloud& operator=(const FakeCloud&) = delete;

    bool ok() const { return port_ != 0; }
    int port() const { return port_; }
    int control_port() const { return control_port_; }  // plain http on 127.0.0.1
    const std::string& ca_file() const { return ca_file_; }
    // CONNECT_TO entries for every product host, comma-separated (ORVANE_TEST_CONNECT_TO).
    const std::string& connect_to() const { return connect_to_; }
    // Options that point an HttpClient at this server while keeping production URLs.
    net::HttpOptions client_options(net::HttpOptions base = {}) const;
    // The production URL of a path below the API base ("/chat").
    static std::string url(std::string_view path);

    void reply(const nlohmann::json& spec);  // one reply spec or a list of them
    void agent_steps(const std::vector<std::string>& steps);
    void device_flow(const nlohmann::json& spec);  // {"states": [...], "token": ..., "device": {...}}
    void reset();
    std::vector<RecordedRequest> requests() const;

private:
    void control(std::string_view path, const nlohmann::json& body) const;

    std::optional<platform::Child> process_;
    int port_ = 0;
    int control_port_ = 0;
    std::string ca_file_;
    std::string connect_to_;
    std::unique_ptr<net::HttpClient> control_client_;
};

// A fixture with one fake cloud per test suite and a clean script and record for each test.
class FakeCloudTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static FakeCloud& cloud() { return *cloud_; }
    // Client options that reach the fake cloud, on top of `base`.
    static net::HttpOptions cloud_options(net::HttpOptions base = {}) {
        return cloud_->client_options(std::move(base));
    }

private:
    static FakeCloud* cloud_;
};

// The events of one complete answer, as fake_cloud.answer_events builds them: one delta per
// piece, a sources event with `sources` as its items when given, usage, then done with the
// given charge and balance.
nlohmann::json answer_events(const std::vector<std::string>& pieces, long long charged = 5, long long balance = 995,
                             const std::optional<nlohmann::json>& sources = std::nullopt);

}  // namespace orvane::test
