// Real windows under Xvfb (run through run_under_xvfb). Each case runs the demo page in the
// main window of an application of its own, with the preview windows where it needs them, and
// drives the page with scripts, as a user's clicks would: together they cover the host's roads
// end to end.
#include "desktop/host/demo/demo_commands.hpp"
#include "desktop/testing/fakes.hpp"
#include "desktop/testing/window_driver.hpp"
#include "desktop/testing/site_peer.hpp"
#include <atomic>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <thread>
#include <unistd.h>

using namespace orvane;
using namespace orvane::desktop::host;
using namespace orvane::desktop::host::xvfb;
using namespace std::chrono_literals;

namespace {

std::string site_response(std::string_view path) {
    auto page = [](std::string_view title, std::string_view body, std::string_view extra = "") {
        return SitePeer::html("<!doctype html><html><head><meta charset=utf-8><title>" + std::string(title) +
                                  "</title><script>document.title = 'scripted';</script></head><body>" +
                                  std::string(body) + "</body></html>",
                              extra);
    };
    if (path == "/file.bin")
        return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
               "Content-Disposition: attachment; filename=file.bin\r\nContent-Length: 4\r\n"
               "Connection: close\r\n\r\nDATA";
    if (path == "/cookie")
        return page("Cookie", "<p>cookie</p>", "Set-Cookie: session=abc; Path=/\r\n");
    if (path == "/second")
        return page("Second", "<p>second</p>");
    return page("Site", "<p>site</p>");
}

// Counts the calls that reach the back end, keeps a channel for the test, and passes the
// rest to the demo.
struct Recorder {
    std::atomic<int> calls{0};
    std::mutex mutex;
    ChannelPtr held;
};

Result<void> save_screenshot(Application& app, const std::filesystem::path& file, int& colours) {
    return app.thread()->call([&]() -> Result<void> {
        GdkWindow* root = gdk_get_default_root_window();
        GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, 1280, 820);
        if (!shot)
            return fail("no screenshot");
        std::set<std::uint32_t> seen;
        const guchar* pixels = gdk_pixbuf_get_pixels(shot);
        int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
        for (int y = 0; y < gdk_pixbuf_get_height(shot); y += 4)
            for (int x = 0; x < gdk_pixbuf_get_width(shot); x += 4) {
                const guchar* p = pixels + y * stride + x * channels;
                seen.insert(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
            }
        colours = int(seen.size());
        bool saved = gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr);
        g_object_unref(shot);
        return saved ? Result<void>{} : fail("cannot save the screenshot");
    });
}

// The first visible toplevel window that `is_kind` accepts, or null. On the window thread.
GtkWidget* visible_toplevel(gboolean (*is_kind)(gpointer window)) {
    GList* toplevels = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* item = toplevels; item && !found; item = item->next)
        if (is_kind(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
            found = GTK_WIDGET(item->data);
    g_list_free(toplevels);
    return found;
}

// The demo page in the main window, recording dialogs and opener behind it and a loopback
// site beside it; a call to "hold" keeps its channel for the test, every call is counted.
class DemoWindows : public ::testing::Test {
protected:
    DemoWindows() : app_(options()) {
        demo_handler_ = demo::demo_commands(runtime_, app_, *dialogs_);
        app_.set_command_handler([this](Invocation& call) {
            recorder_.calls++;
            if (call.name != "hold")
                return demo_handler_(call);
            auto channel = call.channel("sink");
            if (channel) {
                std::lock_guard lock(recorder_.mutex);
                recorder_.held = *channel;
            }
            call.responder.answer(channel ? Result<Json>(nullptr) : Result<Json>(std::unexpected(channel.error())));
            return true;
        });
    }

    // Runs the application; once the main page has loaded, `steps` drives it from a thread of
    // its own, and the application quits when they end.
    void session(const std::function<void(Driver&)>& steps) {
        std::thread driver_thread([&] {
            QuitAtEnd quit_at_end{app_};
            Driver page(app_);
            ASSERT_TRUE(page.loaded("main", home_));
            steps(page);
        });
        auto ran = app_.run();
        driver_thread.join();
        EXPECT_TRUE(ran) << ran.error().text;
    }

    // What the page's invoke of `args` settled as: {value} or {error}.
    static Json invoke(Driver& page, const std::string& args) {
        return page.run("main", "try { return {value: await window.__ORVANE__.invoke(" + args +
                                    ")}; } catch (error) { return {error}; }");
    }

    SitePeer site_{site_response};
    Runtime runtime_;
    std::shared_ptr<fake::FakeDialogs> dialogs_ = std::make_shared<fake::FakeDialogs>();
    std::shared_ptr<fake::RecordingOpener> opener_ = std::make_shared<fake::RecordingOpener>();
    Recorder recorder_;
    const std::string home_ = page_address("index.html");
    // An address of the site the main window's filter admits.
    const std::string foreign_ = site_.url("/");
    Application app_;
    CommandHandler demo_handler_;

private:
    AppOptions options() {
        AppOptions options;
        options.app_id = "example.orvane.host-test";
        options.assets = demo::demo_assets();
        options.content_security_policy = std::string(demo::kDemoPolicy);
        options.dialogs = dialogs_;
        options.opener = opener_;
        options.disable_sandbox = true;
        options.setup = [this](Application& app) {
            WindowConfig main = demo::demo_window();
            main.navigation_filter = [this](std::string_view uri) { return uri == foreign_; };
            return app.create_window(main);
        };
        return options;
    }
};

}  // namespace

