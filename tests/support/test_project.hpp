// A project folder for the workspace tests, inside a temporary folder that also serves as
// HOME and XDG_CONFIG_HOME, so that no user's global Git ignore file plays along.
#pragma once
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"
#include "workspace/project.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orvane::test {

class TestProject {
public:
    TestProject() {
        std::filesystem::create_directories(dir_);
        env_.set("HOME", (temp_ / "home").string()).set("XDG_CONFIG_HOME", (temp_ / "home" / ".config").string());
    }

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path temp() const { return temp_.path(); }
    std::filesystem::path operator/(const std::filesystem::path& rel) const { return dir_ / rel; }

    void write(const std::filesystem::path& rel, std::string_view bytes) const {
        const auto path = dir_ / rel;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string read(const std::filesystem::path& rel) const {
        std::ifstream in(dir_ / rel, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    workspace::ProjectRoot open(bool walk = false) const {
        auto project = workspace::open_project(dir_.string());
        EXPECT_TRUE(project) << project.error().text;
        if (walk)
            project->dir = std::move(project->dir).resolving_by_walk();
        return std::move(*project);
    }

    // Temporary files of the edits that were left behind anywhere in the project.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_))
            if (entry.path().filename().string().starts_with(".orvane-"))
                found.push_back(entry.path().string());
        return found;
    }

private:
    TempFolder temp_{"orvane-workspace-"};
    std::filesystem::path dir_ = temp_ / "project";
    ScopedEnv env_;
};

// For tests that make many folders: removing them is slow on some disks, so the project
// lives in memory where the system offers it. Construct before the TestProject.
inline ScopedEnv temp_in_memory() {
    return ScopedEnv("TMPDIR",
                     std::filesystem::is_directory("/dev/shm") ? std::optional<std::string>("/dev/shm") : std::nullopt);
}

inline std::string error_text(const auto& result) { return result ? std::string("ok") : result.error().text; }

}  // namespace orvane::test
