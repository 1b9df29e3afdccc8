// Driving real windows from a test thread while the GTK loop runs on the main thread: script
// answers awaited with a ceiling, polling until a page gets somewhere on its own. For the
// tests that run under run_under_xvfb.
#pragma once
#include "desktop/host/application.hpp"

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

namespace orvane::desktop::host::xvfb {

using namespace std::chrono_literals;

// Waits for an answer that arrives through a callback on the loop thread.
template <class T, class Start>
Result<T> wait_answer(Start start) {
    auto promise = std::make_shared<std::promise<Result<T>>>();
    auto future = promise->get_future();
    start([promise](Result<T> answer) { promise->set_value(std::move(answer)); });
    if (future.wait_for(90s) != std::future_status::ready)
        return fail("no answer in 90 s");
    return future.get();
}

// Polls until `predicate` holds; the page or the back end gets there on its own.
template <class Predicate>
bool until(Predicate predicate, std::chrono::milliseconds limit = 60s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (predicate())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// Quits the application when the test thread's body ends, an assertion's return included.
struct QuitAtEnd {
    Application& app;
    ~QuitAtEnd() { app.quit(); }
};

inline Json json_of(const Result<std::string>& text) {
    if (!text) {
        ADD_FAILURE() << "script failed: " << text.error().text;
        return "<failed>";
    }
    return Json::parse(*text);
}

class Driver {
public:
    explicit Driver(Application& app) : app_(app) {}

    // The JSON answer of a script; an error becomes a failure of the test and a marker value.
    Json run(std::string_view label, std::string body) {
        return json_of(wait_answer<std::string>([&](auto done) { app_.call_async_function(label, body, done); }));
    }
    Json eval(std::string_view label, std::string script, std::string world = {}) {
        return json_of(eval_raw(label, std::move(script), std::move(world)));
    }
    Result<std::string> eval_raw(std::string_view label, std::string script, std::string world = {}) {
        return wait_answer<std::string>([&](auto done) {
            app_.evaluate_script(label, script, world, [done](ScriptReply reply) { done(reply.result()); });
        });
    }
    // The whole reply of an evaluation, its kind included.
    ScriptReply eval_reply(std::string_view label, std::string script, std::string world = {}) {
        auto reply = wait_answer<ScriptReply>([&](auto done) {
            app_.evaluate_script(label, script, world, [done](ScriptReply reply) { done(std::move(reply)); });
        });
        return reply ? *reply : ScriptReply{ScriptReply::Kind::refused, reply.error().text};
    }
    template <class Predicate>
    bool until(Predicate predicate, std::chrono::milliseconds limit = 60s) {
        return xvfb::until(std::move(predicate), limit);
    }
    // The page at `uri` has finished loading (the view's address changes as a load starts,
    // so the page itself is asked). A load may first start the engine's processes: a
    // program's first load took past a minute on a busy machine under a sanitizer. The
    // ceiling only names a load that never ends, before the test's own time limit stops the
    // program.
    bool loaded(std::string_view label, std::string_view uri) {
        std::string probe = "document.readyState === 'complete' && location.href === " + Json(std::string(uri)).dump();
        return until(
            [&] {
                auto ready = eval_raw(label, probe);
                return ready && *ready == "true";
            },
            kLoadCeiling);
    }
    static constexpr std::chrono::milliseconds kLoadCeiling = 5min;

private:
    Application& app_;
};

}  // namespace orvane::desktop::host::xvfb
