/*
 * Turns requests and frames into length-prefixed JSON messages and parses them back. Writers
 * reserve the prefix, append the JSON and finish in `seal`, which enforces the size limit; readers
 * check the prefix and the payload in separate calls.
 */
#include "daemon/frames.hpp"

namespace orvane::daemon {
namespace {

// `out` holds 4 placeholder bytes and the payload: patch in the payload's length.
Result<std::string> seal(std::string out) {
    // The placeholder must already be there: with fewer than 4 bytes this unsigned subtraction
    // would wrap.
    std::size_t n = out.size() - kLengthBytes;
    if (n > kMaxPayload)
        return fail(std::string(kMessageTooLong));
    // Most significant byte first: a payload of 258 bytes gives 0, 0, 1, 2.
    for (std::size_t i = 0; i < kLengthBytes; ++i)
        out[i] = static_cast<char>((n >> (8 * (kLengthBytes - 1 - i))) & 0xFF);
    return out;
}

template <class T>
Result<std::string> message(const T& value) {
    std::string out(kLengthBytes, '\0');
    core::json::write(out, value);
    return seal(std::move(out));
}

}  // namespace

Result<std::string> write_frame(const Frame& frame) { return message(frame); }

Result<std::string> write_ping_request() { return message(Request{Ping{}}); }

Result<std::string> write_ask_request(std::span<const api::Message> messages, api::Role role,
                                      const std::optional<std::string>& profile) {
    // Written field by field so the conversation is not copied into a temporary Ask.
    std::string out(kLengthBytes, '\0');
    // Keys and their order are spelled by hand and must stay in step with the `Ask` shape that
    // `read_request` parses.
    out += R"({"type":"ask","messages":)";
    core::json::write_array(out, messages);
    out += R"(,"role":)";
    core::json::write(out, role);
    out += R"(,"profile":)";
    core::json::write(out, profile);
    out += '}';
    return seal(std::move(out));
}

Result<std::uint32_t> check_frame_length(std::span<const char, kLengthBytes> prefix) {
    std::uint32_t n = 0;
    // Without the cast, a byte of 0x80 or above could be sign-extended where `char` is signed and
    // overwrite the higher bits.
    for (char byte : prefix)
        n = (n << 8) | static_cast<unsigned char>(byte);
    if (n == 0 || n > kMaxPayload)
        return fail(std::string(kBadLength));
    return n;
}

Result<Frame> read_frame(std::string_view payload) { return core::json::read<Frame>(payload); }

Result<Request> read_request(std::string_view payload) { return core::json::read<Request>(payload); }

}  // namespace orvane::daemon
