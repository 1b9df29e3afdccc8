/*
 * Checks how the desktop host addresses, finds, types and decodes the assets built into the
 * program. The demo's embedded files are compared with those in the source tree. The last test
 * makes its own brotli streams, wraps them in an Asset with the two helpers above it and passes
 * them to decode_asset.
 */
#include "assets.hpp"
#include <brotli/encode.h>
#include "demo/demo_commands.hpp"
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace orvane::desktop::host;

TEST(PageAddresses, AreTheProgramsOwnScheme) {
    EXPECT_EQ(page_address("index.html"), "orvane://app/index.html");
    EXPECT_EQ(page_address("/veltra.css"), "orvane://app/veltra.css");
    const std::pair<const char*, bool> cases[] = {
        {"orvane://app/index.html", true},
        {"orvane://app/", true},
        {"orvane://apps/index.html", false},
        {"orvane://app.example/x", false},
        {"ORVANE://app/index.html", false},
        {"http://app/index.html", false},
        {"https://orvane.example/", false},
        {"about:blank", false},
        {"", false},
    };
    for (auto [uri, embedded] : cases)
        EXPECT_EQ(is_page_address(uri), embedded) << uri;
}

TEST(EmbeddedAssets, HoldTheBuiltFilesByteForByte) {
    auto assets = demo::demo_assets();
    ASSERT_EQ(assets.size(), 3u);
    for (const char* name : {"index.html", "demo.js", "demo.css"}) {
        // Assets are looked up by a path with a leading slash; after the loop, the same name
        // without it finds nothing.
        const Asset* asset = find_asset(assets, "/" + std::string(name));
        ASSERT_NE(asset, nullptr) << name;
        // Binary mode keeps line endings untranslated, which a byte-for-byte comparison needs.
        std::ifstream file(std::string(ORVANE_SOURCE_DIR) + "/desktop/host/demo/page/" + name, std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        EXPECT_EQ(std::string(asset->bytes.begin(), asset->bytes.end()), bytes.str()) << name;
    }
    EXPECT_EQ(find_asset(assets, "index.html"), nullptr);
    EXPECT_EQ(find_asset(assets, "/missing.js"), nullptr);
}

TEST(EmbeddedAssets, AreServedWithTheirType) {
    EXPECT_EQ(content_type_for("/index.html"), "text/html");
    EXPECT_EQ(content_type_for("/veltra.css"), "text/css");
    EXPECT_EQ(content_type_for("/a.js"), "text/javascript");
    EXPECT_EQ(content_type_for("/logo.svg"), "image/svg+xml");
    EXPECT_EQ(content_type_for("/blob"), "application/octet-stream");
}

namespace {

// The buffer starts at the encoder's upper bound. `size` goes in as the room available and comes
// back as the bytes written, so the string is cut to it at the end.
std::string brotli(std::string_view text) {
    std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                      reinterpret_cast<std::uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

Asset stored(std::string_view path, const std::string& bytes, std::size_t decoded_size) {
    return {path, {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}, true, decoded_size};
}

}  // namespace

TEST(EmbeddedAssets, BrotliStoredOnesDecodeToExactlyTheirRecordedSize) {
    std::string page = "<!DOCTYPE html><p>Загружаем Veltra…</p>" + std::string(5000, 'x');
    std::string packed = brotli(page);
    ASSERT_LT(packed.size(), page.size());
    EXPECT_EQ(decode_asset(stored("/index.html", packed, page.size())).value(), page);

    // A brotli stream of no content still has bytes of its own, so an empty file is decoded too,
    // with a recorded size of 0.
    std::string empty = brotli("");
    EXPECT_EQ(decode_asset(stored("/empty.css", empty, 0)).value(), "");

    std::string garbage = "not brotli at all";
    // The sizes one below and one above the real one show that the recorded size must match
    // exactly, not just serve as a limit.
    const std::pair<Asset, const char*> damaged[] = {
        {stored("/index.html", packed, page.size() - 1), "decodes past its size"},
        {stored("/index.html", packed, page.size() + 1), "decodes short of its size"},
        {stored("/index.html", garbage, 100), "not a brotli stream"},
        {stored("/index.html", packed.substr(0, packed.size() / 2), page.size()), "cut short"},
    };
    for (const auto& [asset, why] : damaged)
        EXPECT_EQ(decode_asset(asset).error().text, "The embedded page /index.html is damaged") << why;

    std::string plain = "body{}";
    // Leaving out the last two members takes their defaults, and the bytes then come back
    // unchanged.
    Asset as_is{"/a.css", {reinterpret_cast<const unsigned char*>(plain.data()), plain.size()}};
    EXPECT_EQ(decode_asset(as_is).value(), plain);
}
