// One chat request for a caller, routed either directly to the cloud API or through the
// current user's daemon. Direct when ORVANE_API_KEY is defined (whatever its value, also
// empty) or when no daemon listens; otherwise as an `ask` over the daemon's socket, whose
// server makes the API request and relays the answer. Either way the caller's delta hook
// gets each text delta in order on the calling thread, and the result is the whole answer.
// Nothing falls back: a daemon exchange that fails is not retried directly.
#pragma once
#include "api/api_client.hpp"
#include "api/event_stream.hpp"
#include "api/records.hpp"
#include "core/result.hpp"
#include "daemon/client.hpp"

#include <optional>
#include <span>
#include <string>

namespace orvane::daemon {

inline constexpr std::string_view kUnexpectedFrame = "Некорректное событие локального процесса";

// Blocks until the answer is complete or the request failed. An error of `on_delta` ends the
// request with exactly that error. `agent` is used only on the direct path.
Result<api::Answer> request_answer(const api::ApiAgent& agent, std::span<const api::Message> messages, api::Role role,
                                   const std::optional<std::string>& profile, const api::DeltaHook& on_delta,
                                   const ClientLimits& limits = {});

}  // namespace orvane::daemon
