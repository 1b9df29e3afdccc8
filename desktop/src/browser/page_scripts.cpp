#include "desktop/src/browser/page_scripts.hpp"

#include "core/json_writer.hpp"
#include "desktop/host/assets.hpp"

namespace orvane::desktop::browser {

std::span<const host::Asset> browser_scripts();  // generated

namespace {

std::string_view script(std::string_view path) {
    const host::Asset* asset = host::find_asset(browser_scripts(), path);
    return {reinterpret_cast<const char*>(asset->bytes.data()), asset->bytes.size()};
}

std::string json_literal(std::string_view text) {
    std::string out;
    core::json::write_string(out, text);
    return out;
}

}  // namespace

std::string reader_call(std::string_view address) {
    return "(" + std::string(script("/reader.js")) + ")(" + json_literal(address) + ")";
}

std::string excerpt_call() { return std::string(script("/excerpt.js")); }

std::string click_call(std::string_view address, std::string_view label) {
    return "(" + std::string(script("/click.js")) + ")(" + json_literal(address) + ", " + json_literal(label) + ")";
}

std::string form_list_call(std::string_view address) {
    return "(" + std::string(script("/form.js")) + ")({address:" + json_literal(address) + "})";
}

std::string form_fill_call(std::string_view address, const FormField& field, std::string_view value) {
    std::string argument = "{\"address\":" + json_literal(address) + ",\"entry\":{\"index\":";
    core::json::write_unsigned(argument, field.index);
    argument += ",\"form\":";
    core::json::write_unsigned(argument, field.form);
    argument += ",\"name\":" + json_literal(field.name) + ",\"label\":" + json_literal(field.label) +
                ",\"kind\":" + json_literal(field.kind) + "},\"value\":" + json_literal(value) + "}";
    return "(" + std::string(script("/form.js")) + ")(" + argument + ")";
}

}  // namespace orvane::desktop::browser
