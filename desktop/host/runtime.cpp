#include "runtime.hpp"

namespace orvane::desktop::host {

Runtime::Runtime(RuntimeOptions options)
    : io_guard_(asio::make_work_guard(io_)),
      sync_guard_(asio::make_work_guard(sync_)),
      pool_(std::max(1u, options.blocking_threads)) {
    for (unsigned i = 0; i < std::max(1u, options.async_threads); ++i)
        threads_.emplace_back([this] { io_.run(); });
    threads_.emplace_back([this] { sync_.run(); });
}

Runtime::~Runtime() {
    io_guard_.reset();
    sync_guard_.reset();
    io_.stop();
    sync_.stop();
    pool_.stop();
    pool_.join();
    for (auto& thread : threads_)
        thread.join();
}

void Runtime::run_sync(std::function<void()> work) { asio::post(sync_, std::move(work)); }

}  // namespace orvane::desktop::host
