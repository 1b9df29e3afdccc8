// The two dependency commands through the dispatcher: where Node.js is looked for, what is
// refused before anything runs, and one real install with the test registry.
#include "desktop/src/npm/npm_commands.hpp"

#include "core/test_hooks.hpp"
#include "desktop/testing/context_fixture.hpp"
#include "desktop/src/npm/npm_install.hpp"
#include "platform/process.hpp"
#include "support/https_peer.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"
#include "workspace/project.hpp"

#include <gtest/gtest.h>

namespace orvane::desktop::npm {
namespace {

namespace fs = std::filesystem;
using commands::fake::ContextFixture;
using host::Json;

class NpmCommands : public ::testing::Test {
protected:
    std::string call(std::string name, Json args = Json::object()) {
        auto reply = fixture_.invoke(npm_commands(), std::move(name), std::move(args)).reply();
        if (!reply)
            return "no single answer";
        return reply->error ? "error: " + *reply->error : reply->value_text;
    }
    void open_project() {
        auto root = workspace::open_project(project_.string());
        ASSERT_TRUE(root) << root.error().text;
        **fixture_.local.project.lock() = projects::OpenProject{std::move(*root), {}};
    }
    bool operation_idle() { return !fixture_.local.operation.lock().value()->has_value(); }

    ContextFixture fixture_;
    test::TempFolder work_{"orvane-npm-commands-"};
    fs::path project_ = work_ / "project";
};

TEST_F(NpmCommands, NodeIsLookedForOnlyAtTheFixedPlaces) {
    EXPECT_EQ(call("npm_available"), "true") << "scripts/bootstrap installs Node.js with npm";
    if (!test_hooks::kEnabled)
        GTEST_SKIP();
    test::ScopedEnv root("ORVANE_TEST_SYSTEM_ROOT", work_.path().string());
    EXPECT_EQ(call("npm_available"), "false");
    fs::create_directories(project_);
    open_project();
    EXPECT_EQ(call("install_npm", {{"project", project_.string()}}), "error: Нужны установленные Node.js и npm");
    EXPECT_TRUE(operation_idle());
}

TEST_F(NpmCommands, RefusesWhileAnotherOperationRunsOrAnotherProjectIsOpen) {
    fs::create_directories(project_);
    EXPECT_EQ(call("install_npm", {{"project", project_.string()}}), "error: Откройте папку проекта");
    open_project();
    **fixture_.local.operation.lock() = projects::AgentOperation{};
    EXPECT_EQ(call("install_npm", {{"project", project_.string()}}), "error: Дождитесь завершения текущей задачи");
    fixture_.local.operation.lock().value()->reset();
    EXPECT_EQ(call("install_npm", {{"project", project_.string()}}),
              "error: Нужен обычный файл package.json в корне проекта");
    EXPECT_TRUE(operation_idle());
}

TEST_F(NpmCommands, InstallsFromTheTestRegistry) {
    if (!test_hooks::kEnabled)
        GTEST_SKIP() << "the registry address is a test hook";
    test::HttpsPeer registry(test::HttpsPeer::Kind::static_files, work_ / "registry");
    ASSERT_TRUE(registry.ok());
    auto made = platform::run_process(
        {.program = "/usr/bin/python3",
         .args = {ORVANE_SOURCE_DIR "/tests/support/npm_fixture.py", (work_ / "registry").string(), project_.string(),
                  registry.url("/"), (work_ / "marker").string()},
         .timeout = std::chrono::seconds(120)});
    ASSERT_TRUE(made && made->exit.success());
    test::ScopedEnv hooks("ORVANE_TEST_NPM_REGISTRY", registry.url("/"));
    hooks.set("ORVANE_TEST_CA_FILE", registry.ca_file());
    open_project();
    EXPECT_EQ(call("install_npm", {{"project", project_.string()}}), "null");
    EXPECT_TRUE(fs::is_directory(project_ / "node_modules/probe-a"));
    EXPECT_EQ(fixture_.children.size(), 0u) << "npm's group is registered only while it runs";
    EXPECT_TRUE(operation_idle());
}

}  // namespace
}  // namespace orvane::desktop::npm
