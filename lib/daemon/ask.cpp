#include "daemon/ask.hpp"

#include "api/api_key.hpp"
#include "api/chat.hpp"

#include <variant>

namespace orvane::daemon {
namespace {

// Sends the ask and reads frames until the final one. The connection closes when `stream`
// goes, after the final frame, without reading anything further.
Result<api::Answer> ask_daemon(platform::LocalStream& stream, std::span<const api::Message> messages, api::Role role,
                               const std::optional<std::string>& profile, const api::DeltaHook& on_delta,
                               const ClientLimits& limits) {
    auto request = write_ask_request(messages, role, profile);
    if (!request)
        return std::unexpected(request.error());
    if (auto r = stream.write_all(*request); !r)
        return std::unexpected(r.error());
    if (auto r = stream.set_read_limit(limits.ask_frame); !r)
        return std::unexpected(r.error());
    for (;;) {
        auto frame = receive_frame(stream);
        if (!frame)
            return std::unexpected(frame.error());
        if (auto* delta = std::get_if<Delta>(&*frame)) {
            if (on_delta)
                if (auto r = on_delta(delta->text); !r)
                    return std::unexpected(r.error());
            continue;
        }
        if (auto* answer = std::get_if<AnswerFrame>(&*frame))
            return std::move(answer->answer);
        if (auto* error = std::get_if<ErrorFrame>(&*frame))
            return fail(std::move(error->text));
        return fail(std::string(kUnexpectedFrame));
    }
}

}  // namespace

Result<api::Answer> request_answer(const api::ApiAgent& agent, std::span<const api::Message> messages, api::Role role,
                                   const std::optional<std::string>& profile, const api::DeltaHook& on_delta,
                                   const ClientLimits& limits) {
    if (!api::api_key_variable()) {
        auto connection = connect_daemon();
        if (!connection)
            return std::unexpected(connection.error());
        if (*connection)
            return ask_daemon(**connection, messages, role, profile, on_delta, limits);
    }
    // The direct path is the daemon worker's own request: load the key, stream, wipe the key.
    return api::chat_stream_task(agent, messages, role, profile, on_delta);
}

}  // namespace orvane::daemon
