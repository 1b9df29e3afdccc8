/*
 * Looks up a test setting in the environment, or answers nothing without looking when hooks are
 * not compiled in.
 */
#include "core/test_hooks.hpp"

#include <cstdlib>

namespace orvane::test_hooks {

std::optional<std::string> get([[maybe_unused]] std::string_view name) {
    if constexpr (!kEnabled) {
        return std::nullopt;
    } else {
        std::string var = "ORVANE_TEST_";
        var.append(name);
        const char* value = std::getenv(var.c_str());
        // A variable set to an empty value counts as unset.
        if (value == nullptr || *value == '\0')
            return std::nullopt;
        return std::string(value);
    }
}

}  // namespace orvane::test_hooks
