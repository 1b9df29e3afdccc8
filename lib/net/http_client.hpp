// The one HTTP client of the program: a thin, blocking wrapper around libcurl that every
// network peer goes through (the cloud API, the MCP client, the daemon's chat worker).
//
// What it guarantees:
// - Requests are described by the caller: method, URL, headers sent in the given order
//   (libcurl adds only Host, its default Accept when the caller sets none unless the
//   request says `default_accept = false`, and Content-Length), and an optional body that is sent as it is, without a copy, so a
//   body holding a key can stay in a `core::SecretBuffer`. Header lines are copied into
//   libcurl lists for the call and overwritten with zeros afterwards, so an
//   `Authorization` value leaves no copy of ours behind.
// - HTTPS only. Plain http is refused before any connection is made, unless the client
//   allows it for loopback (`allow_loopback_http`) and the host is exactly `localhost`,
//   `127.0.0.1` or `[::1]`, or for any host (`allow_any_http`: only the client that saves
//   the files web sites offer, which may be plain http anywhere).
// - Limits per call: the whole exchange, opening the connection, receiving the body in
//   total (measured from the moment the response head is complete), and the number of
//   body bytes (counted as they arrive, before they are handed on or stored).
// - Redirects: followed at most `max_redirects` times, only to https, and libcurl never
//   sends `Authorization` to another host (or port, or scheme). With `max_redirects` 0 a
//   3xx reply comes back as a response like any other.
// - Every status is a response: 4xx and 5xx are not errors here. Errors are transport
//   failures, time limits, the byte limit and refusals of the rules above, all carrying
//   libcurl's own wording (or ours, in English, for our own limits); a hook's own error
//   ends the exchange and comes back unchanged.
// - The response head (status, headers in arrival order, content type) reaches the
//   caller before any body byte; the body then streams to the hook the head hook chose,
//   which may stop early (`BodyStep::stop`) or fail.
// - One client may be shared by any number of threads: each call takes a libcurl handle
//   from the client's pool of idle handles (live connections stay with the handle, so
//   sequential calls reuse them), DNS and TLS sessions are shared under locks.
//   `curl_global_init` runs once per process, on the first client; SIGPIPE is ignored
//   from then on so a peer closing a socket can never kill the process.
// - Test hooks (builds with ORVANE_TEST_HOOKS only): ORVANE_TEST_CONNECT_TO adds libcurl
//   CONNECT_TO entries (comma-separated, such as "api.orvane.example:443:127.0.0.1:4431"),
//   so the URL, Host header and TLS name stay those of production while the connection
//   goes to a local test server; ORVANE_TEST_CA_FILE names a PEM file of CAs trusted in
//   addition to the system's. Tests may also set both through `HttpOptions` directly.
#pragma once
#include "core/result.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::net {

struct HttpLimits {
    std::chrono::milliseconds total{330'000};       // from the start of the call to its last byte
    std::chrono::milliseconds connect{10'000};      // opening the connection, TLS included
    std::optional<std::chrono::milliseconds> body;  // receiving the body, in total
};

struct HttpOptions {
    HttpLimits limits;
    int max_redirects = 10;  // 0: redirects are not followed
    bool allow_loopback_http = false;
    bool allow_any_http = false;               // plain http to every host; redirects still go to https only
    std::vector<std::string> connect_to;       // libcurl CONNECT_TO entries
    std::optional<std::string> extra_ca_file;  // PEM CAs trusted besides the system's
};

struct HeaderField {
    std::string name;
    std::string value;
};

// A request header: name and value are the caller's and must outlive the call.
struct RequestHeader {
    std::string_view name;
    std::string_view value;
};

struct HttpRequest {
    std::string_view method = "GET";
    std::string_view url;
    std::vector<RequestHeader> headers;         // sent in this order
    std::optional<std::string_view> body;       // sent with its length; none: no body at all
    std::optional<std::size_t> max_body_bytes;  // more response body than this is an error
    std::optional<HttpLimits> limits;           // replaces the client's limits for this call
    // False: no Accept header at all when `headers` sets none (libcurl would add "*/*"),
    // for peers that must see exactly the headers the caller lists.
    bool default_accept = true;
};

struct ResponseHead {
    long status = 0;
    std::vector<HeaderField> headers;  // in arrival order, values without surrounding blanks

    bool success() const { return status >= 200 && status <= 299; }
    // The first header of that name (compared without regard to ASCII case), if any.
    std::optional<std::string_view> header(std::string_view name) const;
    std::optional<std::string_view> content_type() const { return header("Content-Type"); }
};

enum class BodyStep { more, stop };
// Receives the body in chunks of any size; `stop` ends the exchange without an error.
using BodyHook = std::function<Result<BodyStep>(std::string_view chunk)>;
// Receives the head once; answers where the body goes, or an error that ends the exchange.
using HeadHook = std::function<Result<BodyHook>(const ResponseHead& head)>;

// A response whose body was collected whole. `body` holds the error that ended reading it
// (byte limit, time limit, broken connection) when the head arrived but the body did not.
struct HttpResponse {
    ResponseHead head;
    Result<std::string> body;
};

class HttpClient {
public:
    // Applies the test hooks to `options` (see above). Cannot fail: a broken libcurl shows
    // up as an error of the first call.
    explicit HttpClient(HttpOptions options = {});
    ~HttpClient();
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // One exchange, streamed: `on_head` gets the final response head, its hook the body.
    Result<void> send(const HttpRequest& request, const HeadHook& on_head) const;

    // One exchange with the body collected; bound it with `max_body_bytes`. Fails only
    // when no response head arrived.
    Result<HttpResponse> fetch(const HttpRequest& request) const;

    const HttpOptions& options() const;

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

// The text of the error for a body over `limit` bytes (so callers and tests can name it).
std::string body_limit_error(std::size_t limit);

}  // namespace orvane::net
