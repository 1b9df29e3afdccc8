#include "assets.hpp"
#include "demo/demo_commands.hpp"
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace orvane::desktop::host;

TEST(PageAddresses, AreTheProgramsOwnScheme) {
    EXPECT_EQ(page_address("index.html"), "orvane://app/index.html");
    EXPECT_EQ(page_address("/veltra.css"), "orvane://app/veltra.css");
    const std::pair<const char*, bool> cases[] = {
        {"orvane://app/index.html", true}, {"orvane://app/", true},
        {"orvane://apps/index.html", false}, {"orvane://app.example/x", false},
        {"ORVANE://app/index.html", false}, {"http://app/index.html", false},
        {"https://orvane.example/", false}, {"about:blank", false}, {"", false},
    };
    for (auto [uri, embedded] : cases) EXPECT_EQ(is_page_address(uri), embedded) << uri;
}

TEST(EmbeddedAssets, HoldTheBuiltFilesByteForByte) {
    auto assets = demo::demo_assets();
    ASSERT_EQ(assets.size(), 3u);
    for (const char* name : {"index.html", "demo.js", "demo.css"}) {
        const Asset* asset = find_asset(assets, "/" + std::string(name));
        ASSERT_NE(asset, nullptr) << name;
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
