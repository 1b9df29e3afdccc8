// links: orvane_agent
// The action reader takes any text without crashing, and an action it accepts survives
// writing and reading again unchanged. Reply acceptance agrees with the reader on trimmed
// text and never accepts what the reader refuses.
#include "agent/action.hpp"
#include "core/json.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto action = orvane::agent::read_action(text);

    orvane::api::Answer answer;
    answer.text = std::string(text);
    auto accepted = orvane::agent::accept_reply(answer);
    if (accepted && !orvane::agent::read_action(accepted->text))
        std::abort();
    if (!action)
        return 0;

    const std::string written = orvane::core::json::compact(*action);
    auto again = orvane::agent::read_action(written);
    if (!again || orvane::core::json::compact(*again) != written)
        std::abort();
    return 0;
}
