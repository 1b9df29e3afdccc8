#include "desktop/src/commands/dispatcher_commands.hpp"
#include "desktop/testing/context_fixture.hpp"
#include "desktop/src/shell/project_idle.hpp"
#include "core/sha256.hpp"
#include "support/temp_folder.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace orvane;
using namespace orvane::desktop;
using namespace orvane::desktop::commands;
using host::Json;

namespace {

class OwnCommands : public ::testing::Test {
protected:
    fake::ContextFixture fixture;
    test::TempFolder folder;

    std::optional<host::fake::Reply> call(std::string name, Json args = Json::object()) {
        return fixture.invoke(dispatcher_commands(), std::move(name), std::move(args)).reply();
    }
    void open_project() {
        auto root = workspace::open_project(folder.path().string());
        ASSERT_TRUE(root);
        auto slot = fixture.local.project.lock();
        **slot = projects::OpenProject{std::move(*root), {{"a.txt", "hash", std::nullopt}}};
    }
    bool project_open() { return fixture.local.project.lock().value()->has_value(); }
    void write(const std::string& name, const std::string& text) { std::ofstream(folder / name) << text; }
};

TEST_F(OwnCommands, CloseWorkspaceDropsTheProjectOnlyWhenIdle) {
    EXPECT_EQ(call("close_workspace")->value_text, "null");  // nothing open
    open_project();
    {
        auto running = shell::begin_project_operation(fixture.local, projects::TerminalOperation{});
        EXPECT_EQ(call("close_workspace")->error, "Дождитесь завершения текущей задачи");
        EXPECT_TRUE(project_open());
    }
    EXPECT_EQ(call("close_workspace")->value_text, "null");
    EXPECT_FALSE(project_open());
    try {
        auto held = fixture.local.operation.lock();
        throw std::runtime_error("broken");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(call("close_workspace")->error, "Проект занят");
}

TEST_F(OwnCommands, ReadProjectNotesAnswersTheFileTextNullOrTheReadersText) {
    EXPECT_EQ(call("read_project_notes")->error, "Откройте папку проекта");
    open_project();
    EXPECT_EQ(call("read_project_notes")->value_text, "null");
    write("AGENTS.md", "# Заметки\n\"tabs\"\there\n");
    EXPECT_EQ(call("read_project_notes")->value_text,
              R"({"hash":")" + core::sha256_hex("# Заметки\n\"tabs\"\there\n") +
                  R"(","text":"# Заметки\n\"tabs\"\there\n"})");
    write("AGENTS.md", "key = AKIAIOSFODNN7EXAMPLE\n");
    EXPECT_EQ(call("read_project_notes")->error, "В тексте обнаружен возможный секрет. Уберите его перед отправкой");
}

TEST_F(OwnCommands, OpenSystemSettingsOpensTheSectionsPageOnly) {
    const std::pair<const char*, const char*> pages[] = {
        {"display", "ms-settings:display"},     {"network", "ms-settings:network-status"},
        {"startup", "ms-settings:startupapps"}, {"sound", "ms-settings:sound"},
        {"power", "ms-settings:powersleep"},    {"apps", "ms-settings:appsfeatures"},
    };
    std::vector<std::string> expected;
    for (auto [section, page] : pages) {
        EXPECT_EQ(call("open_system_settings", Json{{"section", section}})->value_text, "null") << section;
        expected.push_back(page);
    }
    for (const char* section : {"Power", "power ", ""})
        EXPECT_EQ(call("open_system_settings", Json{{"section", section}})->error, "Раздел настроек не поддерживается");
    EXPECT_EQ(call("open_system_settings")->error, "command open_system_settings missing required key section");
    EXPECT_EQ(fixture.opener.opened(), expected);
    fixture.opener.refuse_with("No handler for ms-settings");
    EXPECT_EQ(call("open_system_settings", Json{{"section", "sound"}})->error, "No handler for ms-settings");
}

TEST_F(OwnCommands, AvailabilityChecksOnThisPlatform) {
    EXPECT_EQ(call("pointer_click_available")->value_text, "true");
    EXPECT_EQ(call("voice_typing_available")->value_text, "false");
    // A session where the pointer service cannot work (Wayland): the click is not offered.
    fixture.pointer.refuse_session();
    EXPECT_EQ(call("pointer_click_available")->value_text, "false");
}

}  // namespace
