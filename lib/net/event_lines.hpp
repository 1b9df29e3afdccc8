// Server-sent events (`text/event-stream`) as the bytes arrive: the one splitter of such
// bodies into lines and fields, under the cloud API's answer reader and the MCP client's
// reply reader. Each reader keeps its own event rules, limits, texts and UTF-8 check.
#pragma once
#include "core/result.hpp"

#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::net {

// True when a Content-Type names an event stream: every byte visible ASCII, space or tab,
// and the value begins with exactly "text/event-stream" (lower case).
bool is_event_stream_type(std::optional<std::string_view> content_type);

// One line of an event stream without its line ending (the CR and LF bytes at its end). A
// blank line ends an event. Otherwise `name` is the text before the first ":" (the whole
// line when there is none; empty for a comment) and `rest` the text after it.
struct EventField {
    bool blank = false;
    std::string_view name;
    std::string_view rest;

    // The field's value: `rest` without one leading space.
    std::string_view value() const { return rest.starts_with(' ') ? rest.substr(1) : rest; }
};

EventField split_event_field(std::string_view line);

// Cuts a body fed in chunks of any size into lines, each handed on with its line feed. The
// limits hold as bytes arrive, before anything is kept: a line longer than `max_line` bytes
// (its line feed included) or more than `max_total` bytes in all fail with the error
// `too_large` makes of the line cut one byte past the limit, so an endless line is refused
// without being held.
class EventLineSplitter {
public:
    enum class Step { more, stop };
    using LineHook = std::function<Result<Step>(std::string_view line)>;
    using LimitHook = std::function<Error(std::string_view cut_line)>;

    struct Limits {
        std::size_t max_line = std::numeric_limits<std::size_t>::max();
        std::size_t max_total = std::numeric_limits<std::size_t>::max();
    };

    EventLineSplitter(Limits limits, LimitHook too_large) : limits_(limits), too_large_(std::move(too_large)) {}

    // Hands each complete line to `on_line` until the chunk is used up or the hook stops
    // or fails; answers `stop` or the error when it did.
    Result<Step> feed(std::string_view chunk, const LineHook& on_line);
    // The body ended: a last line without a line feed still counts.
    Result<Step> finish(const LineHook& on_line);

    // For readers that look for one value: feeds `chunk` (none: the body ended) line by line
    // to `take`, which answers nothing to read on or the value that ends reading. Answers
    // that value, nothing, or the error of the splitter or of `take`.
    template <class T, class Take>
    Result<std::optional<T>> read_until(std::optional<std::string_view> chunk, Take&& take) {
        std::optional<T> found;
        const LineHook on_line = [&](std::string_view line) -> Result<Step> {
            Result<std::optional<T>> taken = take(line);
            if (!taken)
                return std::unexpected(std::move(taken.error()));
            if (!*taken)
                return Step::more;
            found = std::move(**taken);
            return Step::stop;
        };
        auto step = chunk ? feed(*chunk, on_line) : finish(on_line);
        if (!step)
            return std::unexpected(std::move(step.error()));
        return found;
    }

private:
    Limits limits_;
    LimitHook too_large_;
    std::size_t total_ = 0;
    std::string line_;  // the bytes of an unfinished line
};

}  // namespace orvane::net
