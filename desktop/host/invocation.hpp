// What the back end's command handler receives for one call of the page: the command name,
// the page's argument object, the label of the sending window, a responder that settles the
// page's promise exactly once, and the channels that the page passed as arguments.
#pragma once
#include "bridge_protocol.hpp"
#include "core/result.hpp"
#include <functional>
#include <memory>
#include <string>

namespace orvane::desktop::host {

// The answer the page gets when a handled call is dropped without one.
inline constexpr std::string_view kUnanswered = "The command ended without an answer";

// Settles one call. Move-only; usable from any thread. The first answer wins, later ones are
// ignored, and a responder destroyed unanswered answers kUnanswered, so the page's promise
// never hangs.
class Responder {
public:
    using Sink = std::function<void(std::string envelope)>;
    Responder() = default;
    explicit Responder(Sink sink);
    Responder(Responder&& other) noexcept;
    Responder& operator=(Responder&& other) noexcept;
    ~Responder();

    void resolve(const Json& value);
    // Resolves with a value already written as JSON text (a record whose keys keep their
    // declared order, which nlohmann's objects would sort). The text goes into the envelope
    // as it is, so it must be one valid JSON value.
    void resolve_json_text(std::string_view json_text);
    void reject(std::string_view text);
    void answer(const Result<Json>& result);
    bool answered() const { return !sink_; }

private:
    void settle(std::string envelope);
    Sink sink_;
};

// One ordered one-way channel to the page. Messages arrive in the order `send` was called;
// once the page side is gone (the page closed it, navigated away or the window went) every
// `send` fails with "channel closed".
class Channel {
public:
    virtual ~Channel() = default;
    Result<void> send(const Json& message);
    // Sends a message already written as JSON text, delivered to the page as it is; it must
    // be one valid JSON value.
    virtual Result<void> send_json_text(std::string json_text) = 0;
    virtual bool closed() const = 0;
};
using ChannelPtr = std::shared_ptr<Channel>;

struct Invocation {
    std::string name;
    Json args;           // the page's object, keys exactly as sent
    std::string window;  // label of the sending window
    Responder responder;
    std::function<Result<ChannelPtr>(std::uint64_t id)> open_channel;

    // The channel passed under `key`, or the argument error naming the command and the key.
    Result<ChannelPtr> channel(std::string_view key) const;
};

// Handles one call; answers through the invocation's responder, now or later from any thread.
// Returns false when `name` is no command: the host then answers "Command <name> not found".
using CommandHandler = std::function<bool(Invocation& call)>;

}  // namespace orvane::desktop::host