// The page's own external script ran; the inline one was stopped by the policy.
TEST_F(DemoWindows, ThePageRunsItsOwnScriptAndNoInlineOne) {
    session([&](Driver& page) {
        EXPECT_EQ(page.eval("main", "document.getElementById('status').textContent"), "Мост подключён");
        EXPECT_EQ(page.eval("main", "typeof window.inlineScriptRan"), "undefined");
    });
}

// A value, an error, an unknown command, a pool job that died: each settles once.
TEST_F(DemoWindows, EachCallSettlesOnce) {
    session([&](Driver& page) {
        EXPECT_EQ(invoke(page, "'echo', {text: 'привет'}"), Json::parse(R"({"value":{"text":"привет"}})"));
        EXPECT_EQ(invoke(page, "'fail'"), Json::parse(R"({"error":"Команда демо не выполнена"})"));
        EXPECT_EQ(invoke(page, "'no_such'"), Json::parse(R"({"error":"Command no_such not found"})"));
        EXPECT_EQ(invoke(page, "'vanish'"), Json::parse(R"({"error":"Операция не завершилась"})"));
        EXPECT_EQ(invoke(page, "'echo', {}"), Json::parse(R"({"error":"command echo missing required key text"})"));
    });
}

// A channel delivers 1,000 messages in order, all before the command's answer; an event from
// the back end reaches the page's listener.
TEST_F(DemoWindows, ChannelsAndEventsReachThePage) {
    session([&](Driver& page) {
        auto counted = page.run("main", R"(
            const got = [];
            const numbers = new window.__ORVANE__.Channel((n) => got.push(n));
            const total = await window.__ORVANE__.invoke('count', {to: 1000, numbers});
            return {total, received: got.length, ordered: got.every((n, i) => n === i)};)");
        EXPECT_EQ(counted, Json::parse(R"({"total":1000,"received":1000,"ordered":true})"));

        auto event = page.run("main", R"(
            const heard = new Promise((resolve) => {
              const stop = window.__ORVANE__.listen('browser-download', (a) => { stop(); resolve(a); });
            });
            await window.__ORVANE__.invoke('offer_download', {address: 'https://example.org/f.zip'});
            return await heard;)");
        EXPECT_EQ(event, "https://example.org/f.zip");
    });
}

