/*
 * Serves JSON lines on an asio thread of its own and turns requests into scripts for the page. A
 * line goes from read through request to call_async_function; an eval is answered from that call's
 * result, while invoke and channel results queue up in the page until forward fetches them and
 * send_batch hands them to their connections. Window callbacks post back to the io thread, because
 * the connection map, the queues and the generation have no lock. Forwarding begins with
 * page_loaded; until then, queued results wait in the page.
 */
#include "desktop/src/shell/automation.hpp"

#include "core/ascii.hpp"
#include "core/json.hpp"
#include "desktop/host/bridge_protocol.hpp"
#include "platform/local_socket.hpp"

#include <asio/buffer.hpp>
#include <asio/io_context.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/post.hpp>
#include <asio/read_until.hpp>
#include <asio/write.hpp>
#include <algorithm>
#include <deque>
#include <map>
#include <thread>

namespace orvane::desktop::shell {
namespace {

using Socket = asio::local::stream_protocol::socket;
// 16 MiB, counting all unread bytes of a connection. When that much has arrived without a newline,
// the read ends with an error and the connection is dropped.
constexpr std::size_t kMaxRequestBytes = 16u << 20;

// Installed in the page on first use; it survives until the page goes. Each queued line goes
// with the number of the connection it answers: a call's reply and its channels' messages
// return to the connection that made the call.
constexpr std::string_view kPageHelper = R"js(
if (!window.__orvaneAutomation) {
  const queue = [];
  let wake = null;
  const channels = new Map();
  const push = (to, message) => {
    queue.push([to, JSON.stringify(message)]);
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
    invoke(to, id, name, args) {
      let revived;
      try { revived = revive(args); } catch (error) { push(to, { id, error: text(error) }); return; }
      window.__ORVANE__.invoke(name, revived).then(
        (ok) => push(to, { id, ok: ok === undefined ? null : ok }),
        (error) => push(to, { id, error: text(error) }));
    },
    channel(to, id) {
      let channel = null;
      channel = new window.__ORVANE__.Channel((message) => push(to, { channel: channel.id, message }));
      channels.set(channel.id, channel);
      push(to, { id, ok: channel.id });
    },
    async next() {
      while (!queue.length) await new Promise((resolve) => { wake = resolve; });
      return queue.splice(0);
    },
  }) });
}
)js";

// The helper goes before every body that needs it, since a reload discards the installed one; its
// own guard makes repeats harmless to the existing queue and channels.
std::string with_helper(std::string_view body) { return std::string(kPageHelper) + std::string(body); }

// Whether `rest` starts with the escape of a UTF-16 surrogate, "\ud800" to "\udfff".
bool starts_with_surrogate_escape(std::string_view rest) {
    // The length check comes first because the digits are then read by fixed position: backslash,
    // u and four hex digits make six characters.
    if (rest.size() < 6 || !rest.starts_with("\\u") ||
        !std::all_of(rest.begin() + 2, rest.begin() + 6, core::is_ascii_hex_digit))
        return false;
    char high = static_cast<char>(rest[3] | 0x20);  // D800 to DFFF: the second digit is 8 to f
    return (rest[2] | 0x20) == 'd' && (high == '8' || high == '9' || (high >= 'a' && high <= 'f'));
}

// The line with every surrogate escape ("\ud800") read as U+FFFD: enough to find the id of a
// request that the strict reader refuses for a lone surrogate.
std::string surrogates_replaced(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            out += line[i];
        } else if (starts_with_surrogate_escape(line.substr(i))) {
            // The replacement is six characters long like the escape it replaces; the loop's own
            // step adds the sixth to the five skipped here.
            out += "\\ufffd";
            i += 5;
        } else {
            out += line.substr(i, 2);
            ++i;
        }
    }
    return out;
}

// One client connection with its own queue of reply lines.
struct Connection {
    explicit Connection(Socket s) : socket(std::move(s)) {}
    Socket socket;
    // The front line is the one being written and must stay in place until its write ends. A deque
    // allows that: push_back does not move the elements already there.
    std::deque<std::string> outgoing;
    // True while a write is outstanding; a second one started meanwhile could mix the bytes of two
    // lines.
    bool writing = false;
};

}  // namespace

// `n` must be at least 1, as it counts the newline: for `{"id":1}` and its newline it is 9, which
// gives a line of 8 characters.
std::string take_request_line(std::string& buffer, std::size_t n) {
    std::string line = buffer.substr(0, n - 1);
    buffer.erase(0, n);
    if (buffer.capacity() > kKeptReadBytes)
        buffer.shrink_to_fit();
    return line;
}

