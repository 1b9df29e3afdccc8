#include "desktop/src/shell/automation.hpp"

#include "core/json.hpp"
#include "platform/local_socket.hpp"

#include <asio/buffer.hpp>
#include <asio/io_context.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/post.hpp>
#include <asio/read_until.hpp>
#include <asio/write.hpp>
#include <deque>
#include <thread>

namespace orvane::desktop::shell {
namespace {

using Socket = asio::local::stream_protocol::socket;
constexpr std::size_t kMaxRequestBytes = 16u << 20;

// Installed in the page on first use; it survives until the page goes.
constexpr std::string_view kPageHelper = R"js(
if (!window.__orvaneAutomation) {
  const queue = [];
  let wake = null;
  const channels = new Map();
  const push = (message) => {
    queue.push(JSON.stringify(message));
    if (wake) { const w = wake; wake = null; w(); }
  };
  const text = (error) => typeof error === "string" ? error : String((error && error.message) || error);
  const revive = (value) => {
    if (Array.isArray(value)) return value.map(revive);
    if (value === null || typeof value !== "object") return value;
    const keys = Object.keys(value);
    if (keys.length === 1 && keys[0] === "$channel") {
      const channel = channels.get(value.$channel);
      if (!channel) throw new Error("no page channel " + value.$channel);
      return channel;
    }
    const out = {};
    for (const key of keys) out[key] = revive(value[key]);
    return out;
  };
  Object.defineProperty(window, "__orvaneAutomation", { value: Object.freeze({
    invoke(id, name, args) {
      let revived;
      try { revived = revive(args); } catch (error) { push({ id, error: text(error) }); return; }
      window.__ORVANE__.invoke(name, revived).then(
        (ok) => push({ id, ok: ok === undefined ? null : ok }),
        (error) => push({ id, error: text(error) }));
    },
    channel(id) {
      let channel = null;
      channel = new window.__ORVANE__.Channel((message) => push({ channel: channel.id, message }));
      channels.set(channel.id, channel);
      push({ id, ok: channel.id });
    },
    async next() {
      while (!queue.length) await new Promise((resolve) => { wake = resolve; });
      return queue.splice(0);
    },
  }) });
}
)js";

std::string with_helper(std::string_view body) { return std::string(kPageHelper) + std::string(body); }

}  // namespace

std::string take_request_line(std::string& buffer, std::size_t n) {
    std::string line = buffer.substr(0, n - 1);
    buffer.erase(0, n);
    if (buffer.capacity() > kKeptReadBytes)
        buffer.shrink_to_fit();
    return line;
}

struct AutomationServer::State : std::enable_shared_from_this<AutomationServer::State> {
    host::WindowHost& windows;
    std::string label;
    asio::io_context io;
    asio::local::stream_protocol::acceptor acceptor{io};
    std::shared_ptr<Socket> client;  // the latest connection gets every reply
    std::deque<std::string> outgoing;
    bool writing = false;
    std::uint64_t generation = 0;  // of the forwarding loop, one per page load
    std::thread thread;

    State(host::WindowHost& w, std::string l) : windows(w), label(std::move(l)) {}

    // io thread from here on
    void send(std::string line) {
        if (!client)
            return;
        line += '\n';
        outgoing.push_back(std::move(line));
        if (!writing)
            write_next();
    }

    void write_next() {
        if (outgoing.empty() || !client) {
            writing = false;
            return;
        }
        writing = true;
        auto socket = client;
        asio::async_write(*socket, asio::buffer(outgoing.front()),
                          [self = shared_from_this(), socket](std::error_code error, std::size_t) {
                              self->outgoing.pop_front();
                              if (error && socket == self->client)
                                  self->client.reset();
                              self->write_next();
                          });
    }

    void post_send(std::string line) {
        asio::post(io, [self = shared_from_this(), line = std::move(line)]() mutable { self->send(std::move(line)); });
    }

    void accept() {
        acceptor.async_accept([self = shared_from_this()](std::error_code error, Socket socket) {
            if (error)
                return;
            if (platform::check_peer_is_current_user(socket.native_handle())) {
                self->client = std::make_shared<Socket>(std::move(socket));
                self->outgoing.clear();
                self->writing = false;
                self->read(self->client, std::make_shared<std::string>());
            }
            self->accept();
        });
    }