// The page's own dialogs are the host's: the configured service answers them and the command
// handler never sees them; a path that is not UTF-8 is refused, not mangled. A question in a
// message box is answered by the same service, and so is the page's confirm.
TEST_F(DemoWindows, ThePagesDialogsGoToTheDialogService) {
    session([&](Driver& page) {
        int handled_before = recorder_.calls;
        dialogs_->answer_paths(
            {std::filesystem::path("/tmp/Загрузки/v.exe"), std::nullopt, std::filesystem::path("/tmp/\xff.exe")});
        auto chosen = page.run("main", R"(
            const d = window.__ORVANE__.dialog;
            const grab = async (p) => { try { return {value: await p}; } catch (error) { return {error}; } };
            return [await grab(d.save({title: 'Сохранить', defaultPath: 'v.exe'})),
                    await grab(d.open({directory: true, title: 'Папка'})),
                    await grab(d.save({})),
                    await grab(d.open({multiple: true}))];)");
        EXPECT_EQ(chosen, Json::parse(R"([{"value":"/tmp/Загрузки/v.exe"},{"value":null},)"
                                      R"({"error":"path contains invalid UTF-8 characters"},)"
                                      R"({"error":"The open dialog chooses one file or folder"}])"));
        EXPECT_EQ(recorder_.calls, handled_before);
        auto folders = dialogs_->folder_requests();
        auto saves = dialogs_->save_requests();
        ASSERT_EQ(folders.size(), 1u);
        ASSERT_EQ(saves.size(), 2u);
        EXPECT_EQ(folders.back().title, "Папка");
        EXPECT_EQ(saves[0].proposed_name, "v.exe");

        dialogs_->answer_buttons({1, std::nullopt});
        EXPECT_EQ(invoke(page, "'ask', {text: 'Продолжить?'}"), Json::parse(R"({"value":1})"));
        EXPECT_EQ(page.run("main", "return confirm('Точно?');"), false);
        auto asked = dialogs_->message_requests();
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[0].buttons, (std::vector<std::string>{"Да", "Нет"}));
        EXPECT_EQ(asked[1].text, "Точно?");
    });
}

// Other addresses go to the system browser; the page stays, no window opens, and the window
// shows the page: a screenshot with real content.
TEST_F(DemoWindows, OtherAddressesGoToTheSystemBrowser) {
    session([&](Driver& page) {
        EXPECT_EQ(page.eval("main", "location.href = 'https://example.org/away'; 1"), 1);
        EXPECT_TRUE(page.until([&] { return opener_->opened().size() == 1; }));
        EXPECT_EQ(page.eval("main", "window.open('https://example.org/new') === null"), true);
        EXPECT_TRUE(page.until([&] { return opener_->opened().size() == 2; }));
        EXPECT_EQ(opener_->opened(), (std::vector<std::string>{"https://example.org/away", "https://example.org/new"}));
        EXPECT_EQ(app_.current_uri("main").value_or(""), home_);

        int colours = 0;
        auto shot = std::filesystem::path(std::getenv("HOME")) / "demo-window.png";
        ASSERT_TRUE(save_screenshot(app_, shot, colours));
        EXPECT_GT(colours, 8) << shot;
    });
}

// The native message box: the caller's captions, owned by the main window, answered to the
// waiting pool thread.
TEST_F(DemoWindows, TheNativeMessageBoxIsOwnedByTheMainWindow) {
    session([&](Driver& page) {
        auto boxed = std::async(std::launch::async, [&] {
            return wait_message_box(app_.native_dialogs(),
                                    {"Вопрос", "Сохранить файл?", {"Сохранить", "Отмена"}, MessageKind::question});
        });
        std::string shown;
        EXPECT_TRUE(page.until([&] {
            auto pressed = app_.thread()->call([&]() -> Result<bool> {
                GtkWidget* box = visible_toplevel([](gpointer window) { return GTK_IS_MESSAGE_DIALOG(window); });
                if (!box)
                    return false;
                GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(box));
                GtkWidget* first = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), 0);
                shown = std::string(gtk_window_get_title(GTK_WINDOW(box))) + "|" +
                        (owner ? gtk_window_get_title(owner) : "") + "|" + gtk_button_get_label(GTK_BUTTON(first));
                gtk_dialog_response(GTK_DIALOG(box), 1);
                return true;
            });
            return pressed && *pressed;
        }));
        EXPECT_EQ(shown, "Вопрос|Orvane host demo|Сохранить");
        auto pressed = boxed.get();
        ASSERT_TRUE(pressed);
        EXPECT_EQ(*pressed, std::optional<std::size_t>(1));
        EXPECT_EQ(app_.is_visible("main"), true);
        EXPECT_FALSE(app_.is_visible("nowhere"));
    });
}

