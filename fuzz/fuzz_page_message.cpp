// links: orvane_core
// sources: desktop/host/bridge_protocol.cpp
// Every message a page posts reaches the bridge's reader. It takes any bytes without a crash;
// it accepts only a message carrying this view's token, never one for another token or for
// none; what it accepts has the shape its kind promises, and the same message written back
// with the token reads to an equal message.
#include "desktop/host/bridge_protocol.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace orvane::desktop::host;

namespace {

constexpr std::string_view kToken = "6f1c2a9e";

Json written(const PageMessage& message) {
    switch (message.kind) {
    case PageMessage::Kind::invoke:
        return {{"token", kToken}, {"kind", "invoke"}, {"name", message.name}, {"args", message.args}};
    case PageMessage::Kind::dialog:
        return {{"token", kToken}, {"kind", "dialog"}, {"mode", message.name}, {"options", message.args}};
    case PageMessage::Kind::close_channel: return {{"token", kToken}, {"kind", "close"}, {"channel", message.channel}};
    }
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto message = parse_page_message(text, kToken);
    if (parse_page_message(text, "6f1c2a9f") && message)
        std::abort();
    if (parse_page_message(text, ""))
        std::abort();
    if (!message)
        return 0;

    switch (message->kind) {
    case PageMessage::Kind::invoke:
        if (message->name.empty() || !message->args.is_object())
            std::abort();
        break;
    case PageMessage::Kind::dialog:
        if ((message->name != "open" && message->name != "save") || !message->args.is_object())
            std::abort();
        break;
    case PageMessage::Kind::close_channel: break;
    }
    auto again = parse_page_message(to_json_text(written(*message)), kToken);
    if (!again || again->kind != message->kind || again->name != message->name || again->args != message->args ||
        again->channel != message->channel)
        std::abort();
    return 0;
}
