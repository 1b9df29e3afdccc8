// Real git in a temporary world: HOME, the XDG folders and the profile folder lie in the
// test's own folder, so nothing of the developer's configuration is read or written, and the
// variables that would point Git elsewhere are removed for the test's scope.
#pragma once
#include "platform/process.hpp"
#include "platform/program_lookup.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orvane::test {

class GitWorld : public ::testing::Test {
protected:
    GitWorld() {
        std::filesystem::create_directories(temp / "home");
        env.set("HOME", (temp / "home").string())
            .set("XDG_CONFIG_HOME", (temp / "home/.config").string())
            .set("XDG_DATA_HOME", (temp / "home/.local/share").string())
            .set("LC_ALL", "C")
            .set("LANGUAGE", std::nullopt);
        for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_COMMON_DIR"})
            env.set(name, std::nullopt);
    }

    // Runs git for the test's own set-up (the user's plain git, hooks and all), answering its
    // standard output.
    std::string git(const std::filesystem::path& folder, std::vector<std::string> args, bool must_succeed = true) {
        platform::Command command{.program = *platform::find_program("git"), .timeout = std::chrono::seconds(60)};
        command.args = std::move(args);
        command.cwd = folder;
        command.env.set("PATH", "/usr/bin:/bin");
        command.env.set("HOME", (temp / "home").string());
        command.env.set("GIT_CONFIG_NOSYSTEM", "1");
        command.env.set("LC_ALL", "C");
        for (const char* role : {"AUTHOR", "COMMITTER"}) {
            command.env.set(std::string("GIT_") + role + "_NAME", "Test");
            command.env.set(std::string("GIT_") + role + "_EMAIL", "test@example.invalid");
        }
        auto result = platform::run_process(command);
        EXPECT_TRUE(result);
        if (!result)
            return {};
        if (must_succeed) {
            EXPECT_TRUE(result->exit.success()) << result->err.bytes;
        }
        return result->out.bytes;
    }

    // A repository with one commit of README.md on `main`; `init` adds options to git init.
    std::filesystem::path make_repo(const std::string& name, std::vector<std::string> init = {}) {
        const std::filesystem::path repo = temp / name;
        std::filesystem::create_directories(repo);
        std::vector<std::string> args = {"init", "-q", "-b", "main"};
        args.insert(args.end(), init.begin(), init.end());
        git(repo, args);
        write(repo / "README.md", "hello\n");
        git(repo, {"add", "README.md"});
        git(repo, {"commit", "-q", "-m", "first"});
        return repo;
    }

    static void write(const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    TempFolder temp{"orvane-git-"};
    ScopedEnv env;
};

}  // namespace orvane::test
