// Preview windows under Xvfb (run through run_under_xvfb): scripts in a world of their own,
// the kinds of script answer, the navigation filter with frames, the message box's standard
// buttons, and pages that try to hold the window (printing, a script that never returns, a
// runaway in memory).
#include "desktop/host/application.hpp"
#include "desktop/testing/window_driver.hpp"
#include "desktop/testing/message_box.hpp"
#include "desktop/testing/site_peer.hpp"
#include "support/temp_folder.hpp"
#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

using namespace orvane;
using namespace orvane::desktop::host;
using namespace orvane::desktop::host::xvfb;
using namespace std::chrono_literals;

namespace {

constexpr const char* kWorld = "orvane-test";

// A page that forges what a careless script relies on, and counts the events it hears.
constexpr std::string_view kForgingPage = R"(<!doctype html><html><head><meta charset=utf-8><title>Forged</title>
<script>
window.heard = [];
JSON.stringify = () => '"forged"';
Object.defineProperty(HTMLInputElement.prototype, 'value', {
  configurable: true, get() { return 'forged'; }, set(v) { window.forgedSet = v; } });
document.addEventListener('DOMContentLoaded', () => {
  const field = document.getElementById('field');
  field.addEventListener('input', () => heard.push('input'));
  document.getElementById('go').addEventListener('click', () => heard.push('click'));
});
</script></head><body><form><input id=field></form><button id=go type=button>Go</button></body></html>)";

// Links, a form and frames that lead away from the site.
std::string frames_page() {
    return R"(<!doctype html><html><head><meta charset=utf-8><title>Frames</title></head><body>
<a id=data href="data:text/html,away">data</a>
<a id=file href="file:///etc/hostname">file</a>
<a id=blank href="about:blank">blank</a>
<form id=form action="data:text/html,posted"><button>send</button></form>
<iframe id=srcdoc srcdoc="<p id=inner>inner</p>"></iframe>
<iframe id=empty></iframe>
</body></html>)";
}

std::string respond(std::string_view path) {
    if (path == "/forged")
        return SitePeer::html(kForgingPage);
    if (path == "/frames")
        return SitePeer::html(frames_page());
    return SitePeer::html("<!doctype html><title>Site</title><p>site</p>");
}

// The message box on screen: its buttons' responses and labels, then pressed with `response`.
std::string press_box(Application& app, Driver& driver, gint response) {
    std::string seen;
    EXPECT_TRUE(driver.until([&] {
        auto pressed = app.thread()->call([&]() -> Result<bool> {
            GtkWidget* box = visible_message_box();
            if (!box)
                return false;
            GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
            GtkWidget* cancel = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_CANCEL);
            GtkWidget* first = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), 0);
            seen = std::string(ok ? gtk_button_get_label(GTK_BUTTON(ok)) : "-") + "|" +
                   (cancel ? gtk_button_get_label(GTK_BUTTON(cancel)) : "-") + "|" + (first ? "own" : "none");
            gtk_dialog_response(GTK_DIALOG(box), response);
            return true;
        });
        return pressed && *pressed;
    }));
    return seen;
}

}  // namespace