// The folder chooser: a toplevel of its own with the caller's title, owned by the main window;
// the chosen folder is answered, a cancel answers none.
TEST_F(DemoWindows, TheFolderChooserAnswersTheChosenFolderOrNone) {
    session([&](Driver& page) {
        auto chooser_answer = [&](std::optional<std::filesystem::path> folder) {
            auto chosen = std::async(std::launch::async, [&] {
                return wait_open_folder(app_.native_dialogs(), {.title = "Папка проекта"});
            });
            std::string seen;
            EXPECT_TRUE(page.until([&] {
                auto answered = app_.thread()->call([&]() -> Result<bool> {
                    GtkWidget* chooser =
                        visible_toplevel([](gpointer window) { return GTK_IS_FILE_CHOOSER_DIALOG(window); });
                    if (!chooser)
                        return false;
                    GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(chooser));
                    seen = std::string(gtk_window_get_title(GTK_WINDOW(chooser))) + "|" +
                           (owner ? gtk_window_get_title(owner) : "") + "|" +
                           std::to_string(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)));
                    if (!folder) {
                        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
                        return true;
                    }
                    // The chooser loads a folder in the background: answer once it shows it.
                    char* shown = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
                    const bool ready = shown && *folder == shown;
                    g_free(shown);
                    if (!ready) {
                        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder->c_str());
                        return false;
                    }
                    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
                    return true;
                });
                return answered && *answered;
            }));
            EXPECT_EQ(seen, "Папка проекта|Orvane host demo|" + std::to_string(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER));
            return chosen.get();
        };
        const auto picked = std::filesystem::path(std::getenv("HOME")) / "picked-folder";
        std::filesystem::create_directories(picked);
        EXPECT_EQ(chooser_answer(picked).value_or(std::nullopt), std::optional(picked));
        EXPECT_EQ(chooser_answer(std::nullopt).value_or(picked), std::nullopt);
    });
}

