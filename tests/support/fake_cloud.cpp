#include "support/fake_cloud.hpp"

#include "core/product.hpp"

#include <gtest/gtest.h>

#include <array>

namespace orvane::test {

namespace {

std::string base64_decode(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        int v = value(c);
        if (v < 0) continue;
        bits = (bits << 6) | unsigned(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += char((bits >> count) & 0xFF);
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    api::ResponseHead view{0, headers};
    auto value = view.header(name);
    if (!value) return std::nullopt;
    return std::string(*value);
}

FakeCloud::FakeCloud(bool demo) {
    std::string command = "exec /usr/bin/python3 " ORVANE_SOURCE_DIR "/tests/support/fake_cloud.py";
    if (demo) command += " --demo";
    process_ = popen(command.c_str(), "r");
    if (process_ == nullptr) {
        ADD_FAILURE() << "cannot start the fake cloud";
        return;
    }
    std::array<char, 4096> line{};
    if (std::fgets(line.data(), int(line.size()), process_) == nullptr) {
        ADD_FAILURE() << "the fake cloud did not report its port";
        return;
    }
    auto ready = nlohmann::json::parse(line.data(), nullptr, false);
    if (ready.is_discarded()) {
        ADD_FAILURE() << "the fake cloud reported: " << line.data();
        return;
    }
    port_ = ready["port"].get<int>();
    control_port_ = ready["control_port"].get<int>();
    ca_file_ = ready["ca_file"].get<std::string>();
    connect_to_ = ready["connect_to"].get<std::string>();
    api::HttpOptions options;
    options.allow_loopback_http = true;
    options.max_redirects = 0;
    options.limits.total = std::chrono::seconds(20);
    control_client_ = std::make_unique<api::HttpClient>(options);
}

FakeCloud::~FakeCloud() {
    if (process_ == nullptr) return;
    if (control_client_) control("/stop", nlohmann::json::object());
    pclose(process_);  // waits for the server to end
}

api::HttpOptions FakeCloud::client_options(api::HttpOptions base) const {
    std::string_view entries = connect_to_;
    while (!entries.empty()) {
        auto comma = entries.find(',');
        base.connect_to.emplace_back(entries.substr(0, comma));
        if (comma == std::string_view::npos) break;
        entries.remove_prefix(comma + 1);
    }
    base.extra_ca_file = ca_file_;
    return base;
}

std::string FakeCloud::url(std::string_view path) {
    std::string out(product::kApiBase);
    out += path;
    return out;
}

void FakeCloud::control(std::string_view path, const nlohmann::json& body) const {
    std::string url = "http://127.0.0.1:" + std::to_string(control_port_);
    url += path;
    std::string text = body.dump();
    api::HttpRequest request{.method = "POST",
                             .url = url,
                             .headers = {{"Content-Type", "application/json"}},
                             .body = text,
                             .max_body_bytes = 1 << 20};
    auto response = control_client_->fetch(request);
    if (!response) ADD_FAILURE() << "fake cloud control " << path << ": " << response.error().text;
    else if (response->head.status != 200)
        ADD_FAILURE() << "fake cloud control " << path << ": " << response->body.value_or("");
}

void FakeCloud::reply(const nlohmann::json& spec) { control("/reply", spec); }

void FakeCloud::agent_steps(const std::vector<std::string>& steps) {
    control("/agent-steps", {{"steps", steps}});
}

void FakeCloud::device_flow(const nlohmann::json& spec) { control("/device-flow", spec); }

void FakeCloud::reset() { control("/reset", nlohmann::json::object()); }

std::vector<RecordedRequest> FakeCloud::requests() const {
    std::vector<RecordedRequest> out;
    std::string url = "http://127.0.0.1:" + std::to_string(control_port_) + "/requests";
    auto response = control_client_->fetch({.url = url, .max_body_bytes = 256u << 20});
    if (!response || !response->body) {
        ADD_FAILURE() << "fake cloud requests could not be read";
        return out;
    }
    for (const auto& item : nlohmann::json::parse(*response->body)) {
        RecordedRequest request;
        request.method = item["method"];
        request.path = item["path"];
        for (const auto& pair : item["headers"])
            request.headers.push_back({pair[0].get<std::string>(), pair[1].get<std::string>()});
        request.body = base64_decode(item["body_b64"].get<std::string>());
        request.connection = item["connection"];
        out.push_back(std::move(request));
    }
    return out;
}

nlohmann::json answer_events(const std::vector<std::string>& pieces, long long charged,
                             long long balance) {
    auto events = nlohmann::json::array();
    for (const auto& piece : pieces)
        events.push_back({{"event", "delta"}, {"data", {{"text", piece}}}});
    events.push_back({{"event", "usage"}, {"data", {{"tokens_in", 12}, {"tokens_out", 34}}}});
    events.push_back({{"event", "done"},
                      {"data", {{"status", "completed"},
                                {"charged_kopecks", charged},
                                {"balance_kopecks", balance},
                                {"truncated", false}}}});
    return events;
}

}  // namespace orvane::test
