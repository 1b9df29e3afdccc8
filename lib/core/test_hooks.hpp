// Test hooks: environment variables named ORVANE_TEST_* that exist only in builds with
// ORVANE_TEST_HOOKS (the dev preset). In any other build every lookup answers nothing,
// so a release binary cannot be steered by them.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace orvane::test_hooks {

inline constexpr bool kEnabled =
#ifdef ORVANE_TEST_HOOKS
    true;
#else
    false;
#endif

// The value of ORVANE_TEST_<name>, when hooks are compiled in and it is set and non-empty.
std::optional<std::string> get(std::string_view name);

}  // namespace orvane::test_hooks
