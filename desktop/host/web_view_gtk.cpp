// Signal handlers of the views, the page scheme, script evaluation and cookies.
#include "app_impl_gtk.hpp"
#include "bridge_protocol.hpp"
#include "page_dialogs.hpp"
#include "page_message_size.hpp"

#include <cstring>
#include <utility>

namespace orvane::desktop::host {
namespace {

constexpr const char* kHandlerName = "orvane";
constexpr std::string_view kNoBridge = "This page may not call commands";

std::string scheme_of(std::string_view uri) {
    auto colon = uri.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(uri.substr(0, colon));
}

}  // namespace

// Addresses a bridged view hands to the system instead of loading them, when it may.
bool WebWindow::hands_out(std::string_view uri) const {
    if (preview || !hand_out_links)
        return false;
    std::string scheme = scheme_of(uri);
    return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

namespace {

WebKitNavigationAction* action_of(WebKitPolicyDecision* decision) {
    return webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
}

std::string uri_of(WebKitPolicyDecision* decision) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action_of(decision)));
    return uri ? uri : "";
}

// WebKit asks about frames as well as the page and does not say which is which. A frame
// starts as about:blank or about:srcdoc with a navigation of type "other"; links, forms and
// redirects have types of their own, so they never reach a blank or local page this way. (A
// page script setting location to about:blank is also of type "other" and gets its blank page.)
bool preview_admits(const WebWindow& window, WebKitPolicyDecision* decision, const std::string& uri) {
    if (!window.filter || window.filter(uri))
        return true;
    return (uri == "about:blank" || uri == "about:srcdoc") &&
           webkit_navigation_action_get_navigation_type(action_of(decision)) == WEBKIT_NAVIGATION_TYPE_OTHER;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        std::string uri = uri_of(decision);
        webkit_policy_decision_ignore(decision);
        if (window->hands_out(uri))
            window->app->hand_to_system(uri);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    std::string uri = uri_of(decision);
    bool allowed = window->preview ? preview_admits(*window, decision, uri)
                                   : is_page_address(uri) || (window->filter && window->filter(uri));
    if (allowed) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    if (window->hands_out(uri))
        window->app->hand_to_system(uri);
    return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    if (event == WEBKIT_LOAD_FINISHED && window->page_embedded && window->on_page_loaded)
        window->on_page_loaded();
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    const char* uri = webkit_web_view_get_uri(view);
    window->generation++;
    window->page_embedded = uri && is_page_address(uri);
    window->close_channels();
}

void on_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    window->generation++;
    window->page_embedded = false;
    window->close_channels();
}

// No page opens a window of its own; the main view hands the address out instead.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && window->hands_out(uri))
        window->app->hand_to_system(uri);
    return nullptr;
}

// The page's alert and confirm become native message boxes of the dialog service.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    auto type = webkit_script_dialog_get_dialog_type(dialog);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM)
        return FALSE;
    MessageBoxRequest request{window->title, webkit_script_dialog_get_message(dialog), {"OK"}};
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
        request.buttons.push_back("Cancel");
        request.kind = MessageKind::question;
    }
    webkit_script_dialog_ref(dialog);
    auto thread = window->app->thread;
    window->app->options.dialogs->message_box(
        std::move(request), [dialog, type, thread](std::optional<std::size_t> answer) {
            thread->post([dialog, type, answer] {
                if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM)
                    webkit_script_dialog_confirm_set_confirmed(dialog, answer == 0u);
                webkit_script_dialog_close(dialog);
                webkit_script_dialog_unref(dialog);
            });
        });
    return TRUE;
}

// No view prints (the page's print() returns at once): the toolkit's print dialog would hold
// the page's web process, and the program, until someone answered it.
gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }

// Ends the view's web process and hands the load to a fresh one, which is not watched: a
// fresh process can take longer than WebKit's 3 s to start on a loaded machine, and ending it
// as well would only start another (one load saw three processes ended that way).
void load_in_fresh_process(WebWindow& window, const std::string& uri) {
    webkit_web_view_terminate_web_process(window.view);
    window.awaited_load.reset();
    webkit_web_view_load_uri(window.view, uri.c_str());
}

// A load asked for while the web process still seemed well goes to a fresh process once WebKit
// finds the old one unresponsive (3 s without an answer to the load) and nothing of the load
// has been committed: a script that never returns holds the page for good otherwise.
void on_responsiveness_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    if (webkit_web_view_get_is_web_process_responsive(view) || !window->awaited_load)
        return;
    std::string uri = std::exchange(window->awaited_load, std::nullopt).value();
    load_in_fresh_process(*window, uri);
}

void on_load_settled(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED)
        static_cast<WebWindow*>(data)->awaited_load.reset();
}

// Holds a pending reply until the command answers; the reply goes back on the loop thread.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
    ~PendingReply() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
        if (large)
            release_freed_memory();  // the call's text and arguments are gone by now
    }
    bool large = false;
    void send(const std::string& envelope) {
        JSCValue* value = jsc_value_new_string(context, envelope.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
    }
};

