#include "url/url.hpp"

#include <gtest/gtest.h>

namespace orvane::url {
namespace {

std::string href_of(std::string_view input, const Url* base = nullptr) {
    auto url = parse_url(input, base);
    return url ? url->href() : "FAIL: " + url.error().text;
}

TEST(ParseUrl, NormalisesAsTheStandardSays) {
    struct Row {
        const char* input;
        const char* href;
    } rows[] = {
        {"  HTTPS://Example.COM:443/a/./b/../c?q#f  ", "https://example.com/a/c?q#f"},
        {"http:example.com", "http://example.com/"},
        {"http:\\\\example.com\\a\\b", "http://example.com/a/b"},
        {"http://ex\tam\nple.com/", "http://example.com/"},
        {"http://0x7f.1/", "http://127.0.0.1/"},
        {"http://017.0.0.1:0080/", "http://15.0.0.1/"},
        {"http://4294967295/", "http://255.255.255.255/"},
        {"http://[0:0::1]/", "http://[::1]/"},
        {"http://[1:0:0:2::3:0]/", "http://[1::2:0:0:3:0]/"},
        {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
        {"http://%41.com/", "http://a.com/"},
        {"http://example.com/%41", "http://example.com/%41"},
        {"http://пример.рф/путь?запрос#якорь",
         "http://xn--e1afmkfd.xn--p1ai/%D0%BF%D1%83%D1%82%D1%8C?%D0%B7%D0%B0%D0%BF%D1%80%D0%BE%D1%81"
         "#%D1%8F%D0%BA%D0%BE%D1%80%D1%8C"},
        {"http://ＥＸＡＭＰＬＥ.com/", "http://example.com/"},
        {"http://a/b c\"<>`{}|^", "http://a/b%20c%22%3C%3E%60%7B%7D|^"},
        {"http://a/?'\"", "http://a/?%27%22"},
        {"sc://a/?'", "sc://a/?'"},
        {"http://user:p@ss@host/", "http://user:p%40ss@host/"},
        {"localhost:8080", "localhost:8080"},
        {"mailto:a b@c", "mailto:a b@c"},
        {"ssh://git@GitHub.com:22/a/b", "ssh://git@GitHub.com:22/a/b"},
        {"ssh://-oProxyCommand=x@host/a/b", "ssh://-oProxyCommand%3Dx@host/a/b"},
        {"web+demo:/.//not-a-host/", "web+demo:/.//not-a-host/"},
        {"file:///C|/x/../..", "file:///C:/"},
        {"file://LOCALHOST/etc", "file:///etc"},
        {"file://host/C:/x", "file://host/C:/x"},
        {"https://a/%2e%2E/b", "https://a/b"},
        {"sc://h/..", "sc://h/"},
        {"a:/..?q", "a:/?q"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(href_of(row.input), row.href) << row.input;
}

TEST(ParseUrl, RefusesWithTheStandardsFailure) {
    struct Row {
        const char* input;
        const char* error;
    } rows[] = {
        {"", "Invalid URL: the address has no scheme and no base to resolve it against"},
        {"example.com/a", "Invalid URL: the address has no scheme and no base to resolve it against"},
        {"https://x:65536/", "Invalid URL: the port is out of range"},
        {"https://x:8o/", "Invalid URL: the port is not a number"},
        {"https://user@/", "Invalid URL: the host is missing"},
        {"https:///", "Invalid URL: the host is missing"},
        {"http://[::1/", "Invalid URL: the IPv6 address is not closed with ']'"},
        {"http://[1::2::3]/", "Invalid URL: the IPv6 address has more than one '::'"},
        {"http://[1:2:3]/", "Invalid URL: the IPv6 address has too few pieces"},
        {"http://1.2.3.4.5/", "Invalid URL: the IPv4 address has more than four parts"},
        {"http://256.0.0.1/", "Invalid URL: a part of the IPv4 address is out of range"},
        {"http://foo.09/", "Invalid URL: a part of the IPv4 address is not a number"},
        {"http://a<b/", "Invalid URL: the domain name holds a forbidden character"},
        {"http://a\u200db.com/", "Invalid URL: the domain name cannot be converted to ASCII"},
        {"sc://a b/", "Invalid URL: the host holds a forbidden character"},
        // An RTL label must start with a letter (the Bidi rule of RFC 5893).
        {"http://\u0663/", "Invalid URL: the domain name cannot be converted to ASCII"},
        // An "xn--" label must hold Punycode of something that is not plain ASCII.
        {"http://xn--e28h-/", "Invalid URL: the domain name cannot be converted to ASCII"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(href_of(row.input), std::string("FAIL: ") + row.error) << row.input;
}

TEST(ParseUrl, KeepsEmptyQueryAndFragmentApartFromAbsent) {
    auto bare = parse_url("https://a/b");
    auto marks = parse_url("https://a/b?#");
    ASSERT_TRUE(bare && marks);
    EXPECT_FALSE(bare->query || bare->fragment);
    EXPECT_EQ(marks->query, "");
    EXPECT_EQ(marks->fragment, "");
    EXPECT_EQ(marks->href(), "https://a/b?#");
}

TEST(ParseUrl, ResolvesReferencesAgainstABase) {
    auto base = parse_url("http://example.com/a/b/c?q#f");
    ASSERT_TRUE(base);
    struct Row {
        const char* input;
        const char* href;
    } rows[] = {
        {"d", "http://example.com/a/b/d"},      {"../d", "http://example.com/a/d"},
        {"/d", "http://example.com/d"},         {"//other.org/x", "http://other.org/x"},
        {"?z", "http://example.com/a/b/c?z"},   {"#g", "http://example.com/a/b/c?q#g"},
        {"", "http://example.com/a/b/c?q"},     {"https:x", "https://x/"},
        {"http:d", "http://example.com/a/b/d"}, {"\\\\h\\p", "http://h/p"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(href_of(row.input, &*base), row.href) << row.input;

    auto opaque = parse_url("mailto:x@y");
    ASSERT_TRUE(opaque);
    EXPECT_EQ(href_of("#top", &*opaque), "mailto:x@y#top");
    EXPECT_TRUE(href_of("a", &*opaque).starts_with("FAIL"));
    EXPECT_TRUE(href_of("x#y", &*opaque).starts_with("FAIL"));
}

TEST(ParseUrl, AnswersTheParts) {
    auto url = parse_url("https://u:p@[::1]:8443/a/b?c#d");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "https");
    EXPECT_EQ(url->username, "u");
    EXPECT_EQ(url->password, "p");
    EXPECT_EQ(url->host->kind, HostKind::ipv6);
    EXPECT_EQ(url->hostname(), "[::1]");
    EXPECT_EQ(url->port, 8443);
    EXPECT_EQ(url->host_with_port(), "[::1]:8443");
    EXPECT_EQ(url->pathname(), "/a/b");
    EXPECT_EQ(url->origin(), "https://[::1]:8443");
    EXPECT_EQ(parse_url("blob:https://a.org:1/x")->origin(), "https://a.org:1");
    EXPECT_EQ(parse_url("file:///x")->origin(), "null");
    EXPECT_EQ(parse_url("ssh://h/x")->origin(), "null");
}

}  // namespace
}  // namespace orvane::url
