#include "desktop/src/system/ssh_output.hpp"

#include "core/utf8.hpp"
#include "guard/secret_guard.hpp"
#include "guard/terminal_text.hpp"

namespace orvane::desktop::system {

std::string ssh_check_output(std::string_view out, std::string_view err, std::size_t limit) {
    const std::string clean_out = guard::strip_control_chars(out.substr(0, limit));
    const std::string clean_err = guard::strip_control_chars(err.substr(0, limit));
    return clean_out.empty() ? clean_err : clean_err.empty() ? clean_out : clean_out + "\n" + clean_err;
}

Result<std::optional<std::string>> remote_file_text(std::optional<int> exit_code, std::string out, bool cut) {
    switch (exit_code.value_or(-1)) {
    case 0: break;
    case kExitMissing: return std::nullopt;
    case kExitNotRegular: return fail(std::string(kNotRegular));
    default: return fail(std::string(kReadFailed));
    }
    if (cut || out.find('\0') != out.npos)
        return fail(std::string(kTooLarge));
    if (!core::is_valid_utf8(out))
        return fail(std::string(kNotUtf8));
    if (auto clean = guard::find_secret(out); !clean)
        return std::unexpected(clean.error());
    return out;
}

}  // namespace orvane::desktop::system
