#include "platform/profile_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;

class ProfileDir : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        root_ = fs::temp_directory_path() / ("orvane-profile-" + std::to_string(random()));
        home_ = root_ / "home";
        fs::create_directories(home_);
        for (auto name : {"HOME", "XDG_DATA_HOME"})
            if (const char* v = std::getenv(name))
                saved_.emplace_back(name, v);
            else
                saved_.emplace_back(name, std::nullopt);
        ::setenv("HOME", home_.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
    }
    void TearDown() override {
        for (auto& [name, value] : saved_)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        fs::remove_all(root_);
    }

    static std::string error_of(const Result<fs::path>& r) { return r ? "ok" : r.error().text; }

    fs::path root_, home_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(ProfileDir, CreatesAPrivateFolderInTheDataHome) {
    auto dir = profile_dir();
    ASSERT_TRUE(dir) << dir.error().text;
    EXPECT_EQ(*dir, home_ / ".local" / "share" / "Orvane");
    struct stat st;
    ASSERT_EQ(::lstat(dir->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(profile_dir(), dir);  // an existing folder is fine

    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    EXPECT_EQ(profile_dir(), home_ / "data" / "Orvane");
    ::setenv("XDG_DATA_HOME", "", 1);  // empty counts as unset
    EXPECT_EQ(profile_dir(), home_ / ".local" / "share" / "Orvane");
}

TEST_F(ProfileDir, RefusesWhatIsNotTheUsersOwnFolder) {
    ::unsetenv("HOME");
    EXPECT_EQ(error_of(profile_dir()), kProfileMissing);
    ::setenv("HOME", "relative/home", 1);
    EXPECT_EQ(error_of(profile_dir()), kProfileMissing);
    ::setenv("HOME", home_.c_str(), 1);

    for (auto data : {"relative", "/tmp", "../x"}) {
        ::setenv("XDG_DATA_HOME", data, 1);
        EXPECT_EQ(error_of(profile_dir()), kProfileOutside) << data;
    }
    ::setenv("XDG_DATA_HOME", (home_.string() + "/../elsewhere").c_str(), 1);
    EXPECT_EQ(error_of(profile_dir()), kProfileOutside);
    EXPECT_FALSE(fs::exists(root_ / "elsewhere"));

    ::setenv("XDG_DATA_HOME", (home_ / "linked").c_str(), 1);
    fs::create_directories(home_ / "linked");
    fs::create_directories(root_ / "target");
    fs::create_directory_symlink(root_ / "target", home_ / "linked" / "Orvane");
    EXPECT_EQ(error_of(profile_dir()), kProfileOutside);

    ::setenv("XDG_DATA_HOME", (home_ / "open").c_str(), 1);
    fs::create_directories(home_ / "open" / "Orvane");
    fs::permissions(home_ / "open" / "Orvane", fs::perms::all);
    EXPECT_EQ(error_of(profile_dir()), kProfileOutside);

    if (::geteuid() == 0) {
        ::setenv("XDG_DATA_HOME", (home_ / "foreign").c_str(), 1);
        fs::create_directories(home_ / "foreign" / "Orvane");
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        ASSERT_EQ(::chown((home_ / "foreign" / "Orvane").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        EXPECT_EQ(error_of(profile_dir()), kProfileOutside);
    }
}

}  // namespace
}  // namespace orvane::platform
