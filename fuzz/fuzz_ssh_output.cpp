// links: orvane_guard orvane_core
// sources: desktop/src/system/ssh_output.cpp
// The OpenSSH client's streams carry whatever the remote machine prints. The readers take
// any bytes and exit code without a crash. The check's output is valid UTF-8 without control
// characters other than tab and LF, bounded by the kept bytes. The remote file's text is
// answered only for exit code 0, a whole stream, exactly as sent: UTF-8 without NUL and
// without a secret; "no such file" only for its own exit code. The first byte picks the
// exit code, whether the stream was cut and the stream limit; the rest is standard output,
// then standard error from its middle on.
#include "core/utf8.hpp"
#include "desktop/src/system/ssh_output.hpp"
#include "guard/secret_guard.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

using namespace orvane;
using namespace orvane::desktop::system;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t selector = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string_view out = rest.substr(0, rest.size() / 2), err = rest.substr(rest.size() / 2);
    const std::size_t limit = 1 + (selector >> 4) * 97u;

    const std::string shown = ssh_check_output(out, err, limit);
    if (!core::is_valid_utf8(shown))
        std::abort();
    for (char c : shown)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == 0x7F)
            std::abort();
    if (shown.size() > 3 * (std::min(out.size(), limit) + std::min(err.size(), limit)) + 1)
        std::abort();
    if (err.empty() && shown != ssh_check_output(out, "", limit))
        std::abort();

    const std::optional<int> codes[] = {std::nullopt, 0, kExitMissing, kExitNotRegular, 1, 255, 0, 0};
    const std::optional<int> code = codes[selector & 7];
    const bool cut = (selector & 8) != 0;
    auto text = remote_file_text(code, std::string(out), cut);
    if (!text) {
        const std::string& error = text.error().text;
        if (code == kExitNotRegular && error != kNotRegular)
            std::abort();
        if (code != 0 && code != kExitMissing && code != kExitNotRegular && error != kReadFailed)
            std::abort();
        return 0;
    }
    if (!*text) {
        if (code != kExitMissing)
            std::abort();
        return 0;
    }
    if (code != 0 || cut || **text != out || out.find('\0') != out.npos || !core::is_valid_utf8(out) ||
        !guard::find_secret(out))
        std::abort();
    return 0;
}
