#include "desktop/src/shell/app_context.hpp"

#include "core/product.hpp"
#include "desktop/ui/page.hpp"

namespace orvane::desktop::shell {

std::span<const host::Asset> window_icon();  // icons/icon.png, embedded by the build

AppContext build_app_context() {
    // The main page gets no opener: links it offers go nowhere rather than to the system.
    host::WindowConfig main{.label = "main",
                            .title = std::string(kProductName),
                            .page = "index.html",
                            .width = 1280,
                            .height = 820,
                            .min_width = 660,
                            .min_height = 560};
    main.hand_out_links = false;
    main.icon_png = window_icon().front().bytes;
    return {.product_name = std::string(kProductName),
            .version = std::string(product::kDesktopVersion),
            .identifier = std::string(product::kAppId),
            .windows = {std::move(main)},
            .content_security_policy = std::string(ui::content_security_policy()),
            .assets = ui::page_assets()};
}

}  // namespace orvane::desktop::shell
