// links: orvane_api
// The agent step's secret check takes any content without crashing, and wrapping a text in
// a JSON document never changes the verdict: a text refused on its own is refused inside
// the step message, and a text that passes on its own passes there too, however its
// escapes look.
#include "api/chat.hpp"
#include "core/json_writer.hpp"
#include "core/utf8.hpp"
#include "guard/secret_guard.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)orvane::api::check_step_content(text);
    if (!orvane::core::is_valid_utf8(text))
        return 0;

    const bool refused_alone = !orvane::guard::find_secret(text);
    const nlohmann::json step{{"observations", nlohmann::json::array({{{"text", text}}})}, {"task", "t"}};
    const bool refused_wrapped = !orvane::api::check_step_content(orvane::core::json::compact(step));
    if (refused_alone != refused_wrapped)
        std::abort();
    return 0;
}