    void read(std::shared_ptr<Socket> socket, std::shared_ptr<std::string> buffer) {
        asio::async_read_until(*socket, asio::dynamic_buffer(*buffer, kMaxRequestBytes), '\n',
                               [self = shared_from_this(), socket, buffer](std::error_code error, std::size_t n) {
                                   if (error)
                                       return;
                                   self->request(take_request_line(*buffer, n));
                                   self->read(socket, buffer);
                               });
    }

    void reply_error(const std::string& id, std::string_view text) {
        std::string line = R"({"id":)" + id + R"(,"error":)";
        core::json::write_string(line, text);
        send(line + "}");
    }

    // Runs a page script whose outcome arrives through the page queue; only a failure of the
    // script itself is answered here.
    void run_queued(const std::string& id, std::string body) {
        windows.call_async_function(
            label, with_helper(body), [self = shared_from_this(), id](Result<std::string> done) {
                if (!done)
                    asio::post(self->io, [self, id, text = done.error().text] { self->reply_error(id, text); });
            });
    }

    void request(const std::string& line) {
        auto parsed = core::json::parse(line);
        if (!parsed || !parsed->is_object() || !parsed->contains("id"))
            return reply_error("null", "an automation request is one JSON object with an id");
        const nlohmann::json& value = *parsed;
        std::string id = core::json::compact(value.at("id"));
        if (auto name = value.find("invoke"); name != value.end() && name->is_string()) {
            nlohmann::json args = value.value("args", nlohmann::json::object());
            return run_queued(id, "window.__orvaneAutomation.invoke(" + id + "," + core::json::compact(*name) + "," +
                                      core::json::compact(args) + "); return null;");
        }
        if (value.value("channel", false) == true)
            return run_queued(id, "window.__orvaneAutomation.channel(" + id + "); return null;");
        if (auto script = value.find("eval"); script != value.end() && script->is_string()) {
            windows.call_async_function(label, script->get<std::string>(),
                                        [self = shared_from_this(), id](Result<std::string> done) {
                                            asio::post(self->io, [self, id, done = std::move(done)] {
                                                if (done)
                                                    self->send(R"({"id":)" + id + R"(,"ok":)" + *done + "}");
                                                else
                                                    self->reply_error(id, done.error().text);
                                            });
                                        });
            return;
        }
        reply_error(id, "unknown automation request");
    }

    // One outstanding wait for the page's queue at a time; a new page starts a new loop.
    void forward(std::uint64_t loop) {
        windows.call_async_function(label, with_helper("return await window.__orvaneAutomation.next();"),
                                    [self = shared_from_this(), loop](Result<std::string> batch) {
                                        asio::post(self->io, [self, loop, batch = std::move(batch)] {
                                            if (loop != self->generation || !batch)
                                                return;
                                            auto lines = core::json::parse(*batch);
                                            if (lines && lines->is_array())
                                                for (const auto& line : *lines)
                                                    if (line.is_string())
                                                        self->send(line.get<std::string>());
                                            self->forward(loop);
                                        });
                                    });
    }
};

Result<std::shared_ptr<AutomationServer>> AutomationServer::start(const std::filesystem::path& path,
                                                                  host::WindowHost& windows, std::string label) {
    auto fd = platform::listen_local_socket(path, 4);
    if (!fd)
        return std::unexpected(fd.error());
    auto state = std::make_shared<State>(windows, std::move(label));
    std::error_code error;
    state->acceptor.assign(asio::local::stream_protocol(), fd->release(), error);
    if (error)
        return fail(error.message());
    state->accept();
    state->thread = std::thread([state] { state->io.run(); });
    return std::shared_ptr<AutomationServer>(new AutomationServer(state));
}

AutomationServer::~AutomationServer() {
    state_->io.stop();
    if (state_->thread.joinable())
        state_->thread.join();
    // Aborts what still waits, so the handlers let go of the state.
    std::error_code ignored;
    state_->acceptor.close(ignored);
    if (state_->client)
        state_->client->close(ignored);
    state_->client.reset();
    state_->generation++;
    state_->io.restart();
    state_->io.poll();
}

void AutomationServer::page_loaded() {
    asio::post(state_->io, [state = state_] { state->forward(++state->generation); });
}

}  // namespace orvane::desktop::shell
