// tests/support/https_peer.py as a child process on 127.0.0.1: a static file server (an
// npm registry of packed tarballs), Git's smart HTTP through `git http-backend` with one
// redirecting route, or a server that accepts and never answers. HTTPS with a CA made for
// the run; ended (by process group) when the object goes.
#pragma once
#include "platform/process.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::test {

class HttpsPeer {
public:
    enum class Kind { static_files, git, silent };

    // Serves `folder` (the files, or the repositories); a failure to start is reported to
    // GoogleTest and leaves `ok()` false.
    HttpsPeer(Kind kind, const std::filesystem::path& folder);
    ~HttpsPeer();
    HttpsPeer(const HttpsPeer&) = delete;
    HttpsPeer& operator=(const HttpsPeer&) = delete;

    bool ok() const { return port_ != 0; }
    // "https://127.0.0.1:<port>" followed by `path`.
    std::string url(std::string_view path = "/") const;
    const std::string& ca_file() const { return ca_file_; }

private:
    std::optional<platform::Child> child_;
    int port_ = 0;
    std::string ca_file_;
};

}  // namespace orvane::test