// A request that the site holds until the test lets it go; the site's thread waits in it.
class HeldRequest {
public:
    // The site's side: says that the request came, and waits.
    void hold() {
        std::unique_lock lock(mutex_);
        arrived_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
    }
    bool arrived() {
        std::lock_guard lock(mutex_);
        return arrived_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false;
    bool released_ = false;
};

TEST(DesktopHostPreviews, WorldsAnswersFiltersAndStandardButtons) {
    HeldRequest held;
    SitePeer site([&](std::string_view path) {
        if (path == "/held")
            held.hold();
        return respond(path);
    });
    // Released before the site goes, whatever the test did: the site's thread may wait in it.
    struct ReleaseAtEnd {
        HeldRequest& held;
        ~ReleaseAtEnd() { held.release(); }
    } release_at_end{held};
    AppOptions options;
    options.app_id = "example.orvane.preview-test";
    options.disable_sandbox = true;
    const std::string origin = site.url("/");
    auto on_site = [origin](std::string_view uri) { return uri.starts_with(origin); };
    options.setup = [&](Application& app) {
        PreviewConfig live{.label = "web-preview-live",
                           .title = "Браузер",
                           .uri = site.url("/forged"),
                           .scripts_enabled = true,
                           .navigation_filter = on_site};
        return app.open_preview(live);
    };
    Application app(std::move(options));

    std::thread driver_thread([&] {
        QuitAtEnd quit_at_end{app};
        Driver page(app);
        ASSERT_TRUE(page.loaded("web-preview-live", site.url("/forged")));

        // The page's own world is fooled by its replacements; a world of our own is not, and
        // what it does still reaches the page's listeners.
        EXPECT_EQ(page.eval_raw("web-preview-live", "JSON.stringify({a: 1})").value_or(""), R"("\"forged\"")");
        EXPECT_EQ(page.eval_raw("web-preview-live", "JSON.stringify({a: 1})", kWorld).value_or(""), R"("{\"a\":1}")");
        EXPECT_EQ(page.eval("web-preview-live", "document.getElementById('field').value = 'x'; window.forgedSet"), "x");
        const std::string fill = R"(
            const field = document.getElementById('field');
            Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, 'typed');
            field.dispatchEvent(new Event('input', {bubbles: true}));
            document.getElementById('go').click();
            field.value)";
        EXPECT_EQ(page.eval_raw("web-preview-live", fill, kWorld).value_or(""), R"("typed")");
        EXPECT_EQ(page.eval("web-preview-live", "JSON.parse('[' + window.heard.map((e) => '\"' + e + '\"') + ']')"),
                  Json::parse(R"(["input","click"])"));
        EXPECT_EQ(page.eval("web-preview-live", "window.forgedSet"), "x");  // our setter was the standard one

        // The three kinds of answer, and a request that reaches no view.
        auto value = page.eval_reply("web-preview-live", "({n: 1})", kWorld);
        EXPECT_EQ(value.kind, ScriptReply::Kind::value);
        EXPECT_EQ(value.text, R"({"n":1})");
        for (const char* broken : {"throw new Error('broken')", "(function () {})", "Symbol('s')"}) {
            auto failed = page.eval_reply("web-preview-live", broken, kWorld);
            EXPECT_EQ(failed.kind, ScriptReply::Kind::failed) << broken << ": " << failed.text;
        }
        EXPECT_EQ(page.eval_reply("nowhere", "1", kWorld).kind, ScriptReply::Kind::refused);

        // Frames start as about:srcdoc and about:blank and render; links and forms to data:,
        // file: and about:blank do nothing, and neither does window.open.
        ASSERT_TRUE(app.navigate("web-preview-live", site.url("/frames")));
        ASSERT_TRUE(page.loaded("web-preview-live", site.url("/frames")));
        EXPECT_TRUE(page.until([&] {
            auto inner = page.eval_raw("web-preview-live",
                                       "(document.getElementById('srcdoc').contentDocument"
                                       " .getElementById('inner') || {}).textContent || ''",
                                       kWorld);
            return inner && *inner == R"("inner")";
        }));
        EXPECT_EQ(page.eval("web-preview-live", "document.getElementById('empty').contentDocument.URL", kWorld),
                  "about:blank");
        for (const char* leave :
             {"document.getElementById('data').click()", "document.getElementById('file').click()",
              "document.getElementById('blank').click()", "document.getElementById('form').submit()"}) {
            page.eval_raw("web-preview-live", std::string(leave) + "; 1", kWorld);
            EXPECT_FALSE(page.until(
                [&] { return app.current_uri("web-preview-live").value_or("") != site.url("/frames"); }, 400ms))
                << leave;
        }
        EXPECT_EQ(page.eval("web-preview-live", "window.open('" + site.url("/") + "') === null"), true);
        EXPECT_EQ(page.eval("web-preview-live", "document.readyState === 'complete' && location.href"),
                  site.url("/frames"));

        // A view destroyed while an evaluation runs (waiting for the site) answers it as gone.
        auto pending = std::async(std::launch::async, [&] {
            return page.eval_reply(
                "web-preview-live",
                "const held = new XMLHttpRequest(); held.open('GET', '/held', false); held.send(); 1", kWorld);
        });
        EXPECT_TRUE(page.until([&] { return held.arrived(); }));
        app.destroy("web-preview-live");
        auto gone = pending.get();
        EXPECT_EQ(gone.kind, ScriptReply::Kind::gone) << gone.text;
        held.release();

        // The standard OK and Cancel: GTK's own captions, OK answers 0 and Cancel 1; closing
        // the box answers none.
        for (auto [response, expected] : {std::pair{GTK_RESPONSE_OK, std::optional<std::size_t>(0)},
                                          std::pair{GTK_RESPONSE_CANCEL, std::optional<std::size_t>(1)},
                                          std::pair{GTK_RESPONSE_DELETE_EVENT, std::optional<std::size_t>()}}) {
            auto asked = std::async(std::launch::async, [&] {
                return wait_message_box(app.native_dialogs(), {.title = "Заполнить поле на сайте",
                                                               .text = "Поле: Имя",
                                                               .buttons = {"ignored"},
                                                               .ok_cancel = true});
            });
            EXPECT_EQ(press_box(app, page, response), "_OK|_Cancel|none");
            auto answer = asked.get();
            ASSERT_TRUE(answer);
            EXPECT_EQ(*answer, expected);
        }
    });
    auto ran = app.run();
    driver_thread.join();
    EXPECT_TRUE(ran) << ran.error().text;
}

