// tests/support/site_server.py as a child process: the preview browser's test sites on
// 127.0.0.1 over HTTP and HTTPS (a CA made for the run), logging every request with its
// headers. One per test file; ended (by process group) when the object goes.
#pragma once
#include "platform/process.hpp"
#include "support/temp_folder.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::test {

class SiteServer {
public:
    // A failure to start is reported to GoogleTest and leaves `ok()` false.
    SiteServer();
    ~SiteServer();
    SiteServer(const SiteServer&) = delete;
    SiteServer& operator=(const SiteServer&) = delete;

    bool ok() const { return http_port_ != 0; }
    std::string http(std::string_view path = "/") const;   // "http://127.0.0.1:<port><path>"
    std::string https(std::string_view path = "/") const;  // "https://127.0.0.1:<port><path>"
    int http_port() const { return http_port_; }
    const std::string& ca_file() const { return ca_file_; }

    // The requests so far, oldest first: {"method", "path", "headers": [[name, value], ...]}.
    nlohmann::json requests() const;
    // The requests whose path starts with `prefix`.
    nlohmann::json requests_to(std::string_view prefix) const;
    // Lets the body of /held/<name> finish.
    void release(std::string_view name) const;

private:
    TempFolder folder_;
    std::optional<platform::Child> child_;
    int http_port_ = 0;
    int https_port_ = 0;
    std::string ca_file_;
};

}  // namespace orvane::test
