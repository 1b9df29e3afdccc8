#include "platform/local_socket.hpp"

#include "support/fake_daemon.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <array>
#include <fstream>
#include <span>
#include <string_view>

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

TEST(LocalSocket, ListenerTakesWhatAClientWroteWithoutWaiting) {
    test::RuntimeDir runtime;
    auto listener = listen_local_socket(runtime / "sock", 4);
    ASSERT_TRUE(listener) << listener.error().text;
    ASSERT_EQ(::fcntl(listener->get(), F_SETFL, ::fcntl(listener->get(), F_GETFL) | O_NONBLOCK), 0);
    EXPECT_EQ(accept_waiting_client(listener->get()).value(), std::nullopt);  // nobody there yet

    auto client = connect_local_socket(runtime / "sock");
    ASSERT_TRUE(client && *client);
    ASSERT_TRUE((*client)->write_all("hello"));
    auto accepted = accept_waiting_client(listener->get());
    ASSERT_TRUE(accepted && *accepted);
    const int fd = (*accepted)->get();
    EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

    std::array<char, 16> seen{};
    EXPECT_EQ(peek_arrived(fd, std::span(seen).first(3)), 3u);
    EXPECT_EQ(std::string_view(seen.data(), 3), "hel");
    EXPECT_EQ(peek_arrived(fd, seen), 5u);  // peeking takes nothing
    std::array<char, 5> taken{};
    EXPECT_TRUE(take_arrived(fd, taken));
    EXPECT_EQ(std::string_view(taken.data(), taken.size()), "hello");
    EXPECT_EQ(peek_arrived(fd, seen), 0u);  // all taken, and the call did not wait for more

    EXPECT_TRUE(send_without_waiting(fd, "ready"));
    std::array<char, 5> answer{};
    ASSERT_TRUE((*client)->read_exact(answer));
    EXPECT_EQ(std::string_view(answer.data(), answer.size()), "ready");
    client->reset();
    EXPECT_FALSE(send_without_waiting(fd, "ready"));  // the peer went: an error, not SIGPIPE
}

}  // namespace
}  // namespace orvane::platform