gboolean on_page_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    Application::Impl* app = window->app;
    auto thread = app->thread;
    // WebKit's reply and script context belong to the loop thread, yet the last owner of a
    // pending reply is often the command's own thread (its responder outlives the answer).
    auto pending = owned_by_loop(thread, std::make_unique<PendingReply>(reply, jsc_value_get_context(value)));
    if (!window->page_embedded || !jsc_value_is_string(value)) {
        pending->send(reply_error(kNoBridge));
        return TRUE;
    }
    char* text = jsc_value_to_string(value);
    pending->large = text && std::strlen(text) >= kLargePageMessageBytes;
    auto message = parse_page_message(text ? text : "", window->token);
    g_free(text);
    if (!message) {
        pending->send(reply_error(message.error().text));
        return TRUE;
    }
    if (message->kind == PageMessage::Kind::close_channel) {
        auto it = window->channels.find(message->channel);
        if (it != window->channels.end()) {
            if (auto channel = it->second.lock())
                channel->close();
            window->channels.erase(it);
        }
        pending->send(reply_value(nullptr));
        return TRUE;
    }

    if (message->kind == PageMessage::Kind::dialog) {
        auto dialog = page_dialog_request(message->name == "save", message->args);
        if (!dialog) {
            pending->send(reply_error(dialog.error().text));
            return TRUE;
        }
        // Dialogs answer on the loop thread or, for fakes, at once; either way the reply
        // goes out on the loop thread.
        show_page_dialog(*app->options.dialogs, std::move(*dialog), [thread, pending](std::string envelope) {
            thread->post([pending, envelope = std::move(envelope)] { pending->send(envelope); });
        });
        return TRUE;
    }
    Invocation call;
    call.name = std::move(message->name);
    call.args = std::move(message->args);
    call.window = window->label;
    call.responder = Responder([thread, pending](std::string envelope) {
        thread->post([pending, envelope = std::move(envelope)] { pending->send(envelope); });
    });
    std::weak_ptr<WebWindow> weak = app->windows.at(window->label);
    std::uint64_t generation = window->generation;
    call.open_channel = [thread, weak, generation](std::uint64_t id) -> Result<ChannelPtr> {
        auto channel = std::make_shared<BridgeChannel>(thread, weak, id, generation);
        thread->post([weak, generation, channel] {
            auto owner = weak.lock();
            if (owner && owner->generation == generation)
                owner->channels[channel->id()] = channel;
            else
                channel->close();
        });
        return channel;
    };
    bool handled = app->options.handler && app->options.handler(call);
    if (!handled)
        call.responder.reject("Command " + call.name + " not found");
    return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    std::string address = uri ? uri : "";
    webkit_download_cancel(download);
    if (window->on_download)
        window->on_download(address);
}

struct SchemeData {
    std::span<const Asset> assets;
    std::string csp;
    // Brotli-stored assets, decoded at their first request and kept for the context's life.
    std::map<const Asset*, std::string> decoded;
};

void serve_page(WebKitURISchemeRequest* request, gpointer data) {
    auto* scheme = static_cast<SchemeData*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    const Asset* asset = uri && path && is_page_address(uri) ? find_asset(scheme->assets, path) : nullptr;
    if (!asset) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No embedded page at %s", uri ? uri : "");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    std::span<const unsigned char> bytes = asset->bytes;
    if (asset->brotli) {
        auto cached = scheme->decoded.find(asset);
        if (cached == scheme->decoded.end()) {
            auto decoded = decode_asset(*asset);
            if (!decoded) {
                GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_INVALID_DATA, decoded.error().text.c_str());
                webkit_uri_scheme_request_finish_error(request, error);
                g_error_free(error);
                return;
            }
            cached = scheme->decoded.emplace(asset, std::move(*decoded)).first;
        }
        bytes = {reinterpret_cast<const unsigned char*>(cached->second.data()), cached->second.size()};
    }
    GInputStream* stream = g_memory_input_stream_new_from_data(bytes.data(), gssize(bytes.size()), nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(bytes.size()));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, std::string(content_type_for(asset->path)).c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (!scheme->csp.empty())
        soup_message_headers_append(headers, "Content-Security-Policy", scheme->csp.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

Result<std::string> json_of(JSCValue* value, GError* error) {
    if (error) {
        std::string text = error->message ? error->message : "The script failed";
        g_error_free(error);
        return fail(text);
    }
    char* json = value ? jsc_value_to_json(value, 0) : nullptr;
    std::string text = json ? json : "null";
    g_free(json);
    if (value)
        g_object_unref(value);
    return text;
}

}  // namespace

void install_bridge(WebWindow& window, WebKitUserContentManager* manager) {
    std::string source = bridge_script(window.token);
    std::string pattern = page_address("*");
    const char* allow[] = {pattern.c_str(), nullptr};
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::orvane", G_CALLBACK(on_page_message), &window);
}