// Pending handlers hold a shared pointer to this, so it outlives the server object for as long as
// one of them waits. It must therefore be created by make_shared before any operation starts.
struct AutomationServer::State : std::enable_shared_from_this<AutomationServer::State> {
    host::WindowHost& windows;
    std::string label;
    asio::io_context io;
    asio::local::stream_protocol::acceptor acceptor{io};
    std::map<std::uint64_t, std::shared_ptr<Connection>> connections;  // by number, oldest first
    // Numbers are not reused, so a late answer to a closed connection cannot reach a newer client.
    std::uint64_t next_connection = 1;
    std::uint64_t generation = 0;  // of the forwarding loop, one per page load
    std::thread thread;

    State(host::WindowHost& w, std::string l) : windows(w), label(std::move(l)) {}

    // io thread from here on. A line for a connection that has gone is dropped.
    void send(std::uint64_t to, std::string line) {
        auto found = connections.find(to);
        if (found == connections.end())
            return;
        line += '\n';
        found->second->outgoing.push_back(std::move(line));
        // When a write is already under way, its completion handler finds this line in the queue
        // and sends it.
        if (!found->second->writing)
            write_next(to, found->second);
    }

    void write_next(std::uint64_t number, const std::shared_ptr<Connection>& connection) {
        if (connection->outgoing.empty()) {
            connection->writing = false;
            return;
        }
        connection->writing = true;
        // The handler holds the connection, which keeps the socket and the buffer alive even if
        // drop takes it out of the map during the write.
        asio::async_write(connection->socket, asio::buffer(connection->outgoing.front()),
                          [self = shared_from_this(), number, connection](std::error_code error, std::size_t) {
                              connection->outgoing.pop_front();
                              if (error) {
                                  self->drop(number);
                                  return;
                              }
                              self->write_next(number, connection);
                          });
    }

    // Closing the socket makes its other pending operation fail too, and that handler calls drop
    // again; the second call finds no entry and does nothing.
    void drop(std::uint64_t number) {
        auto found = connections.find(number);
        if (found == connections.end())
            return;
        std::error_code ignored;
        found->second->socket.close(ignored);
        connections.erase(found);
    }

    void accept() {
        acceptor.async_accept([self = shared_from_this()](std::error_code error, Socket socket) {
            if (error)
                return;
            // A refused peer is not registered: its socket closes when the handler returns, and
            // accepting goes on.
            if (platform::check_peer_is_current_user(socket.native_handle())) {
                std::uint64_t number = self->next_connection++;
                auto connection = std::make_shared<Connection>(std::move(socket));
                self->connections.emplace(number, connection);
                self->read(number, connection, std::make_shared<std::string>());
            }
            self->accept();
        });
    }

    void read(std::uint64_t number, std::shared_ptr<Connection> connection, std::shared_ptr<std::string> buffer) {
        // The read may take in bytes beyond the newline. They stay in the shared buffer, and the
        // next call looks there first, so several requests sent together are handled one after
        // another.
        asio::async_read_until(
            connection->socket, asio::dynamic_buffer(*buffer, kMaxRequestBytes), '\n',
            [self = shared_from_this(), number, connection, buffer](std::error_code error, std::size_t n) {
                if (error) {
                    self->drop(number);
                    return;
                }
                // This does not wait for the answer, so a client may have several requests open
                // and must match replies by id, not by order.
                self->request(number, take_request_line(*buffer, n));
                self->read(number, connection, buffer);
            });
    }

    // `id` is inserted as it stands and must already be JSON text, such as `7`, `"a"` or `null`;
    // only `text` is escaped here.
    void reply_error(std::uint64_t to, const std::string& id, std::string_view text) {
        std::string line = R"({"id":)" + id + R"(,"error":)";
        core::json::write_string(line, text);
        send(to, line + "}");
    }

    // Runs a page script whose outcome arrives through the page queue; only a failure of the
    // script itself is answered here.
    void run_queued(std::uint64_t to, const std::string& id, std::string body) {
        windows.call_async_function(
            label, with_helper(body), [self = shared_from_this(), to, id](Result<std::string> done) {
                // Success sends nothing, since the page queue brings the reply. The error text is
                // copied because `done` is gone by the time the posted handler runs.
                if (!done)
                    asio::post(self->io, [self, to, id, text = done.error().text] { self->reply_error(to, id, text); });
            });
    }

    // A line the strict reader refuses is answered under its id when it has one: a lone
    // surrogate escape gets the page bridge's own answer to the same text.
    void refuse(std::uint64_t to, const std::string& line) {
        auto lenient = core::json::parse(surrogates_replaced(line));
        if (lenient && lenient->is_object() && lenient->contains("id"))
            return reply_error(to, core::json::compact(lenient->at("id")), host::kMalformedPageMessage);
        reply_error(to, "null", "an automation request is one JSON object with an id");
    }

