// links: orvane_url
// The URL parser takes any bytes. It may not crash, and what it serialises must read back
// to itself: parsing a URL's href gives the same URL. The first byte picks whether the rest
// is resolved against a base, and which.
#include "url/url.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using orvane::url::parse_url;
using orvane::url::Url;

const Url* base_for(std::uint8_t selector) {
    static const Url kBases[] = {*parse_url("http://example.com/a/b?c#d"), *parse_url("file:///C:/x/y"),
                                 *parse_url("sc://h/p"), *parse_url("mailto:x@y")};
    return selector < std::size(kBases) ? &kBases[selector] : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const Url* base = base_for(data[0] % 8);
    auto url = parse_url(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), base);
    if (!url)
        return 0;
    const std::string href = url->href();
    auto again = parse_url(href);
    if (!again || again->href() != href)
        std::abort();
    (void)url->origin();
    return 0;
}
