// libcurl notes:
// - Sharing a connection cache between threads through a share handle is not supported by
//   libcurl, so connections live in easy handles instead: a call takes an idle handle from
//   the pool, resets its options (curl_easy_reset keeps live connections) and gives it
//   back. DNS and TLS session caches are shared through the share handle under locks.
// - CURLOPT_NOSIGNAL is set because calls run on many threads; libcurl then no longer
//   shields SIGPIPE itself, hence the process-wide ignore in the one-time set-up.
// - The head of a response is handed on when the first body byte arrives, or when the
//   transfer ends without a body; heads of interim (1xx) and followed (3xx) replies are
//   replaced by the next status line. The body's time limit runs from the blank line that
//   ends the latest head, so a server that stalls before the first body byte is caught too.
#include "net/http_client.hpp"

#include "core/ascii.hpp"
#include "core/secret.hpp"
#include "core/test_hooks.hpp"
#include "net/trust_store.hpp"
#include "platform/signals.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace orvane::net {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxHeadBytes = 256 * 1024;
constexpr std::size_t kMaxIdleHandles = 8;
constexpr std::size_t kMaxReserve = 1 << 20;  // for bodies without a byte limit

std::once_flag g_global_init;

void global_init() {
    std::call_once(g_global_init, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        platform::ignore_sigpipe();
    });
}

std::vector<std::string> split_entries(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        auto comma = text.find(',');
        auto entry = core::trim_ascii_blanks(text.substr(0, comma));
        if (!entry.empty())
            out.emplace_back(entry);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

// A curl_slist whose strings are wiped before they are freed: header lines may hold keys.
class HeaderList {
public:
    HeaderList() = default;
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    ~HeaderList() {
        for (auto* item = list_; item != nullptr; item = item->next)
            core::wipe(item->data, std::strlen(item->data));
        curl_slist_free_all(list_);
    }

    bool append(std::string_view line) {
        std::string text(line);
        auto* grown = curl_slist_append(list_, text.c_str());
        core::wipe(text.data(), text.size());
        if (grown == nullptr)
            return false;
        list_ = grown;
        return true;
    }
    curl_slist* get() const { return list_; }

private:
    curl_slist* list_ = nullptr;
};

// Everything one exchange needs inside libcurl's callbacks.
struct Exchange {
    const HeadHook* on_head = nullptr;
    std::optional<std::size_t> max_body_bytes;
    std::optional<std::chrono::milliseconds> body_limit;
    CURL* handle = nullptr;

    ResponseHead head;
    std::size_t head_bytes = 0;
    bool head_delivered = false;
    BodyHook body_hook;
    std::size_t body_bytes = 0;
    std::optional<Clock::time_point> head_complete;  // the blank line of the latest head

    bool stopped = false;            // the body hook asked to stop
    std::optional<Error> own_error;  // a hook's error or one of our limits

    Exchange() = default;
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;
    // Response headers may carry secrets too (session ids, cookies): ours go wiped.
    ~Exchange() { forget_headers(); }
    void forget_headers() {
        for (auto& field : head.headers)
            core::wipe(field.value.data(), field.value.size());
        head.headers.clear();
    }

    bool deliver_head() {
        head_delivered = true;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &head.status);
        auto hook = (*on_head)(head);
        if (!hook) {
            own_error = std::move(hook.error());
            return false;
        }
        body_hook = std::move(*hook);
        return true;
    }
};

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
    auto& ex = *static_cast<Exchange*>(user);
    const size_t length = size * count;
    if (ex.head_delivered)
        return length;  // trailers
    std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {  // a new response begins: interim or redirect heads go
        ex.forget_headers();
        ex.head_bytes = 0;
        ex.head_complete.reset();
    }
    ex.head_bytes += length;
    if (ex.head_bytes > kMaxHeadBytes) {
        ex.own_error = Error{"HTTP response head exceeds " + std::to_string(kMaxHeadBytes) + " bytes"};
        return 0;
    }
    if (line.starts_with("HTTP/"))
        return length;
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        if (!ex.head.headers.empty()) {  // an obsolete folded continuation line
            auto& value = ex.head.headers.back().value;
            value += ' ';
            value += core::trim_ascii_blanks(line);
        }
        return length;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) {  // the blank line ending the head: the body's time starts
        ex.head_complete = Clock::now();
        return length;
    }
    ex.head.headers.push_back(
        {std::string(line.substr(0, colon)), std::string(core::trim_ascii_blanks(line.substr(colon + 1)))});
    return length;
}

