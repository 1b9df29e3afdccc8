// The system tools' rows through the dispatcher, as the page calls them.
#include "desktop/src/system/system_commands.hpp"

#include "desktop/testing/context_fixture.hpp"

#include <gtest/gtest.h>

namespace orvane::desktop::system {
namespace {

using host::Json;

// One fixture serves all calls of a test, so its fake opener gathers the pages opened by
// successive calls.
class SystemCommands : public testing::Test {
protected:
    // Leaving `args` out sends an empty object, which is how the missing-key case is made.
    std::optional<host::fake::Reply> call(std::string name, Json args = Json::object()) {
        return fixture_.invoke(system_commands(), std::move(name), std::move(args)).reply();
    }

    commands::fake::ContextFixture fixture_;
};

TEST_F(SystemCommands, OpenSystemSettingsOpensTheSectionsPageOnly) {
    const std::pair<const char*, const char*> pages[] = {
        {"display", "ms-settings:display"},     {"network", "ms-settings:network-status"},
        {"startup", "ms-settings:startupapps"}, {"sound", "ms-settings:sound"},
        {"power", "ms-settings:powersleep"},    {"apps", "ms-settings:appsfeatures"},
    };
    // Filled in call order and compared once, after the refused calls, so a refused section that
    // still opened a page would show up as an extra entry.
    std::vector<std::string> expected;
    for (auto [section, page] : pages) {
        EXPECT_EQ(call("open_system_settings", Json{{"section", section}})->value_text, "null") << section;
        expected.push_back(page);
    }
    // Sections match exactly: another case, a trailing space or an empty name is refused.
    for (const char* section : {"Power", "power ", ""})
        EXPECT_EQ(call("open_system_settings", Json{{"section", section}})->error, "Раздел настроек не поддерживается");
    EXPECT_EQ(call("open_system_settings")->error, "command open_system_settings missing required key section");
    EXPECT_EQ(fixture_.opener.opened(), expected);
    // Set only after the opened pages were compared, because it makes later calls fail.
    fixture_.opener.refuse_with("No handler for ms-settings");
    EXPECT_EQ(call("open_system_settings", Json{{"section", "sound"}})->error, "No handler for ms-settings");
}

}  // namespace
}  // namespace orvane::desktop::system
