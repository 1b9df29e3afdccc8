// Reading a command's arguments from the page's object. Keys are looked up exactly as the
// page sends them (`searchQuery`); keys nobody asks for are ignored. Values are read by the
// core JSON reader's rules (records by their shapes), so a record argument refuses what its
// reader refuses, with the reader's text:
//
//   missing        "command <name> missing required key <key>"
//   wrong value    "command <name> invalid type for key <key>: <the reader's text>"
//
// An absent key, or null, reads as none for an optional type. Call the getters in the order of
// the command's table row, so the first faulty key in that order is the one reported.
#pragma once
#include "desktop/host/invocation.hpp"
#include "core/json.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::desktop::commands {

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
}  // namespace detail

class Args {
public:
    explicit Args(const host::Invocation& call) : call_(call) {}

    // T: std::string, bool, std::uint64_t, std::int32_t, a record or enumeration with a JSON
    // shape, nlohmann::json (any value), std::filesystem::path (a string taken as a path, see
    // path_text), or std::optional of those.
    template <class T>
    Result<T> get(std::string_view key) const {
        auto it = call_.args.find(key);
        if (it == call_.args.end()) {
            if constexpr (detail::is_optional<T>::value) return T{};
            else return missing(key);
        }
        if constexpr (std::is_same_v<T, std::filesystem::path>) {
            auto text = read<std::string>(key, *it);
            if (!text) return std::unexpected(text.error());
            if (auto usable = path_text(*text); !usable) return std::unexpected(usable.error());
            return std::filesystem::path(std::move(*text));
        } else if constexpr (std::is_same_v<T, std::optional<std::filesystem::path>>) {
            auto text = read<std::optional<std::string>>(key, *it);
            if (!text) return std::unexpected(text.error());
            if (!*text) return T{};
            if (auto usable = path_text(**text); !usable) return std::unexpected(usable.error());
            return T(std::filesystem::path(std::move(**text)));
        } else {
            return read<T>(key, *it);
        }
    }

    // The channel the page passed under `key`.
    Result<host::ChannelPtr> channel(std::string_view key) const;

private:
    template <class T>
    Result<T> read(std::string_view key, const nlohmann::json& value) const {
        auto read = core::json::from_value<T>(value);
        if (!read) return invalid(key, read.error().text);
        return read;
    }
    // A path's text holds no zero byte: the system would take it only up to there, another
    // path. Otherwise the system's "Invalid argument".
    static Result<void> path_text(std::string_view text);
    std::unexpected<Error> missing(std::string_view key) const;
    std::unexpected<Error> invalid(std::string_view key, std::string_view reason) const;

    const host::Invocation& call_;
};

}  // namespace orvane::desktop::commands