size_t on_body_bytes(char* data, size_t size, size_t count, void* user) {
    auto& ex = *static_cast<Exchange*>(user);
    const size_t length = size * count;
    if (!ex.head_delivered && !ex.deliver_head())
        return CURL_WRITEFUNC_ERROR;
    if (ex.max_body_bytes && length > *ex.max_body_bytes - ex.body_bytes) {
        ex.own_error = Error{body_limit_error(*ex.max_body_bytes)};
        return CURL_WRITEFUNC_ERROR;
    }
    ex.body_bytes += length;
    if (!ex.body_hook)
        return length;  // the caller does not want the body
    auto step = ex.body_hook(std::string_view(data, length));
    if (!step) {
        ex.own_error = std::move(step.error());
        return CURL_WRITEFUNC_ERROR;
    }
    if (*step == BodyStep::stop) {
        ex.stopped = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& ex = *static_cast<Exchange*>(user);
    if (!ex.head_complete || !ex.body_limit)
        return 0;
    if (Clock::now() - *ex.head_complete <= *ex.body_limit)
        return 0;
    ex.own_error = Error{"Response body not received within " + std::to_string(ex.body_limit->count()) + " ms"};
    return 1;
}

CURLcode trust_cas(CURL*, void* ssl_ctx, void* user) {
    const auto& extra_ca_file = *static_cast<const std::optional<std::string>*>(user);
    return use_trust_store(ssl_ctx, extra_ca_file) ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

std::optional<std::size_t> content_length(const ResponseHead& head) {
    auto text = head.header("Content-Length");
    if (!text || text->empty() || text->size() > 12)
        return std::nullopt;
    std::size_t value = 0;
    for (char c : *text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + std::size_t(c - '0');
    }
    return value;
}

bool is_loopback_host(std::string_view host) { return host == "localhost" || host == "127.0.0.1" || host == "[::1]"; }

// Https always; http only where the client allows it: to any host, or to loopback only.
Result<bool> check_scheme(std::string_view url, const HttpOptions& options) {
    CURLU* parsed = curl_url();
    if (parsed == nullptr)
        return fail("Out of memory");
    std::string text(url);
    char* scheme = nullptr;
    char* host = nullptr;
    Result<bool> verdict = fail("Malformed URL: " + text);
    if (curl_url_set(parsed, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        std::string_view s(scheme);
        if (s == "https")
            verdict = false;
        else if (s == "http" && (options.allow_any_http || (options.allow_loopback_http && is_loopback_host(host))))
            verdict = true;
        else if (s == "http" && options.allow_loopback_http)
            verdict = fail("Plain http is allowed only for localhost, 127.0.0.1 and [::1]: " + text);
        else
            verdict = fail("Only https addresses are allowed: " + text);
    }
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(parsed);
    return verdict;
}

// The caller's header lines in their order, then the blanks that keep libcurl's own out: a
// form content type and a 100-continue wait for bodies, and its Accept when the request
// wants none. The lines are wiped as soon as libcurl holds its copy.
Result<void> list_headers(const HttpRequest& request, HeaderList& headers) {
    bool has_content_type = false;
    for (const auto& field : request.headers) {
        std::string line;
        line.reserve(field.name.size() + field.value.size() + 2);
        line.append(field.name).append(field.value.empty() ? ";" : ": ").append(field.value);
        bool added = headers.append(line);
        core::wipe(line.data(), line.size());
        if (!added)
            return fail("Out of memory");
        has_content_type = has_content_type || core::equals_ascii_nocase(field.name, "Content-Type");
    }
    if (request.body && !has_content_type && !headers.append("Content-Type:"))
        return fail("Out of memory");
    if (!headers.append("Expect:"))
        return fail("Out of memory");
    if (!request.default_accept && !headers.append("Accept:"))
        return fail("Out of memory");
    return {};
}

// What libcurl reads during one exchange, kept alive for as long as it runs: the address,
// the method, the header lists and the buffer for libcurl's error text.
struct Transfer {
    std::string url, method;
    HeaderList headers, connect_to;
    char error_text[CURL_ERROR_SIZE] = {};

    Result<void> prepare(const HttpRequest& request, const HttpOptions& options) {
        url = request.url;
        method = request.method;
        if (auto listed = list_headers(request, headers); !listed)
            return listed;
        for (const auto& entry : options.connect_to)
            if (!connect_to.append(entry))
                return fail("Out of memory");
        return {};
    }

    void attach(CURL* handle, CURLSH* share) {
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
        if (connect_to.get() != nullptr)
            curl_easy_setopt(handle, CURLOPT_CONNECT_TO, connect_to.get());
        if (share != nullptr)
            curl_easy_setopt(handle, CURLOPT_SHARE, share);
    }

    CURLcode perform(CURL* handle) {
        CURLcode rc = curl_easy_perform(handle);
        // The body's bytes are the caller's; our copies are the header lists, wiped with us.
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
        curl_easy_setopt(handle, CURLOPT_CONNECT_TO, nullptr);
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
        return rc;
    }

    // What the exchange came to: our own errors first (a hook's, a limit's), then a stop the
    // body hook asked for, then libcurl's error; a reply without a body still gets its head
    // delivered.
    Result<void> outcome(Exchange& ex, CURLcode rc) const {
        if (ex.own_error)
            return std::unexpected(std::move(*ex.own_error));
        if (ex.stopped)
            return {};
        if (rc != CURLE_OK) {
            std::string text = error_text[0] != '\0' ? error_text : curl_easy_strerror(rc);
            return std::unexpected(Error{std::move(text), int(rc)});
        }
        if (!ex.head_delivered && !ex.deliver_head())
            return std::unexpected(std::move(*ex.own_error));
        return {};
    }
};

// The connection's rules: schemes, redirects, time limits and the trust store. (The body's
// own time limit is kept by the progress callback.)
void set_transport(CURL* handle, const HttpOptions& options, const HttpLimits& limits, bool plain_http) {
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, plain_http ? "http,https" : "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, options.max_redirects > 0 ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, long(options.max_redirects));
    curl_easy_setopt(handle, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(limits.total.count()));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connect.count()));
    // libcurl loads no CAs itself: every connection gets the process's parsed store.
    curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &trust_cas);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &options.extra_ca_file);
}

