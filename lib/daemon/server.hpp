// The per-user daemon: listens on the user's socket, answers pings, and performs chat
// requests for the clients of both programs, relaying each answer's text deltas as they
// arrive and then the whole answer or the error.
//
// It runs an event loop on the calling thread: one task per connection, at most 4 served at
// once (later clients wait in the socket's queue), one blocking worker thread per ask that
// hands its deltas to the connection through a 16-frame bounded channel. One daemon per user:
// a lock file beside the socket is held for the daemon's life. It ends on SIGINT or SIGTERM,
// by itself after 900 s in which no client connected while none was served, or when
// accepting fails; before returning it waits for chat workers still running.
#pragma once
#include "core/result.hpp"
#include "net/http_client.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <stop_token>

namespace orvane::daemon {

struct DaemonLimits {
    std::size_t max_connections = 4;
    std::chrono::milliseconds idle = std::chrono::seconds(900);        // no client came or went
    std::chrono::milliseconds request_read = std::chrono::seconds(5);  // the request of a connection
    std::chrono::milliseconds frame_write = std::chrono::seconds(10);  // each frame
    std::size_t delta_channel = 16;                                    // frames a worker may be ahead
};

struct DaemonOptions {
    DaemonLimits limits;
    std::optional<net::HttpOptions> http;  // none: the API agent's production options
    bool console_signals = true;           // SIGINT and SIGTERM end the daemon
    std::stop_token stop;                  // a stop request ends it like a signal
};

// Blocks the calling thread for the daemon's life. Nothing on a normal end (signal, stop
// request, idle); an error when it cannot start (another daemon of the user holds the
// lock, the socket folder is unsafe, signals cannot be handled) or accepting fails.
Result<void> run_daemon();
Result<void> run_daemon(const DaemonOptions& options);

}  // namespace orvane::daemon
