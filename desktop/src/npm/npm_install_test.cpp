// The install against real npm and a static HTTPS registry made for the test: the packages
// are packed and their integrity computed by tests/support/npm_fixture.py.
#include "desktop/src/npm/npm_install.hpp"

#include "desktop/src/npm/npm_rules.hpp"
#include "platform/process.hpp"
#include "support/https_peer.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace orvane::desktop::npm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Whether any process still belongs to the group that `leader` led.
bool group_alive(int leader) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        int parent = 0, group = 0;
        if (rest >> state >> parent >> group && group == leader)
            return true;
    }
    return false;
}

std::string run_text(const fs::path& program, std::vector<std::string> args) {
    auto ran =
        platform::run_process({.program = program, .args = std::move(args), .timeout = std::chrono::seconds(120)});
    return ran ? ran->out.bytes : ran.error().text;
}

class NpmInstall : public ::testing::Test {
protected:
    void SetUp() override {
        auto tools = find_node_npm();
        ASSERT_TRUE(tools) << "Node.js with npm is needed (scripts/bootstrap)";
        run_.tools = *tools;
        run_.root = project_;
        run_.on_start = [this](int pid) {
            pid_ = pid;
            if (while_npm_runs_)
                while_npm_runs_();
            return std::shared_ptr<void>();
        };
    }

    // A registry (static files, or one that never answers) and the project that uses it.
    void serve(test::HttpsPeer::Kind kind, bool bad_integrity = false) {
        peer_.emplace(kind, work_ / "registry");
        ASSERT_TRUE(peer_->ok());
        run_.registry = peer_->url("/");
        ca_.set("ORVANE_TEST_CA_FILE", peer_->ca_file());
        std::vector<std::string> args = {ORVANE_SOURCE_DIR "/tests/support/npm_fixture.py",
                                         (work_ / "registry").string(), project_.string(), run_.registry,
                                         marker_.string()};
        if (bad_integrity)
            args.push_back("--bad-integrity");
        auto made =
            platform::run_process({.program = "/usr/bin/python3", .args = args, .timeout = std::chrono::seconds(120)});
        ASSERT_TRUE(made && made->exit.success()) << (made ? made->err.bytes : made.error().text);
    }

    // Whatever the outcome: no private folder, no npm process, no install script run.
    void expect_clean() {
        for (const auto& entry : fs::directory_iterator(project_))
            EXPECT_FALSE(entry.path().filename().string().starts_with(kTempPrefix)) << entry.path();
        EXPECT_NE(pid_, 0) << "npm was started";
        EXPECT_FALSE(group_alive(pid_));
        EXPECT_FALSE(fs::exists(marker_)) << "an install script ran";
    }

    test::TempFolder work_{"orvane-npm-install-"};
    fs::path project_ = work_ / "project";
    fs::path marker_ = work_ / "script-ran";
    std::optional<test::HttpsPeer> peer_;
    test::ScopedEnv ca_;
    InstallRun run_;
    int pid_ = 0;
    std::function<void()> while_npm_runs_;
};

TEST_F(NpmInstall, InstallsFromTheLockFileWithoutRunningScripts) {
    serve(test::HttpsPeer::Kind::static_files);
    auto installed = install_dependencies(run_);
    ASSERT_TRUE(installed) << installed.error().text;
    EXPECT_TRUE(fs::is_regular_file(project_ / "node_modules/probe-b/index.js"));
    const fs::path bin = project_ / "node_modules/.bin/probe-a";
    EXPECT_TRUE(fs::is_symlink(bin));
    EXPECT_EQ(run_text(run_.tools.node, {bin.string()}), "probe-a ran with probe-b\n")
        << "the link works after the move";
    expect_clean();
}

TEST_F(NpmInstall, AnIntegrityMismatchFailsAndLeavesNoNodeModules) {
    serve(test::HttpsPeer::Kind::static_files, true);
    auto installed = install_dependencies(run_);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().text, kNpmFailed);
    EXPECT_FALSE(fs::exists(project_ / "node_modules"));
    expect_clean();
}

TEST_F(NpmInstall, PackageFilesChangedDuringTheRunKeepTheResultOut) {
    serve(test::HttpsPeer::Kind::static_files);
    while_npm_runs_ = [this] { std::ofstream(project_ / "package.json", std::ios::app) << " "; };
    auto installed = install_dependencies(run_);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().text, kChangedMeanwhile);
    EXPECT_FALSE(fs::exists(project_ / "node_modules"));
    expect_clean();
}

TEST_F(NpmInstall, ARegistryThatNeverAnswersEndsAtTheLimit) {
    serve(test::HttpsPeer::Kind::silent);
    run_.limit = 3s;
    auto installed = install_dependencies(run_);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().text, kTimedOut);
    EXPECT_FALSE(fs::exists(project_ / "node_modules"));
    expect_clean();
}

TEST_F(NpmInstall, RefusesBeforeNpmRuns) {
    serve(test::HttpsPeer::Kind::static_files);
    run_.registry = peer_->url("/");
    std::ifstream lock_file(project_ / "package-lock.json");
    const std::string lock((std::istreambuf_iterator<char>(lock_file)), {});
    auto write = [&](const char* name, std::string_view bytes) {
        std::ofstream(project_ / name, std::ios::binary | std::ios::trunc) << bytes;
    };
    struct Row {
        std::string what;
        std::function<void()> change;
        std::string error;
    } rows[] = {
        {"a byte-order mark", [&] { write("package.json", "\xEF\xBB\xBF{}"); }, std::string(kBadManifestJson)},
        {"a lock that is not JSON", [&] { write("package-lock.json", "{"); }, std::string(kBadLockJson)},
        {"workspaces", [&] { write("package.json", R"({"workspaces": null})"); }, std::string(kUseTerminal)},
        {"another registry",
         [&] {
             std::string moved = lock;
             for (std::size_t at; (at = moved.find(run_.registry)) != std::string::npos;)
                 moved.replace(at, run_.registry.size(), "https://registry.evil.org/");
             write("package-lock.json", moved);
         },
         std::string(kNeedLockV3)},
        {"a lock that is a link",
         [&] {
             fs::rename(project_ / "package-lock.json", work_ / "lock.json");
             fs::create_symlink(work_ / "lock.json", project_ / "package-lock.json");
         },
         "Нужен обычный файл package-lock.json в корне проекта"},
        {"an empty node_modules", [&] { fs::create_directory(project_ / "node_modules"); },
         std::string(kNodeModulesExists)},
    };
    for (const Row& row : rows) {
        serve(test::HttpsPeer::Kind::static_files);  // a fresh project each time
        fs::remove_all(project_ / "node_modules");
        row.change();
        auto installed = install_dependencies(run_);
        ASSERT_FALSE(installed) << row.what;
        EXPECT_EQ(installed.error().text, row.error) << row.what;
        EXPECT_EQ(pid_, 0) << row.what << ": npm was started";
        fs::remove_all(project_);
    }
}

}  // namespace
}  // namespace orvane::desktop::npm