// The method and the body, sent as they are; `method` must outlive the call.
void set_method(CURL* handle, const std::string& method, std::optional<std::string_view> body) {
    if (method == "GET" && !body) {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        return;
    }
    if (method == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
        return;
    }
    if (body) {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body->size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body->data() ? body->data() : "");
    }
    if (method != "POST" || !body)
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
}

void set_callbacks(CURL* handle, Exchange& ex) {
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header_line);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body_bytes);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &ex);
}

}  // namespace

std::string body_limit_error(std::size_t limit) {
    return "HTTP response body exceeds " + std::to_string(limit) + " bytes";
}

std::optional<std::string_view> ResponseHead::header(std::string_view name) const {
    for (const auto& field : headers)
        if (core::equals_ascii_nocase(field.name, name))
            return field.value;
    return std::nullopt;
}

struct HttpClient::Shared {
    HttpOptions options;
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    std::mutex pool_lock;
    std::vector<CURL*> idle;

    Shared() = default;
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    ~Shared() {
        for (CURL* handle : idle)
            curl_easy_cleanup(handle);
        if (share != nullptr)
            curl_share_cleanup(share);
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Shared*>(user)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) { static_cast<Shared*>(user)->locks[data].unlock(); }

    CURL* take() {
        {
            std::lock_guard guard(pool_lock);
            if (!idle.empty()) {
                CURL* handle = idle.back();
                idle.pop_back();
                curl_easy_reset(handle);
                return handle;
            }
        }
        return curl_easy_init();
    }

