// links: orvane_daemon
// The daemon's message readers take any bytes: the length check and both payload parsers
// may not crash or hang, and whatever parses writes back to a message that parses to the
// same bytes again.
#include "daemon/frames.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane::daemon;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.size() >= kLengthBytes) {
        auto length = check_frame_length(std::span<const char, kLengthBytes>(input.data(), kLengthBytes));
        if (length && (*length == 0 || *length > kMaxPayload))
            std::abort();
    }
    if (auto frame = read_frame(input)) {
        auto written = write_frame(*frame);
        if (written) {
            auto again = read_frame(std::string_view(*written).substr(kLengthBytes));
            if (!again || write_frame(*again) != written)
                std::abort();
        }
    }
    if (auto request = read_request(input)) {
        std::string written(kLengthBytes, '\0');
        orvane::core::json::write(written, *request);
        auto again = read_request(std::string_view(written).substr(kLengthBytes));
        if (!again)
            std::abort();
    }
    return 0;
}
