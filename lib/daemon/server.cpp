// The daemon's event loop on standalone Asio, with C++20 coroutines. Everything but the
// chat workers runs on the thread that called run_daemon; the tasks interleave at their
// waits. Library exceptions stay inside: operations complete with error codes (as_tuple),
// and a connection task that throws ends only itself.
#include "daemon/server.hpp"

#include "api/api_client.hpp"
#include "api/chat.hpp"
#include "daemon/client.hpp"
#include "daemon/frames.hpp"
#include "daemon/worker_channel.hpp"
#include "platform/local_socket.hpp"
#include "platform/signals.hpp"

#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>

#include <array>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <list>
#include <mutex>
#include <memory>
#include <set>
#include <thread>
#include <variant>

namespace orvane::daemon {
namespace {

using asio::awaitable;
using asio::use_awaitable;
using asio::experimental::as_tuple;
using namespace asio::experimental::awaitable_operators;
using Socket = asio::local::stream_protocol::socket;

constexpr auto kAwait = as_tuple(use_awaitable);

// What a chat worker hands its connection: text deltas, then its outcome (none when the
// worker ended abnormally).
struct WorkerDone {
    std::optional<Result<api::Answer>> result;
};
using WorkerMessage = std::variant<std::string, WorkerDone>;
using Channel = WorkerChannel<WorkerMessage>;

// Blocking chat workers. A thread that has finished its chat waits for the next one rather
// than ending: starting a thread for every ask, and ending it (its stack given back, which
// flushes the address space on every processor the daemon ran on), cost about as much as
// the daemon's whole share of the ask. Idle threads end with the daemon.
class Workers {
public:
    ~Workers() { join_all(); }
    void start(std::function<void()> work) {
        {
            std::lock_guard lock(mutex_);
            if (idle_ > 0) {
                --idle_;
                queue_.push_back(std::move(work));
                wake_.notify_one();
                return;
            }
        }
        threads_.emplace_back([this, work = std::move(work)]() mutable { serve(std::move(work)); });
    }
    void join_all() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        wake_.notify_all();
        for (auto& thread : threads_)
            thread.join();
        threads_.clear();
        std::lock_guard lock(mutex_);
        ending_ = false;
        idle_ = 0;
    }

private:
    void serve(std::function<void()> work) {
        for (;;) {
            work();
            work = nullptr;
            std::unique_lock lock(mutex_);
            ++idle_;
            wake_.wait(lock, [&] { return ending_ || !queue_.empty(); });
            if (queue_.empty())
                return;  // ending, with nothing handed over
            work = std::move(queue_.front());
            queue_.pop_front();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;  // work handed to idle threads
    unsigned idle_ = 0;                        // threads waiting, less the work handed to them
    bool ending_ = false;
    std::list<std::thread> threads_;
};

// A served connection, reachable from the server so that stopping can cut it off.
struct Connection {
    explicit Connection(Socket s) : socket(std::move(s)) {}
    Socket socket;
    std::shared_ptr<Channel> channel;

    void cut() {
        asio::error_code ignored;
        socket.close(ignored);
        if (channel)
            channel->close();
    }
};

struct Server {
    Server(asio::io_context& io, const DaemonOptions& options, api::ApiAgent agent)
        : io(io), limits(options.limits), agent(std::move(agent)), acceptor(io), slot_free(io), idle(io) {}

    asio::io_context& io;
    DaemonLimits limits;
    api::ApiAgent agent;
    asio::local::stream_protocol::acceptor acceptor;
    asio::steady_timer slot_free;  // cancelled when a connection ends or a stop is asked for
    asio::steady_timer idle;
    std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
    std::set<std::shared_ptr<Connection>> connections;
    Workers workers;
    bool stopping = false;

    void request_stop() {
        stopping = true;
        slot_free.cancel();
        idle.cancel();
        asio::error_code ignored;
        acceptor.cancel(ignored);
    }
};

// Writes one whole message within the frame-write limit; false when that failed. The socket
// is non-blocking: a frame the socket's free buffer takes whole, as most do, goes out in one
// write with no timer and no wait on the reactor; only what it leaves waits, under the limit.
awaitable<bool> write_message(Socket& socket, const Result<std::string>& message, std::chrono::milliseconds limit) {
    if (!message)
        co_return false;
    asio::error_code ec;
    const std::size_t sent = socket.write_some(asio::buffer(*message), ec);
    if (ec && ec != asio::error::would_block && ec != asio::error::try_again)
        co_return false;
    if (!ec && sent == message->size())
        co_return true;
    const auto rest = asio::buffer(*message) + (ec ? 0 : sent);
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    auto done = co_await (asio::async_write(socket, rest, kAwait) || timer.async_wait(kAwait));
    co_return done.index() == 0 && !std::get<0>(std::get<0>(done));
}

awaitable<Result<Request>> receive_request(Socket& socket) {
    std::array<char, kLengthBytes> prefix{};
    auto head = co_await asio::async_read(socket, asio::buffer(prefix), kAwait);
    if (auto ec = std::get<0>(head))
        co_return fail(ec.message());
    auto length = check_frame_length(prefix);
    if (!length)
        co_return std::unexpected(length.error());
    std::string payload(*length, '\0');
    auto body = co_await asio::async_read(socket, asio::buffer(payload), kAwait);
    if (auto ec = std::get<0>(body))
        co_return fail(ec.message());
    co_return read_request(payload);
}

// Runs the chat request on a worker thread; its deltas and outcome go into `channel`.
void start_chat_worker(Server& server, std::shared_ptr<Channel> channel, Ask ask) {
    server.workers.start([&agent = server.agent, channel = std::move(channel), ask = std::move(ask)] {
        std::optional<Result<api::Answer>> result;
        try {
            result = api::chat_stream_task(agent, ask.messages, ask.role, ask.profile,
                                           [&](std::string_view text) -> Result<void> {
                                               if (channel->send(std::string(text)))
                                                   return {};
                                               return fail("Соединение с локальным клиентом закрыто");
                                           });
        } catch (...) {
            result.reset();  // an abnormal end: the connection ends without a final frame
        }
        channel->send(WorkerDone{std::move(result)});
    });
}

awaitable<void> relay_answer(Server& server, Connection& connection, Ask ask) {
    auto channel = std::make_shared<Channel>(server.io.get_executor(), server.limits.delta_channel);
    connection.channel = channel;
    start_chat_worker(server, channel, std::move(ask));
    for (;;) {
        auto message = co_await channel->receive();
        if (!message)
            co_return;
        if (auto* text = std::get_if<std::string>(&*message)) {
            // Named, not a temporary inside the co_await: g++ 12 may destroy such a one twice.
            auto bytes = write_frame(Delta{std::move(*text)});
            if (!co_await write_message(connection.socket, bytes, server.limits.frame_write))
                co_return;
            continue;
        }
        auto& result = std::get<WorkerDone>(*message).result;
        if (!result)
            co_return;
        Frame last =
            *result ? Frame(AnswerFrame{std::move(**result)}) : Frame(ErrorFrame{std::move(result->error().text)});
        auto bytes = write_frame(last);
        co_await write_message(connection.socket, bytes, server.limits.frame_write);
        co_return;
    }
}

// Reads the connection's request within the request-read limit, unless it came whole
// with the connection.
awaitable<std::optional<Request>> request_of(Server& server, Connection& connection, std::optional<Request> arrived) {
    if (arrived)
        co_return arrived;
    asio::steady_timer timer(server.io, server.limits.request_read);
    auto read = co_await (receive_request(connection.socket) || timer.async_wait(kAwait));
    if (read.index() != 0 || !std::get<0>(read))
        co_return std::nullopt;
    co_return std::move(*std::get<0>(read));
}

awaitable<void> serve_connection(Server& server, std::shared_ptr<Connection> connection,
                                 std::optional<Request> arrived) {
    auto request = co_await request_of(server, *connection, std::move(arrived));
    if (!request)
        co_return;
    if (std::holds_alternative<Ping>(*request)) {
        auto bytes = write_frame(Ready{});
        co_await write_message(connection->socket, bytes, server.limits.frame_write);
        co_return;
    }
    co_await relay_answer(server, *connection, std::get<Ask>(std::move(*request)));
}

void start_connection(Server& server, Socket socket, std::optional<Request> arrived) {
    auto connection = std::make_shared<Connection>(std::move(socket));
    server.connections.insert(connection);
    auto served = serve_connection(server, connection, std::move(arrived));
    asio::co_spawn(server.io, std::move(served), [&server, connection](std::exception_ptr) {
        // Closing ends the worker at its next delta; what was written reaches the client.
        connection->cut();
        server.connections.erase(connection);
        server.last_activity = std::chrono::steady_clock::now();
        server.slot_free.cancel();
    });
}

// What the client of a fresh connection has already written. A client writes its request in
// one piece before it reads, so it has mostly arrived whole by the time the connection is
// accepted: it is then taken and parsed at once, with no timer, no task and no wait on the
// reactor. A request still on its way, or one that does not parse, is only peeked at (the
// connection reads it under the request-read limit and ends as for any bad request); an
// error means the peeked bytes could not be taken and the connection is dropped.
Result<std::optional<Request>> waiting_request(int fd) {
    // Pings and most asks fit the first look; a longer request is looked at again whole.
    std::array<char, 4096> first;
    const std::size_t got = platform::peek_arrived(fd, first);
    if (got < kLengthBytes)
        return std::nullopt;
    auto length = check_frame_length(std::span<const char, kLengthBytes>(first.data(), kLengthBytes));
    if (!length)
        return std::nullopt;
    const std::size_t whole = kLengthBytes + *length;
    std::string longer;
    std::span<char> bytes(first.data(), whole);
    if (whole > first.size()) {
        if (got < first.size())
            return std::nullopt;
        longer.resize(whole);
        bytes = longer;
        if (platform::peek_arrived(fd, bytes) != whole)
            return std::nullopt;
    } else if (got < whole) {
        return std::nullopt;
    }
    auto request = read_request(std::string_view(bytes.data() + kLengthBytes, *length));
    if (!request)
        return std::nullopt;
    if (!platform::take_arrived(fd, bytes))
        return fail("the request could not be taken");
    return std::move(*request);
}

// A ping answered before the socket joins the event loop, so it costs about what a bare
// socket does. A short frame into a fresh socket's empty buffer is written whole; should it
// not be, the client sees the connection end, as after any failed write.
void answer_ping(int fd) {
    if (auto ready = write_frame(Ready{}))
        (void)platform::send_without_waiting(fd, *ready);
}

// Takes clients while fewer than the maximum are served; later ones wait in the socket's
// queue. The accept is never raced against a timer: a socket the system has already
// accepted would be dropped when the timer won, and its client would see a reset. The
// listening socket is non-blocking, so a client gone between readiness and accept is
// skipped.
awaitable<Result<void>> accept_loop(Server& server) {
    for (;;) {
        while (!server.stopping && server.connections.size() >= server.limits.max_connections) {
            server.slot_free.expires_at(asio::steady_timer::time_point::max());
            co_await server.slot_free.async_wait(kAwait);
        }
        if (server.stopping)
            co_return Result<void>{};
        auto [ec] = co_await server.acceptor.async_wait(asio::socket_base::wait_read, kAwait);
        if (server.stopping)
            co_return Result<void>{};
        if (ec)
            co_return fail(ec.message());
        auto waiting = platform::accept_waiting_client(server.acceptor.native_handle());
        if (!waiting)
            co_return std::unexpected(std::move(waiting.error()));
        if (!*waiting)
            continue;
        platform::UniqueFd accepted = std::move(**waiting);
        server.last_activity = std::chrono::steady_clock::now();
        // Only the daemon's own user is served; anyone else is closed on unanswered.
        if (!platform::check_peer_is_current_user(accepted.get()))
            continue;
        auto arrived = waiting_request(accepted.get());
        if (!arrived)
            continue;
        if (*arrived && std::holds_alternative<Ping>(**arrived)) {
            answer_ping(accepted.get());
            continue;
        }
        Socket socket(server.io);
        socket.assign(asio::local::stream_protocol(), accepted.get(), ec);
        if (!ec)
            socket.non_blocking(true, ec);
        if (ec)
            continue;
        accepted.release();
        start_connection(server, std::move(socket), std::move(*arrived));
    }
}

// Ends the daemon once the idle limit has passed since the last client came or went while
// nobody was served. A connection still served at the limit starts a fresh wait.
awaitable<void> watch_idle(Server& server) {
    for (;;) {
        server.idle.expires_at(server.last_activity + server.limits.idle);
        co_await server.idle.async_wait(kAwait);
        if (server.stopping)
            co_return;
        const auto now = std::chrono::steady_clock::now();
        if (!server.connections.empty())
            server.last_activity = now;
        else if (now >= server.last_activity + server.limits.idle)
            break;
    }
    server.request_stop();
}

// Start-up: the lock, the listening socket, the signals. Nothing is served before all stand.
Result<void> listen(Server& server, const std::filesystem::path& socket_path) {
    auto listener = platform::listen_local_socket(socket_path, asio::socket_base::max_listen_connections);
    if (!listener)
        return std::unexpected(listener.error());
    asio::error_code ec;
    server.acceptor.assign(asio::local::stream_protocol(), listener->get(), ec);
    if (ec)
        return fail(ec.message());
    listener->release();
    server.acceptor.non_blocking(true, ec);
    if (ec)
        return fail(ec.message());
    return {};
}

}  // namespace

Result<void> run_daemon() { return run_daemon(DaemonOptions{}); }

Result<void> run_daemon(const DaemonOptions& options) {
    platform::ignore_sigpipe();
    auto socket_path = daemon_socket_path(true);
    if (!socket_path)
        return std::unexpected(socket_path.error());
    auto lock = platform::lock_user_socket(socket_path->value().string() + ".lock");
    if (!lock)
        return std::unexpected(lock.error());

    try {
        asio::io_context io(1);
        Server server(io, options, options.http ? api::build_api_agent(*options.http) : api::build_api_agent());
        if (auto r = listen(server, **socket_path); !r)
            return r;

        asio::signal_set signals(io);
        if (options.console_signals) {
            asio::error_code ec;
            signals.add(SIGINT, ec);
            if (!ec)
                signals.add(SIGTERM, ec);
            if (ec)
                return fail("Не удалось установить обработчик прерывания: " + ec.message());
            signals.async_wait([&server](asio::error_code error, int) {
                if (!error)
                    server.request_stop();
            });
        }
        std::stop_callback on_stop(options.stop,
                                   [&io, &server] { asio::post(io, [&server] { server.request_stop(); }); });

        Result<void> outcome;
        asio::co_spawn(io, watch_idle(server), asio::detached);
        asio::co_spawn(io, accept_loop(server), [&](std::exception_ptr error, Result<void> result) {
            outcome = error ? fail("Локальный процесс остановлен из-за внутренней ошибки") : std::move(result);
            server.request_stop();
            signals.cancel();
            asio::error_code ignored;
            server.acceptor.close(ignored);
            for (auto& connection : std::set(server.connections))
                connection->cut();
        });
        io.run();
        // Workers may still be in their chat requests; each ends at its next delta or when its
        // request ends. Their last wake-ups are then run so nothing outlives the loop.
        server.workers.join_all();
        io.restart();
        io.poll();
        asio::error_code ignored;
        std::filesystem::remove(**socket_path, ignored);
        return outcome;
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}

}  // namespace orvane::daemon
