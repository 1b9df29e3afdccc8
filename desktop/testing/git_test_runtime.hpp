// Tests of the Git runs: a temporary Git world and a runtime to await the runs on.
#pragma once
#include "desktop/host/runtime.hpp"
#include "desktop/src/shell/children.hpp"
#include "support/git_world.hpp"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

namespace orvane::desktop::repo_tools {

class GitRuntimeTest : public test::GitWorld {
protected:
    template <class T>
    Result<T> await(asio::awaitable<Result<T>> work) {
        return asio::co_spawn(runtime.executor(), std::move(work), asio::use_future).get();
    }

    shell::ChildRegistry children;
    host::Runtime runtime{{.async_threads = 1, .blocking_threads = 2}};  // joined first
};

}  // namespace orvane::desktop::repo_tools
