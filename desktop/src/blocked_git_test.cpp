// Every command that runs Git, on a repository whose configuration includes a FIFO: Git opens
// it and waits for a writer that never comes. Each command answers once its Git run reaches
// its limit and leaves no Git process behind; opening a project holds no lock while its Git
// runs, so the commands behind its locks answer meanwhile.
#include "desktop/src/command_table.hpp"
#include "desktop/testing/context_fixture.hpp"
#include "platform/process.hpp"
#include "support/git_world.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

namespace orvane::desktop {
namespace {

namespace fs = std::filesystem;
using host::Json;

constexpr std::string_view kGitLate = "Git не ответил вовремя";

// Whether a process works in `folder` or below it (Git runs in the project).
bool process_works_in(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        std::error_code unreadable;
        const fs::path cwd = fs::read_symlink(it->path() / "cwd", unreadable);
        if (!unreadable && (cwd == folder || cwd.string().starts_with(folder.string() + "/")))
            return true;
    }
    return false;
}

class BlockedGit : public test::GitWorld {
protected:
    void SetUp() override {
        repo_ = fs::canonical(make_repo("shop"));
        const fs::path fifo = temp / "held";
        ASSERT_TRUE(platform::run_process(
            {.program = "/usr/bin/mkfifo", .args = {fifo.string()}, .timeout = std::chrono::seconds(10)}));
        std::ofstream(repo_ / ".git/config", std::ios::app) << "[include]\n\tpath = " << fifo.string() << "\n";
        auto rows = commands::command_table();
        ASSERT_TRUE(rows) << rows.error().text;
        rows_ = std::move(*rows);
    }
    commands::fake::ContextFixture::Outcome call(std::string name, Json args) {
        return fixture_.invoke(rows_, std::move(name), std::move(args));
    }

    commands::fake::ContextFixture fixture_;
    commands::CommandRows rows_;
    fs::path repo_;
};

TEST_F(BlockedGit, EveryGitCommandAnswersAtItsLimitAndLeavesNoGitBehind) {
    // Opening answers without the branch; the project is then open for the other commands.
    auto opened = call("open_workspace", {{"path", repo_.string()}}).reply();
    ASSERT_TRUE(opened && !opened->error) << (opened ? *opened->error : "no single answer");
    EXPECT_EQ(Json::parse(opened->value_text)["branch"], nullptr);
    EXPECT_FALSE(process_works_in(repo_));

    const std::string project = repo_.string();
    const std::pair<std::string, Json> blocked[] = {
        {"git_overview", {{"project", project}}},
        {"git_review", {{"project", project}}},
        {"git_worktrees", {{"project", project}}},
        {"git_create_worktree", {{"project", project}, {"name", "fix"}}},
    };
    for (const auto& [name, args] : blocked) {
        auto reply = call(name, args).reply();
        ASSERT_TRUE(reply) << name << ": no single answer";
        EXPECT_EQ(reply->error.value_or("answered " + reply->value_text), kGitLate) << name;
        EXPECT_FALSE(process_works_in(repo_)) << name;
        auto next = call("recent_workspaces", Json::object()).reply();
        EXPECT_TRUE(next && !next->error) << name;
    }
}

TEST_F(BlockedGit, CommandsBehindTheOpeningsLocksAnswerWhileItsGitWaits) {
    auto opening = std::async(std::launch::async, [&] { return call("open_workspace", {{"path", repo_.string()}}); });
    for (int i = 0; i < 500 && !process_works_in(repo_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(process_works_in(repo_)) << "the opening's Git run never started";
    auto next = call("recent_workspaces", Json::object()).reply();
    EXPECT_TRUE(next && !next->error);
    EXPECT_TRUE(process_works_in(repo_)) << "recent_workspaces waited for the opening's Git run";
    auto opened = opening.get().reply();
    EXPECT_TRUE(opened && !opened->error);
}

}  // namespace
}  // namespace orvane::desktop
