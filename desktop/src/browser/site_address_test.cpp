// The address rules and the preview windows' commands over the host's recording fakes.
#include "desktop/src/browser/browser_commands.hpp"
#include "desktop/src/browser/preview_windows.hpp"
#include "desktop/src/browser/site_address.hpp"
#include "desktop/testing/context_fixture.hpp"

#include <gtest/gtest.h>

namespace orvane::desktop::browser {
namespace {

using commands::fake::ContextFixture;
using host::Json;

TEST(CheckSiteAddress, RefusesEachWayAnAddressCanBeWrong) {
    const std::string site = "https://example.org/";
    const std::string at_limit = site + std::string(2048 - site.size(), 'a');
    struct Case {
        std::string address;
        std::string answer;  // the normalised address, or the refusal
    };
    const Case cases[] = {
        {at_limit, at_limit},
        {at_limit + "a", std::string(kCheckAddress)},
        {site + std::string(2048 - site.size() - 2, 'a') + "   ", std::string(kCheckAddress)},
        {"https://example.org/a\tb", std::string(kCheckAddress)},
        {"https://example.org/a\nb", std::string(kCheckAddress)},
        {"https://example.org/\xc2\x85", std::string(kCheckAddress)},
        {"example.org", std::string(kFullAddress)},
        {"https://", std::string(kFullAddress)},
        {"ftp://example.org/f", std::string(kHttpOnly)},
        {"file:///etc/passwd", std::string(kHttpOnly)},
        {"https://user@example.org/", std::string(kHttpOnly)},
        {"https://user:secret@example.org/", std::string(kHttpOnly)},
        {"  HTTPS://EXAMPLE.org:443/a/../b  ", "https://example.org/b"},
        {"\u00a0http://localhost:3000/\u3000", "http://localhost:3000/"},
    };
    for (const auto& [address, answer] : cases) {
        auto checked = check_site_address(address);
        EXPECT_EQ(checked ? checked->href() : checked.error().text, answer) << address;
    }
}

TEST(CheckSiteAddress, ReservedHostsAreNotSites) {
    for (std::string_view host : host::kReservedHosts) {
        auto address = check_site_address("http://" + std::string(host) + "/x");
        ASSERT_TRUE(address);
        EXPECT_FALSE(is_external_site_url(*address)) << host;
    }
    // Every spelling a resolver takes for the same name: case, the trailing dot of a fully
    // qualified name, percent-encoding, full-width dots, an explicit default port.
    struct Case {
        const char* address;
        bool external;
    };
    const Case cases[] = {
        {"http://APP.ORVANE.LOCALHOST./", false},
        {"https://app.orvane.localhost./x", false},
        {"http://Bridge.Orvane.Localhost/", false},
        {"http://files.orvane.localhost../", false},
        {"http://files%2Eorvane.localhost/", false},
        {"http://app\xef\xbd\xa1orvane\xef\xbd\xa1localhost/", false},
        {"http://APP.ORVANE.LOCALHOST.:80/", false},
        {"http://localhost:8080/", true},
        {"http://127.0.0.1/", true},
        {"http://[::1]:1/", true},
        {"http://my.localhost/", true},
        {"http://app.orvane.localhost.example/", true},
        {"http://xapp.orvane.localhost/", true},
        {"http://orvane.localhost./", true},
    };
    for (const auto& [address, external] : cases) {
        auto checked = check_site_address(address);
        ASSERT_TRUE(checked) << address;
        EXPECT_EQ(is_external_site_url(*checked), external) << address;
    }
}

class PreviewCommands : public ::testing::Test {
protected:
    std::string call(std::string name, Json args = Json::object()) {
        auto outcome = fixture_.invoke(browser_commands(), std::move(name), std::move(args));
        auto reply = outcome.reply();
        if (!reply)
            return "no single answer";
        return reply->error ? "error: " + *reply->error : reply->value_text;
    }
    ContextFixture fixture_;
};

TEST_F(PreviewCommands, OneWindowAtATimeDestroyedBeforeTheOtherOpens) {
    EXPECT_EQ(call("preview_site", {{"address", " HTTP://Example.org/a/../b "}}), "null");
    auto shown = fixture_.windows.window("web-preview");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->uri, "http://example.org/b");
    EXPECT_EQ(shown->title, "Просмотр страницы · Orvane Veltra");
    EXPECT_FALSE(shown->scripts_enabled);
    EXPECT_TRUE(shown->preview_config.navigation_filter("https://example.org/x"));
    for (const char* refused : {"data:text/html,x", "about:blank", "file:///etc/hostname",
                                "http://files.orvane.localhost/x", "https://u:p@example.org/"})
        EXPECT_FALSE(shown->preview_config.navigation_filter(refused)) << refused;

