#include "platform/local_socket.hpp"

#include "support/fake_daemon.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;

TEST(LocalSocket, OneLockHolderAtATime) {
    test::RuntimeDir runtime;
    auto first = lock_user_socket(runtime / "d.lock");
    ASSERT_TRUE(first) << first.error().text;
    auto second = lock_user_socket(runtime / "d.lock");
    ASSERT_FALSE(second);
    EXPECT_NE(second.error().text.find("Address already in use"), std::string::npos) << second.error().text;
    EXPECT_EQ(fs::status(runtime / "d.lock").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    first->reset();
    EXPECT_TRUE(lock_user_socket(runtime / "d.lock"));
}

TEST(LocalSocket, ListenReplacesAStaleSocketButNothingElse) {
    test::RuntimeDir runtime;
    fs::path path = runtime / "sock";
    {
        auto stale = listen_local_socket(path, 4);
        ASSERT_TRUE(stale) << stale.error().text;
    }
    EXPECT_EQ(connect_local_socket(path).value(), std::nullopt);  // refused: nobody listens
    auto listener = listen_local_socket(path, 4);
    ASSERT_TRUE(listener) << listener.error().text;
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    auto stream = connect_local_socket(path);
    ASSERT_TRUE(stream && *stream);
    EXPECT_TRUE(check_peer_is_current_user((*stream)->native_handle()));

    std::ofstream(runtime / "file") << "keep";
    EXPECT_FALSE(listen_local_socket(runtime / "file", 4));
    EXPECT_TRUE(fs::is_regular_file(runtime / "file"));
}

TEST(LocalSocket, UsesTheRuntimeFolderOnlyWhenItIsPrivate) {
    test::RuntimeDir runtime;
    EXPECT_EQ(user_socket_folder(false).value(), runtime.path());
    fs::permissions(runtime.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    auto other = user_socket_folder(false);
    EXPECT_TRUE(!other || !*other || **other != runtime.path());
}

}  // namespace
}  // namespace orvane::platform
