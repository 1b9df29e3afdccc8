/*
 * Writes text to a standard stream, flushes it and turns a refused write into an error value. JSON
 * documents first have their terminal controls escaped and then take the same path as plain text.
 */
#include "cli/output.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace orvane::cli {
namespace {

Result<void> write_stream(std::FILE* stream, std::string_view text) {
    // A short fwrite need not set errno, so a value left by an earlier call is cleared here; EIO
    // is reported when the failure sets none.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::fflush(stream) != 0) {
        const int code = errno ? errno : EIO;
        std::clearerr(stream);
        return fail_os(std::strerror(code), code);
    }
    return {};
}

}  // namespace

Result<void> write_out(std::string_view text) { return write_stream(stdout, text); }
Result<void> write_err(std::string_view text) { return write_stream(stderr, text); }

std::string terminal_safe_json(std::string_view json) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        const auto byte = static_cast<unsigned char>(json[i]);
        unsigned control = 0;
        if (byte == 0x7F) {
            control = byte;
        } else if (byte == 0xC2 && i + 1 < json.size()) {
            const auto next = static_cast<unsigned char>(json[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                control = next;
        }
        if (!control) {
            out += json[i];
            continue;
        }
        if (control != 0x7F)
            ++i;  // the second byte of U+0080..U+009F
        out += "\\u00";
        out += kHex[control >> 4];
        out += kHex[control & 0xF];
    }
    return out;
}

Result<void> print_json(std::string_view json) {
    std::string line = terminal_safe_json(json);
    line += '\n';
    return write_out(line);
}

}  // namespace orvane::cli