namespace {

// A toplevel of the toolkit's print dialog on screen; called on the loop thread.
bool print_dialog_shown() {
    GList* toplevels = gtk_window_list_toplevels();
    bool shown = false;
    for (GList* item = toplevels; item; item = item->next)
        shown = shown || (std::string_view(G_OBJECT_TYPE_NAME(item->data)) == "GtkPrintUnixDialog" &&
                          gtk_widget_get_visible(GTK_WIDGET(item->data)));
    g_list_free(toplevels);
    return shown;
}

void cancel_dialogs() {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next)
        if (GTK_IS_DIALOG(item->data))
            gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_CANCEL);
    g_list_free(toplevels);
}

// The options of an application showing one scripted preview of the site's front page.
AppOptions live_preview(const SitePeer& site, std::uint32_t memory_limit_mb = kPreviewMemoryLimitMb) {
    AppOptions options;
    options.app_id = "example.orvane.preview-test";
    options.disable_sandbox = true;
    options.setup = [uri = site.url("/"), memory_limit_mb](Application& app) {
        return app.open_preview({.label = "web-preview-live",
                                 .title = "Браузер",
                                 .uri = uri,
                                 .scripts_enabled = true,
                                 .memory_limit_mb = memory_limit_mb});
    };
    return options;
}

}  // namespace

TEST(DesktopHostPreviews, PagesThatHoldTheirProcessLetGo) {
    SitePeer site(respond);
    Application app(live_preview(site));

    std::thread driver_thread([&] {
        QuitAtEnd quit_at_end{app};
        Driver page(app);
        ASSERT_TRUE(page.loaded("web-preview-live", site.url("/")));

        // print() returns at once and no print dialog opens (WebKit's own handler would hold
        // the page in print() until the dialog was answered).
        auto printed =
            std::async(std::launch::async, [&] { return page.eval_raw("web-preview-live", "print(); 'printed'"); });
        auto dialog = [&] {
            return app.thread()->call([]() -> Result<bool> { return print_dialog_shown(); }).value_or(false);
        };
        EXPECT_TRUE(page.until([&] { return printed.wait_for(0s) == std::future_status::ready || dialog(); }));
        EXPECT_FALSE(dialog());
        (void)app.thread()->call([]() -> Result<void> {
            cancel_dialogs();
            return {};
        });
        EXPECT_EQ(printed.get().value_or("failed"), R"("printed")");

        // A script that never returns holds the page's web process, and WebKit hands the next
        // load to that process: it still reaches the window, in a process of its own.
        // (The script goes to the process before the load does, so the process never reads it.)
        app.evaluate_script("web-preview-live", "for (;;) {}", {}, [](ScriptReply) {});
        ASSERT_TRUE(app.navigate("web-preview-live", site.url("/after-loop")));
        EXPECT_TRUE(page.loaded("web-preview-live", site.url("/after-loop")));
    });
    auto ran = app.run();
    driver_thread.join();
    EXPECT_TRUE(ran) << ran.error().text;
}

namespace {

// The web view of the toplevel titled `title`; called on the loop thread.
WebKitWebView* view_titled(std::string_view title) {
    GList* toplevels = gtk_window_list_toplevels();
    WebKitWebView* view = nullptr;
    for (GList* item = toplevels; item && !view; item = item->next) {
        const char* shown = gtk_window_get_title(GTK_WINDOW(item->data));
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
        if (shown && title == shown && child && WEBKIT_IS_WEB_VIEW(child))
            view = WEBKIT_WEB_VIEW(child);
    }
    g_list_free(toplevels);
    return view;
}

// What the test hears from a view: its web processes that went away, and the times WebKit
// found its process unresponsive after one had gone (and nobody ended it in the same signal).
// Connected on the loop thread, after the host's own handlers.
struct ProcessWatch {
    std::atomic<int> ended = 0;
    std::atomic<int> fresh_unresponsive = 0;

