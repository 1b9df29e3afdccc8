// Windows as the back end sees them: created from configuration entries or as site-preview
// windows, found by label, and driven from any thread. Calls that answer a value carry the
// work to the window thread and wait for it (at once when made on that thread); the script
// and cookie requests answer through a callback that runs on the window thread.
#pragma once
#include "bridge_protocol.hpp"
#include "core/result.hpp"
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::desktop::host {

// Answers whether a navigation to `uri` may proceed.
using NavigationFilter = std::function<bool(std::string_view uri)>;

// Host names in the localhost domain that the host keeps for itself, beside the page scheme:
// the command channel, its own pages and local files. The host serves nothing on them (pages
// come from orvane://app/); being reserved, they cannot collide with a developer's
// *.localhost site, and preview windows refuse them.
inline constexpr std::string_view kReservedHosts[] = {"app.orvane.localhost", "bridge.orvane.localhost",
                                                      "files.orvane.localhost"};

// A window that shows a page of the embedded assets.
struct WindowConfig {
    std::string label;
    std::string title;
    std::string page = "index.html";
    int width = 800;
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    bool visible = true;
    // The window's icon as PNG bytes that outlive the window (an embedded asset); none: the
    // toolkit's default.
    std::span<const unsigned char> icon_png;
    // The view always shows embedded pages; an address the filter admits loads too. Any other
    // http, https, mailto or tel address goes to the system's default handler instead, unless
    // `hand_out_links` is off: then it goes nowhere.
    NavigationFilter navigation_filter;
    bool hand_out_links = true;
    // Runs on the window thread each time an embedded page has finished loading.
    std::function<void()> on_page_loaded;
};

// What a preview's web process may hold. Reading pages needs a few hundred megabytes at most
// (heavy application pages stay near 1 GB); a page that grows past this is taken for a runaway
// (one grew to 6.1 GB in 40 s) before it starves the machine.
inline constexpr std::uint32_t kPreviewMemoryLimitMb = 2048;

// A site-preview window: a private session of its own, no bridge, no new windows, no downloads.
struct PreviewConfig {
    std::string label;
    std::string title;
    std::string uri;
    int width = 1024;
    int height = 740;
    bool scripts_enabled = false;  // the site's own scripts; evaluation by the back end always runs
    // Asked for every navigation, of the top-level page and of its frames alike (WebKit does
    // not tell them apart). Unset: every navigation proceeds. Set: besides what it admits,
    // only "about:blank" and "about:srcdoc" load, and only as navigations of type "other",
    // which is how frames start; links, forms and redirects to them do nothing.
    NavigationFilter navigation_filter;
    // Every download is refused; this hears the address of each one the page started.
    std::function<void(std::string_view uri)> on_download;
    // A web process of the window that holds more memory than this is ended; the window then
    // shows no page until it is navigated again.
    std::uint32_t memory_limit_mb = kPreviewMemoryLimitMb;
};

struct Cookie {
    std::string name;
    std::string value;
    std::string domain;
    std::string path;
    bool secure = false;
    bool http_only = false;
};

// The JSON text of a script's completion value ("null" for undefined), or the engine's error.
using ScriptAnswer = std::function<void(Result<std::string> json_text)>;

// What an evaluation in a script world came back with. WebKit answers every evaluation once:
// with the value, with the engine's error while the view lives (the script threw, or its value
// cannot be written as JSON), or, for evaluations still pending when the view is destroyed,
// with an error of its own; a request that never reached a view (no such window, the loop has
// stopped) is refused with the host's words.
struct ScriptReply {
    enum class Kind { value, failed, gone, refused };
    Kind kind = Kind::value;
    std::string text;  // value: the JSON text of the completion value; otherwise the error's words

    Result<std::string> result() const {
        if (kind == Kind::value)
            return text;
        return fail(text);
    }
};
using WorldScriptAnswer = std::function<void(ScriptReply reply)>;
using CookieAnswer = std::function<void(Result<std::vector<Cookie>> cookies)>;

class WindowHost {
public:
    virtual ~WindowHost() = default;

    virtual Result<void> create_window(const WindowConfig& config) = 0;
    virtual Result<void> open_preview(const PreviewConfig& config) = 0;
    virtual bool has_window(std::string_view label) = 0;

    virtual Result<void> focus(std::string_view label) = 0;
    virtual Result<bool> is_visible(std::string_view label) = 0;
    virtual Result<bool> is_focused(std::string_view label) = 0;
    // Asks the window to close, as its close button does.
    virtual Result<void> close(std::string_view label) = 0;
    // Destroys the window without asking; posted, not waited for.
    virtual void destroy(std::string_view label) = 0;

    virtual Result<void> navigate(std::string_view label, std::string_view uri) = 0;
    virtual Result<void> reload(std::string_view label) = 0;
    virtual Result<void> go_back(std::string_view label) = 0;
    virtual Result<void> go_forward(std::string_view label) = 0;
    virtual Result<std::string> current_uri(std::string_view label) = 0;

    // Runs `script` in the page's script world named `world` (empty: the page's own world).
    // A world of its own shares the document with the page but none of its script objects,
    // so a page that replaces `JSON.stringify` or a prototype's setter changes nothing there;
    // it runs also where the site's own scripts are off. The completion value comes back as
    // JSON text.
    virtual void evaluate_script(std::string_view label, std::string script, std::string world,
                                 WorldScriptAnswer done) = 0;
    // Runs `body` as the body of an async function; the settled value of what it returns
    // comes back as JSON text.
    virtual void call_async_function(std::string_view label, std::string body, ScriptAnswer done) = 0;
    virtual void cookies(std::string_view label, std::string uri, CookieAnswer done) = 0;

    // Sends the event to the page of a window that has the bridge.
    virtual Result<void> emit(std::string_view label, std::string_view event, const Json& payload) = 0;
};

}  // namespace orvane::desktop::host
