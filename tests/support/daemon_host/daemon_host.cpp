// A test peer: runs the daemon in its own process, as the programs' `daemon` modes do, with
// limits shortened from the command line ("--idle-ms 500") and, for builds without test
// hooks (the benchmark's release build), the fake cloud's address and CA ("--connect-to
// api.orvane.example:443:127.0.0.1:PORT --ca-file ca.pem"). Exit status 0 on a normal end,
// 1 with the error on standard error otherwise.
#include "api/api_client.hpp"
#include "daemon/server.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> split(std::string_view list) {
    std::vector<std::string> items;
    while (!list.empty()) {
        auto comma = list.find(',');
        items.emplace_back(list.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return items;
}

}  // namespace

int main(int argc, char** argv) {
    orvane::daemon::DaemonOptions options;
    auto& limits = options.limits;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string_view name = argv[i];
        if (name == "--connect-to" || name == "--ca-file") {
            if (!options.http)
                options.http = orvane::api::api_agent_options();
            if (name == "--ca-file")
                options.http->extra_ca_file = argv[i + 1];
            else
                options.http->connect_to = split(argv[i + 1]);
            continue;
        }
        auto value = std::strtoull(argv[i + 1], nullptr, 10);
        if (name == "--idle-ms")
            limits.idle = std::chrono::milliseconds(value);
        else if (name == "--read-ms")
            limits.request_read = std::chrono::milliseconds(value);
        else if (name == "--write-ms")
            limits.frame_write = std::chrono::milliseconds(value);
        else if (name == "--max-connections")
            limits.max_connections = value;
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
