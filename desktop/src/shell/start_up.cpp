#include "desktop/src/shell/start_up.hpp"

#include "platform/process.hpp"

namespace orvane::desktop::shell {

std::string context_failure_notice(const std::exception_ptr& failure) {
    std::string cause;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        cause = error.what();
    } catch (...) {
    }
    std::string line(kContextFailed);
    if (!cause.empty())
        line += ": " + cause;
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    return line;
}

bool is_local_daemon_role(int argc, const char* const* argv) {
    return argc > 1 && argv[1] != nullptr && std::string_view(argv[1]) == kLocalDaemonSwitch;
}

void ensure_local_daemon(const std::function<Result<bool>()>& ping,
                         const std::function<Result<std::filesystem::path>()>& program) {
    auto listening = ping();
    if (!listening || *listening)
        return;
    auto path = program();
    if (!path)
        return;
    auto pid = platform::start_detached(*path, {std::string(kLocalDaemonSwitch)});
    if (!pid)
        return;
    platform::wait_for_child(*pid);
}

}  // namespace orvane::desktop::shell