// A preview window has no bridge at all, its site scripts are off while ours run, and its
// filter keeps it on the site. The interactive window: site scripts on, cookies of its own
// session, history, downloads refused and reported, new windows refused.
TEST_F(DemoWindows, PreviewWindowsKeepToTheirSites) {
    session([&](Driver& page) {
        PreviewConfig static_preview{
            .label = "web-preview", .title = "Просмотр страницы", .uri = site_.url("/"), .scripts_enabled = false};
        static_preview.navigation_filter = [](std::string_view uri) { return uri.starts_with("http://127.0.0.1:"); };
        ASSERT_TRUE(app_.open_preview(static_preview));
        ASSERT_TRUE(page.loaded("web-preview", site_.url("/")));
        EXPECT_EQ(page.eval("web-preview",
                            "typeof window.__ORVANE__ + ' ' + typeof (window.webkit && window.webkit.messageHandlers"
                            " && window.webkit.messageHandlers.orvane)"),
                  "undefined undefined");
        EXPECT_EQ(page.eval("web-preview", "document.title"), "Site");
        EXPECT_EQ(page.eval("web-preview", "({a: 1, b: [true, 'x']})"), Json::parse(R"({"a":1,"b":[true,"x"]})"));
        EXPECT_EQ(page.run("web-preview", "return await new Promise((r) => setTimeout(() => r({late: 42}), 30));"),
                  Json::parse(R"({"late":42})"));
        EXPECT_FALSE(page.eval_raw("web-preview", "throw new Error('broken')"));
        EXPECT_EQ(page.eval("web-preview", "location.href = 'data:text/html,x'; 1"), 1);
        EXPECT_FALSE(page.until([&] { return app_.current_uri("web-preview").value_or("") != site_.url("/"); }, 500ms));

        std::vector<std::string> downloads;
        std::mutex downloads_mutex;
        PreviewConfig live{
            .label = "web-preview-live", .title = "Браузер", .uri = site_.url("/cookie"), .scripts_enabled = true};
        live.on_download = [&](std::string_view uri) {
            std::lock_guard lock(downloads_mutex);
            downloads.emplace_back(uri);
        };
        ASSERT_TRUE(app_.open_preview(live));
        ASSERT_TRUE(page.loaded("web-preview-live", site_.url("/cookie")));
        EXPECT_EQ(page.eval("web-preview-live", "document.title"), "scripted");
        auto jar = wait_answer<std::vector<Cookie>>(
            [&](auto done) { app_.cookies("web-preview-live", site_.url("/"), done); });
        ASSERT_TRUE(jar);
        ASSERT_EQ(jar->size(), 1u);
        EXPECT_EQ((*jar)[0].name, "session");
        EXPECT_EQ((*jar)[0].value, "abc");
        auto other =
            wait_answer<std::vector<Cookie>>([&](auto done) { app_.cookies("web-preview", site_.url("/"), done); });
        EXPECT_TRUE(other && other->empty());

        EXPECT_EQ(page.eval("web-preview-live", "window.open('" + site_.url("/second") + "') === null"), true);
        ASSERT_TRUE(app_.navigate("web-preview-live", site_.url("/second")));
        ASSERT_TRUE(page.loaded("web-preview-live", site_.url("/second")));
        ASSERT_TRUE(app_.go_back("web-preview-live"));
        ASSERT_TRUE(page.loaded("web-preview-live", site_.url("/cookie")));

        ASSERT_TRUE(app_.navigate("web-preview-live", site_.url("/file.bin")));
        EXPECT_TRUE(page.until([&] {
            std::lock_guard lock(downloads_mutex);
            return !downloads.empty();
        }));
        EXPECT_EQ(downloads, std::vector<std::string>{site_.url("/file.bin")});
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(std::getenv("HOME")) / "Downloads" / "file.bin"));

        app_.destroy("web-preview");
        EXPECT_TRUE(page.until([&] { return !app_.has_window("web-preview"); }));
        EXPECT_TRUE(app_.has_window("web-preview-live"));
        ASSERT_TRUE(app_.close("web-preview-live"));
        EXPECT_TRUE(page.until([&] { return !app_.has_window("web-preview-live"); }));
    });
}

// A channel lives as long as the page that made it: the main page goes to an address its
// filter admits, the channel closes, and the new page has no bridge.
TEST_F(DemoWindows, AChannelEndsWithThePageThatMadeIt) {
    session([&](Driver& page) {
        EXPECT_EQ(
            page.run("main",
                     "await window.__ORVANE__.invoke('hold', {sink: new window.__ORVANE__.Channel()}); return 1;"),
            1);
        ChannelPtr held;
        {
            std::lock_guard lock(recorder_.mutex);
            held = recorder_.held;
        }
        ASSERT_TRUE(held);
        EXPECT_TRUE(held->send("still there"));
        int calls_before = recorder_.calls;
        EXPECT_EQ(page.eval("main", "location.href = '" + foreign_ + "'; 1"), 1);
        ASSERT_TRUE(page.loaded("main", foreign_));
        EXPECT_TRUE(page.until([&] { return !held->send("gone?") && held->closed(); }));
        EXPECT_EQ(page.eval("main", "typeof window.__ORVANE__"), "undefined");
        auto forged = page.run("main", R"(
            return await window.webkit.messageHandlers.orvane.postMessage(JSON.stringify(
                {token: 'guess', kind: 'invoke', name: 'echo', args: {text: 'x'}}));)");
        EXPECT_EQ(forged, R"({"error":"This page may not call commands","ok":false})");
        EXPECT_EQ(recorder_.calls, calls_before);
    });
}

