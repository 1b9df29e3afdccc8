// links: orvane_update_catalog
// The update catalogue, manifest and version readers take any bytes without crashing. The
// catalogue check never offers anything without the key's signature (the key here has no
// known private half), a manifest it accepts survives writing and reading again, and a
// version it accepts prints back as its own text.
#include "core/json.hpp"
#include "desktop/src/updates/catalog.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace orvane::desktop::updates;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const Version running = *parse_version("0.1.13");
    constexpr std::string_view kKey = "933f1f62a90e44a708ad196af6a089cba7a716c811456482402bacddf0db15d8";
    for (auto platform : {std::optional<std::string_view>("windows-x64"), std::optional<std::string_view>()}) {
        auto release = check_catalog_body(text, kKey, running, platform);
        if (release && *release)
            std::abort();
    }

    if (auto manifest = read_manifest(text)) {
        const std::string written = orvane::core::json::compact(*manifest);
        auto again = read_manifest(written);
        if (!again || orvane::core::json::compact(*again) != written)
            std::abort();
    }

    if (auto version = parse_version(text)) {
        std::string shown = version->core_text();
        if (!version->pre.empty())
            shown += "-" + version->pre;
        if (!version->build.empty())
            shown += "+" + version->build;
        if (shown != text)
            std::abort();
    }
    return 0;
}
