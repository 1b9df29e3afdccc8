/*
 * Holds the parts of argument reading that need no template: the path check, the two error texts,
 * the channel lookup and the reading of secrets, which takes the value out of the call instead of
 * copying it.
 */
#include "desktop/src/commands/args.hpp"

#include "platform/os_error.hpp"

#include <cerrno>

namespace orvane::desktop::commands {

Result<void> Args::path_text(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        return platform::fail_errno(EINVAL);
    return {};
}

std::unexpected<Error> Args::missing(std::string_view key) const {
    return fail("command " + call_.name + " missing required key " + std::string(key));
}

std::unexpected<Error> Args::invalid(std::string_view key, std::string_view reason) const {
    return fail("command " + call_.name + " invalid type for key " + std::string(key) + ": " + std::string(reason));
}

Result<void> detail::take_secret(host::Invocation& call, std::string_view key, std::optional<core::SecretBuffer>& out) {
    auto it = call.args.find(key);
    if (it == call.args.end() || it->is_null()) {
        out.reset();
        return {};
    }
    if (!it->is_string()) {
        // Null was handled above, so this read meets a value that is neither null nor a string and
        // yields the usual wrong type error.
        auto refused = Args(call).get<std::optional<std::string>>(key);
        return std::unexpected(std::move(refused.error()));
    }
    // The reference is to the string inside `call.args` itself, which is why the call is not const
    // here.
    out.emplace(std::move(it->get_ref<std::string&>()));
    return {};
}

Result<host::ChannelPtr> Args::channel(std::string_view key) const { return call_.channel(key); }

}  // namespace orvane::desktop::commands
