// Reading a command's arguments from the page's object. A command declares its arguments once,
// as a record with a JSON shape beside it, in the order its table row lists them:
//
//     struct AskArgs {
//         std::vector<api::Message> messages;
//         std::optional<std::string> model;  // optional: absent or null reads as none
//         host::ChannelPtr stream;           // a channel the page passed
//     };
//     constexpr auto json_shape(core::json::Of<AskArgs>) {
//         using core::json::field;
//         return commands::args_record<AskArgs>("struct AskArgs", field("messages", &AskArgs::messages),
//                                               field("model", &AskArgs::model), field("stream", &AskArgs::stream));
//     }
//
// `args_record` is the core JSON `record` shape that also lends its fields to this reader.
// `read_args` reads the fields one by one in declared order, so the first faulty key in that
// order is the one reported, and `arg_keys` gives the row its keys from the same description.
// Keys are looked up exactly as the page sends them (`searchQuery`); keys nobody asks for are
// ignored. Values are read by the core JSON reader's rules (records by their shapes), so a
// record argument refuses what its reader refuses, with the reader's text:
//
//   missing        "command <name> missing required key <key>"
//   wrong value    "command <name> invalid type for key <key>: <the reader's text>"
//
// An absent key, or null, reads as none for an optional type.
#pragma once
#include "desktop/host/invocation.hpp"
#include "core/json.hpp"
#include "core/secret.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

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
    // path_text), or std::optional of those; or host::ChannelPtr, the channel passed under `key`.
    template <class T>
    Result<T> get(std::string_view key) const {
        if constexpr (std::is_same_v<T, host::ChannelPtr>) {
            return channel(key);
        } else {
            auto it = call_.args.find(key);
            if (it == call_.args.end()) {
                if constexpr (detail::is_optional<T>::value)
                    return T{};
                else
                    return missing(key);
            }
            return read_value<T>(key, *it);
        }
    }

    // The channel the page passed under `key`.
    Result<host::ChannelPtr> channel(std::string_view key) const;

private:
    template <class T>
    Result<T> read_value(std::string_view key, const nlohmann::json& value) const {
        if constexpr (std::is_same_v<T, std::filesystem::path>) {
            auto text = read<std::string>(key, value);
            if (!text)
                return std::unexpected(text.error());
            if (auto usable = path_text(*text); !usable)
                return std::unexpected(usable.error());
            return std::filesystem::path(std::move(*text));
        } else if constexpr (std::is_same_v<T, std::optional<std::filesystem::path>>) {
            auto text = read<std::optional<std::string>>(key, value);
            if (!text)
                return std::unexpected(text.error());
            if (!*text)
                return T{};
            if (auto usable = path_text(**text); !usable)
                return std::unexpected(usable.error());
            return T(std::filesystem::path(std::move(**text)));
        } else {
            return read<T>(key, value);
        }
    }
    template <class T>
    Result<T> read(std::string_view key, const nlohmann::json& value) const {
        auto read = core::json::from_value<T>(value);
        if (!read)
            return invalid(key, read.error().text);
        return read;
    }
    // A path's text holds no zero byte: the system would take it only up to there, another
    // path. Otherwise the system's "Invalid argument".
    static Result<void> path_text(std::string_view text);
    std::unexpected<Error> missing(std::string_view key) const;
    std::unexpected<Error> invalid(std::string_view key, std::string_view reason) const;

    const host::Invocation& call_;
};

// A record shape whose fields the argument reader walks one by one.
template <class C, class... F>
class ArgsRecord : public core::json::Record<C, F...> {
public:
    constexpr ArgsRecord(std::string_view expected, F... fields)
        : core::json::Record<C, F...>(expected, fields...), arg_fields_(fields...) {}
    constexpr const std::tuple<F...>& fields() const { return arg_fields_; }

private:
    std::tuple<F...> arg_fields_;
};

template <class C, class... F>
constexpr ArgsRecord<C, F...> args_record(std::string_view expected, F... fields) {
    return ArgsRecord<C, F...>(expected, fields...);
}

namespace detail {
// A secret leaves the page's object for a wiped buffer: the string it was in is wiped, so the
// only copy lives (and dies) with whoever holds the buffer. Any other value is refused as a
// string argument would be.
Result<void> take_secret(host::Invocation& call, std::string_view key, std::optional<core::SecretBuffer>& out);

template <class T>
constexpr auto arg_fields() {
    return json_shape(core::json::Of<T>{}).fields();
}
}  // namespace detail

// The arguments of `call` as the record T, read field by field in declared order: each by
// `Args::get`, a std::optional<core::SecretBuffer> field by `take_secret`.
template <class T>
Result<T> read_args(host::Invocation& call) {
    const Args args(call);
    T out{};
    Result<void> read;
    std::apply(
        [&](const auto&... field) {
            auto one = [&](const auto& f) {
                if (!read)
                    return;
                auto& member = out.*(f.member);
                using M = std::remove_reference_t<decltype(member)>;
                if constexpr (std::is_same_v<M, std::optional<core::SecretBuffer>>) {
                    read = detail::take_secret(call, f.key, member);
                } else {
                    auto value = args.get<M>(f.key);
                    if (value)
                        member = std::move(*value);
                    else
                        read = std::unexpected(std::move(value.error()));
                }
            };
            (one(field), ...);
        },
        detail::arg_fields<T>());
    if (!read)
        return std::unexpected(std::move(read.error()));
    return out;
}

// The argument keys of the record T, in declared order.
template <class T>
std::vector<std::string_view> arg_keys() {
    return std::apply([](const auto&... field) { return std::vector<std::string_view>{field.key...}; },
                      detail::arg_fields<T>());
}

}  // namespace orvane::desktop::commands
