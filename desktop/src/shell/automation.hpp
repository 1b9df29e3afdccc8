// The test builds' automation socket (ORVANE_TEST_AUTOMATION_SOCKET): process-level tests
// drive the real program through it as the page would. It listens on a Unix socket (0600,
// peers of other users refused) once the main page has loaded. Each line is one request:
//
//   {"id":…,"invoke":name,"args":{…}}   a command call, exactly as the page makes it; in
//                                       `args`, {"$channel":N} stands for page channel N
//   {"id":…,"channel":true}             opens a page channel; answers its number N
//   {"id":…,"eval":body}                runs `body` as the body of an async function in the
//                                       main page; answers what it returns
//
// Replies are lines {"id":…,"ok":value} or {"id":…,"error":text} (the page's rejection
// text), one to each request, on the connection that sent it; a request the strict reader
// refuses for a lone surrogate escape gets the page bridge's own answer to it. Every message
// a channel delivers to the page is sent on as {"channel":N,"message":…} on the connection
// that opened the channel; invoke replies travel in the same queue, so a command's channel
// messages arrive before its answer. All of it runs in the main view through the real bridge.
#pragma once
#include "desktop/host/window_host.hpp"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace orvane::desktop::shell {

// Takes the first request line (its first `n` bytes, the newline included) out of a
// connection's read buffer. A buffer that grew for a large request (a call's arguments may
// hold megabytes) gives that storage back, so the connection keeps at most what is still
// unread or kKeptReadBytes, not its largest request for as long as it stays open.
inline constexpr std::size_t kKeptReadBytes = 64u << 10;
std::string take_request_line(std::string& buffer, std::size_t n);

class AutomationServer {
public:
    static Result<std::shared_ptr<AutomationServer>> start(const std::filesystem::path& path, host::WindowHost& windows,
                                                           std::string label);
    ~AutomationServer();

    // The main page (re)loaded: its page-side queue is new, so the forwarding starts again.
    void page_loaded();

    struct State;

private:
    explicit AutomationServer(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace orvane::desktop::shell