    void give_back(CURL* handle) {
        std::lock_guard guard(pool_lock);
        if (idle.size() < kMaxIdleHandles)
            idle.push_back(handle);
        else
            curl_easy_cleanup(handle);
    }
};

HttpClient::HttpClient(HttpOptions options) : shared_(std::make_unique<Shared>()) {
    global_init();
    if (auto entries = test_hooks::get("CONNECT_TO")) {
        for (auto& entry : split_entries(*entries))
            options.connect_to.push_back(std::move(entry));
    }
    if (!options.extra_ca_file)
        options.extra_ca_file = test_hooks::get("CA_FILE");
    shared_->options = std::move(options);
    shared_->share = curl_share_init();
    if (shared_->share != nullptr) {
        curl_share_setopt(shared_->share, CURLSHOPT_USERDATA, shared_.get());
        curl_share_setopt(shared_->share, CURLSHOPT_LOCKFUNC, &Shared::lock);
        curl_share_setopt(shared_->share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
        curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
}

HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

HttpClient::~HttpClient() = default;

const HttpOptions& HttpClient::options() const { return shared_->options; }

Result<void> HttpClient::send(const HttpRequest& request, const HeadHook& on_head) const {
    const HttpOptions& options = shared_->options;
    auto plain_http = check_scheme(request.url, options);
    if (!plain_http)
        return std::unexpected(plain_http.error());
    Transfer transfer;
    if (auto prepared = transfer.prepare(request, options); !prepared)
        return prepared;
    CURL* handle = shared_->take();
    if (handle == nullptr)
        return fail("The HTTP client could not be initialised");
    struct Release {
        Shared& shared;
        CURL* handle;
        ~Release() { shared.give_back(handle); }
    } release{*shared_, handle};

    const HttpLimits& limits = request.limits ? *request.limits : options.limits;
    Exchange ex;
    ex.on_head = &on_head;
    ex.max_body_bytes = request.max_body_bytes;
    ex.body_limit = limits.body;
    ex.handle = handle;
    transfer.attach(handle, shared_->share);
    set_transport(handle, options, limits, *plain_http);
    set_method(handle, transfer.method, request.body);
    set_callbacks(handle, ex);
    return transfer.outcome(ex, transfer.perform(handle));
}

Result<HttpResponse> HttpClient::fetch(const HttpRequest& request) const {
    std::optional<ResponseHead> head;
    std::string body;
    auto sent = send(request, [&](const ResponseHead& h) -> Result<BodyHook> {
        head = h;
        // Room for the announced length up front (never past the byte limit), so a body that
        // holds a token is not left behind in the freed buffers of a growing string.
        if (auto length = content_length(h))
            body.reserve(std::min(*length, request.max_body_bytes.value_or(kMaxReserve)));
        return BodyHook([&](std::string_view chunk) -> Result<BodyStep> {
            body.append(chunk);
            return BodyStep::more;
        });
    });
    if (!head)
        return std::unexpected(std::move(sent.error()));
    if (!sent)
        return HttpResponse{std::move(*head), std::unexpected(std::move(sent.error()))};
    return HttpResponse{std::move(*head), std::move(body)};
}

}  // namespace orvane::net
