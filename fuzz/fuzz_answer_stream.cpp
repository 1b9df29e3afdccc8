// links: orvane_api
// The answer stream reader takes any body: it may not crash, hang or grow without bound,
// and a body fed in pieces gives exactly what it gives fed whole. The first byte of the
// input picks where the pieces are cut.
#include "api/event_stream.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string outcome(orvane::api::AnswerStreamReader& reader, std::string_view body, std::size_t step) {
    orvane::Result<orvane::api::Answer> answer = orvane::fail("");
    bool ended = false;
    for (std::size_t at = 0; at < body.size() && !ended; at += step) {
        auto fed = reader.feed(body.substr(at, step));
        if (!fed) {
            answer = std::unexpected(fed.error());
            ended = true;
        } else if (*fed) {
            answer = **fed;
            ended = true;
        }
    }
    if (!ended)
        answer = reader.finish();
    std::string text;
    if (answer)
        orvane::api::write_answer(text, *answer);
    else
        text = "error: " + answer.error().text;
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::size_t step = 1 + data[0] % 17;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string deltas_whole, deltas_split;
    orvane::api::AnswerStreamReader whole([&](std::string_view text) -> orvane::Result<void> {
        deltas_whole.append(text).push_back('|');
        return {};
    });
    orvane::api::AnswerStreamReader split([&](std::string_view text) -> orvane::Result<void> {
        deltas_split.append(text).push_back('|');
        return {};
    });
    if (outcome(whole, body, body.size() + 1) != outcome(split, body, step))
        std::abort();
    if (deltas_whole != deltas_split)
        std::abort();
    return 0;
}
