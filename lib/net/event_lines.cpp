#include "net/event_lines.hpp"

#include <algorithm>

namespace orvane::net {

namespace {

constexpr std::string_view kEventStream = "text/event-stream";

}  // namespace

bool is_event_stream_type(std::optional<std::string_view> content_type) {
    if (!content_type)
        return false;
    const bool printable =
        std::ranges::all_of(*content_type, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
    return printable && content_type->starts_with(kEventStream);
}

EventField split_event_field(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.empty())
        return {.blank = true};
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return {.name = line};
    return {.name = line.substr(0, colon), .rest = line.substr(colon + 1)};
}

Result<EventLineSplitter::Step> EventLineSplitter::feed(std::string_view chunk, const LineHook& on_line) {
    while (!chunk.empty()) {
        const std::size_t newline = chunk.find('\n');
        const std::size_t take = newline == std::string_view::npos ? chunk.size() : newline + 1;
        const std::size_t room = limits_.max_line - line_.size();  // line_ never exceeds the limit
        if (take > room) {
            // One byte past the limit goes with the cut line, so a character split there can
            // be told from a long line.
            line_.append(chunk.substr(0, room + 1));
            return std::unexpected(too_large_(line_));
        }
        if (take > limits_.max_total - total_)
            return std::unexpected(too_large_(line_));
        total_ += take;
        if (newline == std::string_view::npos) {
            line_.append(chunk);
            return Step::more;
        }
        Result<Step> step = Step::more;
        if (line_.empty()) {
            step = on_line(chunk.substr(0, take));  // no copy for whole lines
        } else {
            line_.append(chunk.substr(0, take));
            const std::string line = std::move(line_);
            line_.clear();
            step = on_line(line);
        }
        if (!step || *step == Step::stop)
            return step;
        chunk.remove_prefix(take);
    }
    return Step::more;
}

Result<EventLineSplitter::Step> EventLineSplitter::finish(const LineHook& on_line) {
    if (line_.empty())
        return Step::more;
    const std::string line = std::move(line_);
    line_.clear();
    return on_line(line);
}

}  // namespace orvane::net
