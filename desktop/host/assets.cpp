/*
 * Builds and recognizes the addresses of embedded pages, finds the asset for a path, and produces
 * its bytes and content type. The functions share no changing state and work only on their
 * arguments and constants; a found asset is a pointer into the caller's array.
 */
#include "assets.hpp"
#include <algorithm>
#include <brotli/decode.h>
#include <memory>
#include <array>
#include <utility>

namespace orvane::desktop::host {

std::string page_address(std::string_view page) {
    while (!page.empty() && page.front() == '/')
        page.remove_prefix(1);
    std::string uri;
    uri.append(kPageScheme).append("://").append(kPageHost).append("/").append(page);
    return uri;
}

bool is_page_address(std::string_view uri) {
    std::string prefix;
    prefix.append(kPageScheme).append("://").append(kPageHost).append("/");
    return uri.starts_with(prefix);
}

const Asset* find_asset(std::span<const Asset> assets, std::string_view path) {
    auto it = std::ranges::find(assets, path, &Asset::path);
    return it == assets.end() ? nullptr : &*it;
}

Result<std::string> decode_asset(const Asset& asset) {
    if (!asset.brotli)
        return std::string(asset.bytes.begin(), asset.bytes.end());
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
    if (!decoder)
        return fail("Not enough memory to decode the page " + std::string(asset.path));
    std::string out(asset.decoded_size, '\0');
    std::size_t in_left = asset.bytes.size();
    const std::uint8_t* in = asset.bytes.data();
    // An asset that decodes to more than its recorded size stops with the decoder asking
    // for more output room; the buffer is never grown.
    std::size_t out_left = out.size();
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data());
    auto status = BrotliDecoderDecompressStream(decoder.get(), &in_left, &in, &out_left, &next_out, nullptr);
    // Success alone is not enough: with 100 bytes recorded and 90 decoded, out_left is 10, and
    // input left over means bytes follow the end of the stream.
    if (status != BROTLI_DECODER_RESULT_SUCCESS || out_left != 0 || in_left != 0)
        return fail("The embedded page " + std::string(asset.path) + " is damaged");
    return out;
}

std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes{{
        {".html", "text/html"},
        {".css", "text/css"},
        {".js", "text/javascript"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".txt", "text/plain"},
        {".wasm", "application/wasm"},
    }};
    // Case counts: "/a.json" passes over .js and matches .json, while "/A.PNG" falls through to
    // the generic type.
    for (auto [extension, type] : kTypes)
        if (path.ends_with(extension))
            return type;
    return "application/octet-stream";
}

}  // namespace orvane::desktop::host