    void watch(WebKitWebView* view) {
        g_signal_connect(view, "web-process-terminated",
                         G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                             static_cast<ProcessWatch*>(data)->ended++;
                         }),
                         this);
        g_signal_connect(view, "notify::is-web-process-responsive",
                         G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer data) {
                             auto* seen = static_cast<ProcessWatch*>(data);
                             if (seen->ended > 0 && !webkit_web_view_get_is_web_process_responsive(view))
                                 seen->fresh_unresponsive++;
                         }),
                         this);
    }
};

}  // namespace

// A held process is ended once for a load: the fresh process that takes the load over is not
// ended again when it is slow to start. A web-process extension holds the start of every new
// process on a lock that the test keeps until WebKit has found the fresh process unresponsive
// (or the host has ended that one as well).
TEST(DesktopHostPreviews, AFreshProcessSlowToStartIsNotEndedAgain) {
    test::TempFolder folder;
    const std::string lock_path = folder / "hold";
    int lock = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    SitePeer site(respond);
    Application app(live_preview(site));
    ProcessWatch seen;

    std::thread driver_thread([&] {
        QuitAtEnd quit_at_end{app};
        Driver page(app);
        ASSERT_TRUE(page.loaded("web-preview-live", site.url("/")));
        // Web processes that start from now on load the extension.
        ASSERT_TRUE(app.thread()->call([&]() -> Result<void> {
            WebKitWebView* view = view_titled("Браузер");
            if (!view)
                return fail("no preview view");
            seen.watch(view);
            WebKitWebContext* context = webkit_web_view_get_context(view);
            webkit_web_context_set_web_extensions_directory(context, ORVANE_SLOW_START_EXTENSION_DIR);
            webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                           g_variant_new_string(lock_path.c_str()));
            return {};
        }));

        // The page holds its process: the load ends it and goes to a fresh one, held at its start.
        app.evaluate_script("web-preview-live", "for (;;) {}", {}, [](ScriptReply) {});
        ASSERT_TRUE(app.navigate("web-preview-live", site.url("/after-loop")));
        EXPECT_TRUE(page.until([&] { return seen.ended > 1 || seen.fresh_unresponsive > 0; }));
        EXPECT_EQ(seen.ended, 1) << "web processes ended for the first load";
        // A load asked for while that process does not answer ends it first, and the next fresh
        // process, held the same way, is not ended for it either.
        ASSERT_TRUE(app.navigate("web-preview-live", site.url("/again")));
        EXPECT_TRUE(page.until([&] { return seen.ended > 2 || seen.fresh_unresponsive > 1; }));
        flock(lock, LOCK_UN);
        EXPECT_TRUE(page.loaded("web-preview-live", site.url("/again")));
        EXPECT_EQ(seen.ended, 2) << "web processes ended for two loads";
    });
    auto ran = app.run();
    driver_thread.join();
    close(lock);
    EXPECT_TRUE(ran) << ran.error().text;
}

TEST(DesktopHostPreviews, AWebProcessPastItsMemoryLimitEnds) {
    SitePeer site(respond);
    Application app(live_preview(site, 320));

    std::thread driver_thread([&] {
        QuitAtEnd quit_at_end{app};
        Driver page(app);
        ASSERT_TRUE(page.loaded("web-preview-live", site.url("/")));
        // Grows by about 16 MB every 20 ms up to 1 GB, far past the limit and short of hurting
        // the machine should the limit fail.
        EXPECT_EQ(page.eval("web-preview-live", R"(
            window.held = [];
            const grow = setInterval(() => {
                for (let i = 0; i < 2; ++i) held.push(new Float64Array(1 << 20).fill(Math.random()));
                if (held.length >= 128) clearInterval(grow);
            }, 20);
            1)"),
                  1);
        // The process is ended: the view shows no page any more, and the next load works. On a
        // loaded machine the page's timer grows it slowly, so this waits as long as a load may.
        EXPECT_TRUE(page.until([&] { return app.current_uri("web-preview-live").value_or("?").empty(); },
                               std::chrono::minutes(5)));
        ASSERT_TRUE(app.navigate("web-preview-live", site.url("/again")));
        EXPECT_TRUE(page.loaded("web-preview-live", site.url("/again")));
    });
    auto ran = app.run();
    driver_thread.join();
    EXPECT_TRUE(ran) << ran.error().text;
}
