// The messages of the daemon's socket. Each is a 4-byte big-endian payload length (1 byte
// to 2 MiB) followed by that many bytes of UTF-8 JSON. A client sends one `Request`; the
// daemon answers a ping with `ready` and an ask with `delta` frames and then exactly one
// `answer` or `error` frame.
//
// Writers build the whole message in one buffer, its length patched in after the payload,
// so it goes to the socket in one write. Readers only check and parse: the caller reads
// the 4 length bytes, checks them with `check_frame_length` before allocating anything, then
// reads the payload and parses it.
#pragma once
#include "api/records.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::daemon {

inline constexpr std::size_t kMaxPayload = 2'097'152;
inline constexpr std::size_t kLengthBytes = 4;
inline constexpr std::string_view kMessageTooLong = "Сообщение слишком длинное";
inline constexpr std::string_view kBadLength = "Недопустимая длина сообщения IPC";

// ---- Requests (client to daemon): {"type":"ping"} or {"type":"ask",...} ----

struct Ping {};
struct Ask {
    std::vector<api::Message> messages;
    api::Role role = api::Role::coder;
    std::optional<std::string> profile;  // written as null when none
};
using Request = std::variant<Ping, Ask>;

// ---- Frames (daemon to client): {"type":"delta","value":"…"} ----

struct Ready {};
struct Delta {
    std::string text;
};
struct AnswerFrame {
    api::Answer answer;
};
struct ErrorFrame {
    std::string text;
};
using Frame = std::variant<Ready, Delta, AnswerFrame, ErrorFrame>;

// Complete messages, length prefix included, or kMessageTooLong.
Result<std::string> write_frame(const Frame& frame);
Result<std::string> write_ping_request();
Result<std::string> write_ask_request(std::span<const api::Message> messages, api::Role role,
                                      const std::optional<std::string>& profile);

// The payload length announced by a prefix, or kBadLength for 0 or more than 2 MiB.
Result<std::uint32_t> check_frame_length(std::span<const char, kLengthBytes> prefix);

// One payload as a frame or a request; white space may stand around the value, nothing else.
Result<Frame> read_frame(std::string_view payload);
Result<Request> read_request(std::string_view payload);

// ---- Shapes ----

constexpr auto json_shape(core::json::Of<Ping>) { return core::json::record<Ping>("struct variant Request::Ping"); }

constexpr auto json_shape(core::json::Of<Ask>) {
    using core::json::field;
    return core::json::record<Ask>("struct variant Request::Ask", field("messages", &Ask::messages),
                                   field("role", &Ask::role), field("profile", &Ask::profile));
}

constexpr auto json_shape(core::json::Of<Request>) {
    return core::json::internally_tagged<Request>("internally tagged enum Request", "type", "ping", "ask");
}

constexpr auto json_shape(core::json::Of<Delta>) { return core::json::newtype(&Delta::text); }
constexpr auto json_shape(core::json::Of<AnswerFrame>) { return core::json::newtype(&AnswerFrame::answer); }
constexpr auto json_shape(core::json::Of<ErrorFrame>) { return core::json::newtype(&ErrorFrame::text); }

constexpr auto json_shape(core::json::Of<Frame>) {
    return core::json::adjacently_tagged<Frame>("adjacently tagged enum Frame", "type", "value", "ready", "delta",
                                                "answer", "error");
}

}  // namespace orvane::daemon
