// links: orvane_mcp
// The MCP reply readers take any body: they may not crash or hold more than the reply
// limit, and an event stream fed in pieces gives exactly what it gives fed whole. The first
// byte of the input picks where the pieces are cut and which request id is awaited.
#include "mcp/reply.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using orvane::mcp::EventStreamReader;

std::string outcome(std::string_view body, std::uint64_t id, std::size_t step) {
    EventStreamReader reader(id);
    for (std::size_t at = 0; at < body.size(); at += step) {
        auto fed = reader.feed(body.substr(at, step));
        if (!fed)
            return "error: " + fed.error().text;
        if (*fed)
            return (*fed)->dump();
    }
    auto end = reader.finish();
    if (!end)
        return "error: " + end.error().text;
    return *end ? (*end)->dump() : "none";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t step = 1 + data[0] % 16;
    const std::uint64_t id = data[0] % 4;
    std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

    if (outcome(body, id, body.size() + 1) != outcome(body, id, step))
        std::abort();

    orvane::mcp::JsonBodyReader json(id);
    if (json.feed(body)) {
        auto message = json.finish(static_cast<std::uint16_t>(200 + 200 * (data[0] & 1)));
        if (message && !message->is_object())
            std::abort();
    }
    return 0;
}
