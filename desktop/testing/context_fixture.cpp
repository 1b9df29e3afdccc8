#include "desktop/testing/context_fixture.hpp"

#include <thread>

namespace orvane::desktop::commands::fake {

ContextFixture::Outcome ContextFixture::invoke(const CommandRows& rows, std::string name, host::Json args,
                                               std::string window, std::chrono::seconds patience) {
    auto table = sorted_table(rows);
    Outcome outcome{false, host::fake::make_call(std::move(name), std::move(args), std::move(window))};
    if (!table)
        return outcome;
    Dispatcher dispatcher(context, std::move(*table));
    // The dispatcher takes the call's responder; the log it answers into stays with us.
    host::Invocation call = std::move(outcome.call.call);
    outcome.handled = dispatcher.handle_invoke(call);
    if (!outcome.handled) {
        outcome.call.call = std::move(call);
        return outcome;
    }
    auto until = std::chrono::steady_clock::now() + patience;
    while (outcome.call.log->replies().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // A second answer would come right behind the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return outcome;
}

}  // namespace orvane::desktop::commands::fake
