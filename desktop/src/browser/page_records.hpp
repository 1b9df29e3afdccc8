// The records of the preview pages: the navigation actions the page asks for, and the form
// fields and links read from the preview pages' scripts and from command arguments. Unknown
// keys are skipped.
#pragma once
#include "core/json.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::desktop::browser {

enum class NavigationAction { back, forward, reload };

struct FormChoice {
    std::string value;
    std::string label;
};
struct FormField {
    std::uint64_t index = 0;
    std::uint64_t form = 0;
    std::string name;
    std::string label;
    std::string kind;
    std::vector<FormChoice> choices;  // absent: none
};
struct PageLink {
    std::string label;
    std::string address;
};

constexpr auto json_shape(core::json::Of<NavigationAction>) {
    return core::json::names<NavigationAction>("back", "forward", "reload");
}

constexpr auto json_shape(core::json::Of<FormChoice>) {
    using core::json::field;
    return core::json::record<FormChoice>("struct FormChoice", field("value", &FormChoice::value),
                                          field("label", &FormChoice::label));
}

constexpr auto json_shape(core::json::Of<FormField>) {
    using core::json::field;
    return core::json::record<FormField>("struct FormField", field("index", &FormField::index),
                                         field("form", &FormField::form), field("name", &FormField::name),
                                         field("label", &FormField::label), field("kind", &FormField::kind),
                                         field("choices", &FormField::choices, core::json::defaulted));
}

constexpr auto json_shape(core::json::Of<PageLink>) {
    using core::json::field;
    return core::json::record<PageLink>("struct PageLink", field("label", &PageLink::label),
                                        field("address", &PageLink::address));
}

}  // namespace orvane::desktop::browser
