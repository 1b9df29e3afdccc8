// A loopback HTTP server for the window tests: one request per connection, each answered
// whole by the test's function of the request path.
#pragma once
#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace orvane::desktop::host::xvfb {

// Connections are handled one after another on the server's own thread. The respond function runs
// there too, so state it shares with the test needs its own synchronisation.
class SitePeer {
public:
    using Respond = std::function<std::string(std::string_view path)>;

    explicit SitePeer(Respond respond) : respond_(std::move(respond)) {
        // Close-on-exec keeps the socket out of child processes the program starts.
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port was left at 0, so the kernel picks a free one and getsockname reads it back. A
        // failed `socket` shows up here as well, since bind rejects a descriptor of -1.
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 16) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("loopback server");
        port_ = ntohs(address.sin_port);
        // Started last, because `serve` uses the descriptor set up above.
        thread_ = std::thread([this] { serve(); });
    }
    ~SitePeer() {
        // The flag goes up before the shutdown, which wakes a blocked accept4 with an error; the
        // loop then sees the flag and ends.
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }

    // A complete HTTP answer holding an HTML page.
    static std::string html(std::string_view page, std::string_view extra_headers = "") {
        // Extra headers are spliced in between two others, so each must end in "\r\n". The length
        // counts bytes, not characters.
        return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n" + std::string(extra_headers) +
               "Content-Length: " + std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + std::string(page);
    }

private:
    void serve() {
        while (!stop_) {
            int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            std::string request;
            char buffer[4096];
            // One read may bring only part of the head, so reading goes on to the blank line. A
            // body is not waited for.
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t got = read(client, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                request.append(buffer, std::size_t(got));
            }
            // The path lies between the first two spaces: in "GET /a HTTP/1.1" it starts at 4 and
            // is 2 long.
            auto start = request.find(' ') + 1;
            std::string path = request.substr(start, request.find(' ', start) - start);
            std::string answer = respond_(path);
            (void)!write(client, answer.data(), answer.size());
            ::close(client);
        }
    }

    Respond respond_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace orvane::desktop::host::xvfb
