// links: orvane_guard
// The secret guard and the terminal filter take any bytes: neither may crash, hang or
// answer differently for the same text, and filtered text holds no control character.
#include "guard/secret_guard.hpp"
#include "guard/terminal_text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool refused = !orvane::guard::find_secret(text).has_value();
    if (refused == orvane::guard::find_secret(text).has_value())
        std::abort();

    const std::string clean = orvane::guard::strip_control_chars(text);
    for (std::size_t i = 0; i < clean.size(); ++i) {
        const auto byte = static_cast<unsigned char>(clean[i]);
        if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F)
            std::abort();
        if (byte == 0xC2 && i + 1 < clean.size() && static_cast<unsigned char>(clean[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(clean[i + 1]) <= 0x9F)
            std::abort();
    }
    if (orvane::guard::strip_control_chars(clean) != clean)
        std::abort();
    return 0;
}