    EXPECT_EQ(call("preview_site", {{"address", "http://example.org/live"}, {"interactive", true}}), "null");
    EXPECT_EQ(call("preview_site", {{"address", "http://example.org/again"}, {"interactive", true}}), "null");
    EXPECT_EQ(call("preview_site", {{"address", "http://example.org/static"}, {"interactive", nullptr}}), "null");
    EXPECT_EQ(fixture_.windows.journal(),
              (std::vector<std::string>{"create web-preview", "destroy web-preview", "create web-preview-live",
                                        "navigate web-preview-live http://example.org/again", "focus web-preview-live",
                                        "destroy web-preview-live", "create web-preview"}));
    auto live_title = fixture_.windows.window("web-preview");
    ASSERT_TRUE(live_title);
    EXPECT_EQ(live_title->uri, "http://example.org/static");
}

TEST_F(PreviewCommands, ReservedHostsStayOutOfPreviewsButGoToTheSystemBrowser) {
    EXPECT_EQ(call("preview_site", {{"address", "http://app.orvane.localhost/"}}),
              "error: Служебный адрес Veltra не открывается в браузере");
    EXPECT_TRUE(fixture_.windows.journal().empty());
    EXPECT_EQ(call("open_site", {{"address", " HTTP://App.Orvane.Localhost/x "}}), "null");
    EXPECT_EQ(call("open_site", {{"address", "ftp://example.org/"}}), "error: " + std::string(kHttpOnly));
    EXPECT_EQ(fixture_.opener.opened(), std::vector<std::string>{"http://app.orvane.localhost/x"});
    fixture_.opener.refuse_with("No handler for http");
    EXPECT_EQ(call("open_site", {{"address", "http://example.org/"}}), "error: No handler for http");
}

TEST_F(PreviewCommands, NavigationAndFocusActOnTheWindowThatIsOpen) {
    const std::string none = "error: " + std::string(kOpenFirst);
    EXPECT_EQ(call("browser_focus"), none);
    EXPECT_EQ(call("browser_navigation", {{"action", "back"}}), none);
    EXPECT_EQ(call("browser_navigation", {{"action", "sideways"}})
                  .starts_with("error: command browser_navigation invalid type"),
              true);
    ASSERT_EQ(call("preview_site", {{"address", "http://example.org/"}}), "null");
    for (const char* action : {"back", "forward", "reload"})
        EXPECT_EQ(call("browser_navigation", {{"action", action}}), "null");
    EXPECT_EQ(call("browser_focus"), "null");
    EXPECT_EQ(fixture_.windows.journal(),
              (std::vector<std::string>{"create web-preview", "back web-preview", "focus web-preview",
                                        "forward web-preview", "focus web-preview", "reload web-preview",
                                        "focus web-preview", "focus web-preview"}));
    // A refused step is not followed by the focus.
    fixture_.windows.fail_next("The view is busy");
    EXPECT_EQ(call("browser_navigation", {{"action", "reload"}}), "error: The view is busy");
    EXPECT_EQ(fixture_.windows.journal().back(), "focus web-preview");
    EXPECT_EQ(fixture_.windows.journal().size(), 8u);
}

TEST_F(PreviewCommands, DownloadsAreOfferedToTheMainWindowOnlyForSites) {
    ASSERT_EQ(call("preview_site", {{"address", "http://example.org/"}, {"interactive", true}}), "null");
    auto live = fixture_.windows.window("web-preview-live");
    ASSERT_TRUE(live && live->preview_config.on_download);
    ASSERT_TRUE(fixture_.windows.create_window({.label = "main"}));
    for (const char* offered : {"HTTP://Example.org/f%20ile.zip?x=1", "data:application/zip,xx",
                                "blob:http://example.org/1", "http://bridge.orvane.localhost/x"})
        live->preview_config.on_download(offered);
    auto events = fixture_.windows.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].label, "main");
    EXPECT_EQ(events[0].name, "browser-download");
    EXPECT_EQ(events[0].payload, "http://example.org/f%20ile.zip?x=1");
}

}  // namespace
}  // namespace orvane::desktop::browser
