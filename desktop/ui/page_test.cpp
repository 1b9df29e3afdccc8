/*
 * Checks the embedded page against the built files on disk and against its security policy. The
 * first test decodes each stored asset and compares it byte for byte with the build output. The
 * second cuts the inline script out of the decoded page, computes its SHA-256 source afresh and
 * expects that same value in the policy.
 */
#include "platform/sha256.hpp"
#include "desktop/ui/page.hpp"
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace orvane::desktop;

namespace {

std::string read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::string base64_of_hex(std::string_view hex) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    // Two hex digits make one byte; an odd last digit is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes fill 24 bits, cut into four 6-bit digits, with '=' for missing bytes: "4d61"
        // becomes "TWE=". Without the uint8_t cast, a byte above 0x7f could sign-extend over its
        // neighbours.
        unsigned v = unsigned(std::uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            v |= unsigned(std::uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            v |= unsigned(std::uint8_t(bytes[i + 2]));
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
    }
    return out;
}

}  // namespace

TEST(VeltraPage, EmbedsTheBuiltFilesBrotliStored) {
    auto assets = ui::page_assets();
    ASSERT_EQ(assets.size(), 2u);
    for (const char* name : {"index.html", "veltra.css"}) {
        const host::Asset* asset = host::find_asset(assets, "/" + std::string(name));
        ASSERT_NE(asset, nullptr) << name;
        EXPECT_TRUE(asset->brotli) << name;
        std::string built = read(std::string(ORVANE_BINARY_DIR) + "/desktop/ui/dist/" + name);
        // Also fails when the built file can't be read, since `read` then returns an empty string.
        EXPECT_LT(asset->bytes.size(), built.size() / 3) << name;
        EXPECT_EQ(host::decode_asset(*asset).value(), built) << name;
    }
}

TEST(VeltraPage, PolicyAllowsExactlyTheInlineScript) {
    std::string html = host::decode_asset(*host::find_asset(ui::page_assets(), "/index.html")).value();
    // The script element ends at the first "</script"; the bundle's own are escaped.
    auto open = html.find("<script>");
    auto close = html.find("</script");
    ASSERT_NE(open, std::string::npos);
    ASSERT_EQ(close, html.rfind("</script>")) << "one script element only";
    // The 8 is the length of "<script>". Whitespace inside the element counts too, because
    // browsers hash its exact text.
    std::string script = html.substr(open + 8, close - open - 8);
    std::string hash = "'sha256-" + base64_of_hex(orvane::platform::sha256_hex(script)) + "'";
    EXPECT_EQ(ui::page_script_hash(), hash);
    // 8 characters of prefix, 44 of base64 for 32 bytes, and the closing quote.
    EXPECT_EQ(hash.size(), 53u);
    EXPECT_EQ(ui::content_security_policy(),
              "default-src 'self'; script-src 'self' orvane: " + hash +
                  "; connect-src 'none'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
                  "object-src 'none'; base-uri 'none'; frame-src 'none'; frame-ancestors 'none'; form-action 'none'");
    // Inside a script, "<!--" can change where the HTML parser sees the element end.
    EXPECT_EQ(html.find("<!--"), std::string::npos);
    EXPECT_NE(html.find("<link rel=\"stylesheet\" href=\"./veltra.css\">\n<script>"), std::string::npos);
}
