#include "invocation.hpp"
#include <utility>

namespace orvane::desktop::host {

Responder::Responder(Sink sink) : sink_(std::move(sink)) {}

Responder::Responder(Responder&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}

Responder& Responder::operator=(Responder&& other) noexcept {
    if (this != &other) {
        if (sink_)
            settle(reply_error(kUnanswered));
        sink_ = std::exchange(other.sink_, nullptr);
    }
    return *this;
}

Responder::~Responder() {
    if (sink_)
        settle(reply_error(kUnanswered));
}

void Responder::resolve(const Json& value) { settle(reply_value(value)); }
void Responder::resolve_json_text(std::string_view json_text) {
    std::string envelope;
    envelope.reserve(json_text.size() + 24);
    envelope += R"({"ok":true,"value":)";
    envelope += json_text;
    envelope += '}';
    settle(std::move(envelope));
}

void Responder::reject(std::string_view text) { settle(reply_error(text)); }

void Responder::answer(const Result<Json>& result) {
    if (result)
        resolve(*result);
    else
        reject(result.error().text);
}

void Responder::settle(std::string envelope) {
    if (!sink_)
        return;
    Sink sink = std::exchange(sink_, nullptr);
    sink(std::move(envelope));
}

Result<void> Channel::send(const Json& message) { return send_json_text(to_json_text(message)); }

Result<ChannelPtr> Invocation::channel(std::string_view key) const {
    auto id = channel_id(args, key);
    if (!id)
        return fail("command " + name + " " + id.error().text);
    if (!open_channel)
        return fail("command " + name + ": channels are not available here");
    return open_channel(*id);
}

}  // namespace orvane::desktop::host