namespace {

AppOptions small_app(std::shared_ptr<Dialogs> dialogs) {
    AppOptions options;
    options.app_id = "example.orvane.host-closing-test";
    options.assets = demo::demo_assets();
    options.content_security_policy = std::string(demo::kDemoPolicy);
    options.dialogs = std::move(dialogs);
    options.opener = std::make_shared<fake::RecordingOpener>();
    options.disable_sandbox = true;
    options.handler = [](Invocation&) { return false; };
    options.setup = [](Application& app) { return app.create_window(demo::demo_window()); };
    return options;
}

}  // namespace

// Requests still queued for the window thread when its loop ends are answered, not dropped:
// whoever waits for a cookie read or a script hears that the loop is gone.
TEST(DesktopHostWindows, RequestsQueuedWhenTheLoopEndsAreAnswered) {
    Application app(small_app(std::make_shared<fake::FakeDialogs>()));
    auto cookies = std::make_shared<std::promise<Result<std::vector<Cookie>>>>();
    auto script = std::make_shared<std::promise<Result<std::string>>>();
    auto reply = std::make_shared<std::promise<ScriptReply>>();
    auto ask = [&] {
        app.cookies("main", "http://127.0.0.1/",
                    [cookies](Result<std::vector<Cookie>> answer) { cookies->set_value(std::move(answer)); });
        app.call_async_function("main", "return 1;",
                                [script](Result<std::string> answer) { script->set_value(std::move(answer)); });
        app.evaluate_script("main", "1", "", [reply](ScriptReply answer) { reply->set_value(std::move(answer)); });
    };
    // On the loop thread: the requests come from another thread, so they queue behind this
    // task, and the loop is told to end before it comes to them.
    app.thread()->post([&] {
        std::thread(ask).join();
        gtk_main_quit();
    });
    auto cookies_heard = cookies->get_future();
    auto script_heard = script->get_future();
    auto reply_heard = reply->get_future();
    auto ran = app.run();
    ASSERT_TRUE(ran) << ran.error().text;
    auto heard = [](auto& future) { return future.wait_for(10s) == std::future_status::ready; };
    ASSERT_TRUE(heard(cookies_heard));
    ASSERT_TRUE(heard(script_heard));
    ASSERT_TRUE(heard(reply_heard));
    EXPECT_EQ(cookies_heard.get().error().text, kLoopGone);
    EXPECT_EQ(script_heard.get().error().text, kLoopGone);
    auto refused = reply_heard.get();
    EXPECT_EQ(refused.kind, ScriptReply::Kind::refused);
    EXPECT_EQ(refused.text, kLoopGone);
}

// The end of the session while a nested loop holds the window thread (as a modal dialog's
// does) takes the program's exit path at once instead of waiting for someone to answer.
TEST(DesktopHostWindows, TheEndOfTheSessionLeavesThroughTheExitPathFromANestedLoop) {
    std::atomic<int> exits{0};
    GMainLoop* nested = g_main_loop_new(nullptr, FALSE);
    AppOptions options = small_app(std::make_shared<fake::FakeDialogs>());
    options.end_now = [&] {
        ++exits;
        g_main_loop_quit(nested);  // the program's exit path does not return; the test's does
    };
    Application app(std::move(options));
    std::thread driver([&] {
        QuitAtEnd quit_at_end{app};
        Driver page(app);
        ASSERT_TRUE(page.loaded("main", page_address("index.html")));
        std::promise<void> inside;
        app.thread()->post([&] {
            // A safety net for a build that never leaves the nested loop: the test then fails
            // instead of waiting for ever.
            const guint safety = g_timeout_add_seconds(
                60,
                [](gpointer loop) {
                    g_main_loop_quit(static_cast<GMainLoop*>(loop));
                    return G_SOURCE_REMOVE;
                },
                nested);
            g_idle_add(
                [](gpointer done) {
                    static_cast<std::promise<void>*>(done)->set_value();
                    return G_SOURCE_REMOVE;
                },
                &inside);
            g_main_loop_run(nested);
            if (exits > 0)
                g_source_remove(safety);
        });
        inside.get_future().wait();
        ::kill(::getpid(), SIGTERM);
    });
    auto ran = app.run();
    driver.join();
    g_main_loop_unref(nested);
    EXPECT_TRUE(ran) << ran.error().text;
    EXPECT_EQ(exits, 1);
}
