// links: orvane_core
// Fuzzes the strict JSON reader: any input must be read or refused without a crash, and what
// is read must survive writing and reading again unchanged, as a generic value and as records.
#include "core/json.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace json = orvane::core::json;

namespace fuzz {

enum class Kind { one, two, three };
// Argument-dependent lookup reaches the json_shape overloads through the type inside json::Of, so
// they belong in the same namespace as the types they describe.
constexpr auto json_shape(json::Of<Kind>) { return json::names<Kind>("one", "two", "three"); }

struct Item {
    std::string name;
    std::optional<std::int64_t> size;
    std::uint32_t count = 0;
    std::vector<Kind> kinds;
    bool flag = false;
    // Holds any JSON value, so nesting in the input can go deeper here than the fixed fields
    // allow.
    nlohmann::json extra;
};
constexpr auto json_shape(json::Of<Item>) {
    using json::field;
    return json::record<Item>("struct Item", field("name", &Item::name), field("size", &Item::size),
                              field("count", &Item::count), field("kinds", &Item::kinds, json::defaulted),
                              field("flag", &Item::flag, json::defaulted),
                              field("extra", &Item::extra, json::defaulted));
}

struct Empty {};
struct Step {
    std::string path;
    std::uint64_t start = 0;
};
constexpr auto json_shape(json::Of<Empty>) { return json::record<Empty>("struct variant Op::Empty").refuse_unknown(); }
constexpr auto json_shape(json::Of<Step>) {
    return json::record<Step>("struct variant Op::Step", json::field("path", &Step::path),
                              json::field("start", &Step::start))
        .refuse_unknown();
}
using Op = std::variant<Empty, Step, Item>;
// Tag names follow the order of the variant's alternatives, so reorder both together. The tag sits
// beside the fields, as in {"op":"step","path":"a","start":1}.
constexpr auto json_shape(json::Of<Op>) {
    return json::internally_tagged<Op>("internally tagged enum Op", "op", "empty", "step", "item");
}

struct Text {
    std::string text;
};
constexpr auto json_shape(json::Of<Text>) { return json::newtype(&Text::text); }
using Frame = std::variant<Empty, Text, std::vector<Item>>;
// Here the content sits under its own key. Text is a newtype, so its content is a bare string:
// {"type":"text","value":"hi"}.
constexpr auto json_shape(json::Of<Frame>) {
    return json::adjacently_tagged<Frame>("adjacently tagged enum Frame", "type", "value", "ready", "text", "items");
}

// Refused input ends the check quietly. The records define no equality, so the two written texts
// are compared; the input's own spacing or key order doesn't matter.
template <class T>
void round_trip(std::string_view text) {
    auto value = json::read<T>(text, {.max_depth = 32});
    if (!value)
        return;
    std::string once = json::compact(*value);
    // The same depth limit applies again, so a writer that nested deeper than its input could
    // abort here.
    auto again = json::read<T>(once, {.max_depth = 32});
    if (!again || json::compact(*again) != once)
        std::abort();
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto value = json::parse(text)) {
        std::string compact = json::compact(*value);
        auto again = json::parse(compact);
        // nlohmann::json holds 1 and 1.0 equal, so comparing text as well catches a number that
        // changes type.
        if (!again || *again != *value || json::compact(*again) != compact)
            std::abort();
        auto indented = json::parse(json::indented(*value));
        if (!indented || *indented != *value)
            std::abort();
    }
    // Each shape reads the raw input itself, even when the generic parse refused it.
    fuzz::round_trip<fuzz::Item>(text);
    fuzz::round_trip<std::vector<fuzz::Op>>(text);
    fuzz::round_trip<fuzz::Frame>(text);
    return 0;
}
