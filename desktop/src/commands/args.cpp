#include "desktop/src/commands/args.hpp"

#include "platform/os_error.hpp"

#include <cerrno>

namespace orvane::desktop::commands {

Result<void> Args::path_text(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return platform::fail_errno(EINVAL);
    return {};
}

std::unexpected<Error> Args::missing(std::string_view key) const {
    return fail("command " + call_.name + " missing required key " + std::string(key));
}

std::unexpected<Error> Args::invalid(std::string_view key, std::string_view reason) const {
    return fail("command " + call_.name + " invalid type for key " + std::string(key) + ": " + std::string(reason));
}

Result<host::ChannelPtr> Args::channel(std::string_view key) const { return call_.channel(key); }

}  // namespace orvane::desktop::commands
