// A test peer: runs the daemon in its own process, as the programs' `daemon` modes do, with
// limits shortened from the command line ("--idle-ms 500"). Exit status 0 on a normal end,
// 1 with the error on standard error otherwise.
#include "daemon/server.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv) {
    orvane::daemon::DaemonOptions options;
    auto& limits = options.limits;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string_view name = argv[i];
        auto value = std::strtoull(argv[i + 1], nullptr, 10);
        if (name == "--idle-ms") limits.idle = std::chrono::milliseconds(value);
        else if (name == "--read-ms") limits.request_read = std::chrono::milliseconds(value);
        else if (name == "--write-ms") limits.frame_write = std::chrono::milliseconds(value);
        else if (name == "--max-connections") limits.max_connections = value;
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    auto result = orvane::daemon::run_daemon(options);
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().text.c_str());
        return 1;
    }
    return 0;
}