void connect_view_signals(WebWindow& window) {
    g_signal_connect(window.view, "decide-policy", G_CALLBACK(on_decide_policy), &window);
    g_signal_connect(window.view, "load-changed", G_CALLBACK(on_load_changed), &window);
    g_signal_connect(window.view, "web-process-terminated", G_CALLBACK(on_process_gone), &window);
    g_signal_connect(window.view, "create", G_CALLBACK(on_create), &window);
    g_signal_connect(window.view, "print", G_CALLBACK(on_print), nullptr);
    g_signal_connect(window.view, "notify::is-web-process-responsive", G_CALLBACK(on_responsiveness_changed), &window);
    g_signal_connect(window.view, "load-changed", G_CALLBACK(on_load_settled), &window);
    if (window.bridge)
        g_signal_connect(window.view, "script-dialog", G_CALLBACK(on_script_dialog), &window);
    if (window.own_context)
        g_signal_connect(window.own_context, "download-started", G_CALLBACK(on_download_started), &window);
}

void register_page_scheme(Application::Impl& app, WebKitWebContext* context) {
    std::string scheme(kPageScheme);
    auto* data = new SchemeData{app.options.assets, app.options.content_security_policy, {}};
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_page, data,
                                           [](gpointer p) { delete static_cast<SchemeData*>(p); });
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          scheme.c_str());
}

void evaluate_in(WebKitWebView* view, const std::string& script, ScriptAnswer done) {
    auto* answer = new ScriptAnswer(std::move(done));
    webkit_web_view_evaluate_javascript(
        view, script.data(), gssize(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<ScriptAnswer> answer(static_cast<ScriptAnswer*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            (*answer)(json_of(value, error));
        },
        answer);
}

void evaluate_in_world(WebWindow& window, const std::string& script, const std::string& world, WorldScriptAnswer done) {
    struct Pending {
        std::weak_ptr<WebWindow> window;
        WorldScriptAnswer done;
    };
    auto* pending = new Pending{window.app->windows.at(window.label), std::move(done)};
    webkit_web_view_evaluate_javascript(
        window.view, script.data(), gssize(script.size()), world.empty() ? nullptr : world.c_str(), nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            auto owner = pending->window.lock();
            const bool view_lives = owner && owner->view;
            ScriptReply reply;
            if (error)
                reply.kind = view_lives ? ScriptReply::Kind::failed : ScriptReply::Kind::gone;
            auto text = json_of(value, error);
            reply.text = text ? std::move(*text) : std::move(text.error().text);
            pending->done(std::move(reply));
        },
        pending);
}

void call_async_in(WebKitWebView* view, const std::string& body, ScriptAnswer done) {
    auto* answer = new ScriptAnswer(std::move(done));
    webkit_web_view_call_async_javascript_function(
        view, body.data(), gssize(body.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<ScriptAnswer> answer(static_cast<ScriptAnswer*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            (*answer)(json_of(value, error));
        },
        answer);
}

// WebKit hands a new load to the page's own web process, so a page whose script never returns
// would keep the view for good: a process that has stopped answering is ended first (the view
// hears it as a process gone), and the load starts a new one. A load into a process that still
// answers is watched until it commits, so that process is ended at most once for it.
void load_address(WebWindow& window, const std::string& uri) {
    if (!webkit_web_view_get_is_web_process_responsive(window.view)) {
        load_in_fresh_process(window, uri);
        return;
    }
    window.awaited_load = uri;
    webkit_web_view_load_uri(window.view, uri.c_str());
}

// WebKit's memory monitor measures each web process every `kPollSeconds` and, past the limit,
// first drops its caches and then ends the process; the view hears a process gone and shows
// nothing until it is navigated again.
WebKitWebContext* new_preview_context(std::uint32_t memory_limit_mb) {
    constexpr double kPollSeconds = 1;
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(memory, memory_limit_mb);
    webkit_memory_pressure_settings_set_kill_threshold(memory, 1);
    webkit_memory_pressure_settings_set_poll_interval(memory, kPollSeconds);
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                    "memory-pressure-settings", memory, nullptr));
    webkit_memory_pressure_settings_free(memory);
    g_object_unref(data);
    return context;
}

void read_cookies(WebKitWebContext* context, const std::string& uri, CookieAnswer done) {
    auto* answer = new CookieAnswer(std::move(done));
    webkit_cookie_manager_get_cookies(
        webkit_web_context_get_cookie_manager(context), uri.c_str(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<CookieAnswer> answer(static_cast<CookieAnswer*>(data));
            GError* error = nullptr;
            GList* list = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
            if (error) {
                std::string text = error->message ? error->message : "Cookies cannot be read";
                g_error_free(error);
                (*answer)(fail(text));
                return;
            }
            std::vector<Cookie> cookies;
            for (GList* item = list; item; item = item->next) {
                auto* cookie = static_cast<SoupCookie*>(item->data);
                const char* domain = soup_cookie_get_domain(cookie);
                const char* path = soup_cookie_get_path(cookie);
                cookies.push_back({soup_cookie_get_name(cookie), soup_cookie_get_value(cookie), domain ? domain : "",
                                   path ? path : "", bool(soup_cookie_get_secure(cookie)),
                                   bool(soup_cookie_get_http_only(cookie))});
            }
            g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
            (*answer)(std::move(cookies));
        },
        answer);
}

}  // namespace orvane::desktop::host