    void request(std::uint64_t from, const std::string& line) {
        auto parsed = core::json::parse(line);
        if (!parsed)
            return refuse(from, line);
        if (!parsed->is_object() || !parsed->contains("id"))
            return reply_error(from, "null", "an automation request is one JSON object with an id");
        const nlohmann::json& value = *parsed;
        // The id may be any JSON value; its compact text serves both as a script argument and as
        // part of the reply.
        std::string id = core::json::compact(value.at("id"));
        std::string to = std::to_string(from);
        // The order of these tests decides between kinds: a request with both "invoke" and "eval"
        // strings runs as an invoke.
        if (auto name = value.find("invoke"); name != value.end() && name->is_string()) {
            nlohmann::json args = value.value("args", nlohmann::json::object());
            // The script returns null without awaiting the command, so a slow command does not
            // hold this call open. Writing the name and arguments as JSON also quotes them for the
            // script.
            return run_queued(from, id,
                              "window.__orvaneAutomation.invoke(" + to + "," + id + "," + core::json::compact(*name) +
                                  "," + core::json::compact(args) + "); return null;");
        }
        if (value.value("channel", false) == true)
            return run_queued(from, id, "window.__orvaneAutomation.channel(" + to + "," + id + "); return null;");
        if (auto script = value.find("eval"); script != value.end() && script->is_string()) {
            // The body runs without the helper, and its result is placed in the reply unquoted, as
            // JSON text.
            windows.call_async_function(label, script->get<std::string>(),
                                        [self = shared_from_this(), from, id](Result<std::string> done) {
                                            asio::post(self->io, [self, from, id, done = std::move(done)] {
                                                if (done)
                                                    self->send(from, R"({"id":)" + id + R"(,"ok":)" + *done + "}");
                                                else
                                                    self->reply_error(from, id, done.error().text);
                                            });
                                        });
            return;
        }
        reply_error(from, id, "unknown automation request");
    }

    // One outstanding wait for the page's queue at a time; a new page starts a new loop.
    void forward(std::uint64_t loop) {
        windows.call_async_function(label, with_helper("return await window.__orvaneAutomation.next();"),
                                    [self = shared_from_this(), loop](Result<std::string> batch) {
                                        asio::post(self->io, [self, loop, batch = std::move(batch)] {
                                            // After a reload the generation goes from 1 to 2, so a
                                            // late batch of loop 1 is discarded and that loop
                                            // ends. A failed wait ends the loop as well, until the
                                            // next page load starts another.
                                            if (loop != self->generation || !batch)
                                                return;
                                            self->send_batch(*batch);
                                            // The batch is queued for sending before the next wait
                                            // begins, which keeps the page's order.
                                            self->forward(loop);
                                        });
                                    });
    }

    // The page queue's lines, each [connection, line].
    void send_batch(const std::string& batch) {
        auto lines = core::json::parse(batch);
        if (!lines || !lines->is_array())
            return;
        // A batch `[[1,"{\"id\":7,\"ok\":null}"]]` sends `{"id":7,"ok":null}` to connection 1.
        // Entries of another shape are skipped.
        for (const auto& entry : *lines)
            if (entry.is_array() && entry.size() == 2 && entry[0].is_number_unsigned() && entry[1].is_string())
                send(entry[0].get<std::uint64_t>(), entry[1].get<std::string>());
    }
};

Result<std::shared_ptr<AutomationServer>> AutomationServer::start(const std::filesystem::path& path,
                                                                  host::WindowHost& windows, std::string label) {
    auto fd = platform::listen_local_socket(path, 4);
    if (!fd)
        return std::unexpected(fd.error());
    auto state = std::make_shared<State>(windows, std::move(label));
    std::error_code error;
    // From here the acceptor owns the descriptor and closes it.
    state->acceptor.assign(asio::local::stream_protocol(), fd->release(), error);
    if (error)
        return fail(error.message());
    // Accepting starts before the thread does: run() returns at once when the io context has no
    // work.
    state->accept();
    state->thread = std::thread([state] { state->io.run(); });
    return std::shared_ptr<AutomationServer>(new AutomationServer(state));
}

AutomationServer::~AutomationServer() {
    // Stopping and joining come first, so that the rest of the destructor can touch the
    // connections without a lock.
    state_->io.stop();
    if (state_->thread.joinable())
        state_->thread.join();
    // Aborts what still waits, so the handlers let go of the state.
    std::error_code ignored;
    state_->acceptor.close(ignored);
    for (auto& entry : state_->connections)
        entry.second->socket.close(ignored);
    state_->connections.clear();
    state_->generation++;
    // A stopped context runs nothing until it is restarted; the poll then runs the aborted
    // handlers without blocking.
    state_->io.restart();
    state_->io.poll();
}

void AutomationServer::page_loaded() {
    // Posted, so the generation changes on the thread that compares it in forward.
    asio::post(state_->io, [state = state_] { state->forward(++state->generation); });
}

}  // namespace orvane::desktop::shell
