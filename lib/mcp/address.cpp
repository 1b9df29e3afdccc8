#include "mcp/address.hpp"

#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "guard/terminal_text.hpp"

#include <algorithm>

namespace orvane::mcp {

Result<McpAddress> check_mcp_address(std::string_view text) {
    auto refused = [] { return fail(std::string(kAddressError)); };
    std::string_view trimmed = core::trim_white_space(text);
    if (trimmed.size() > kMaxAddressBytes)
        return refused();
    if (trimmed.find_first_of("\\#") != std::string_view::npos)
        return refused();
    if (guard::has_control_char(trimmed))
        return refused();
    auto parts = split_uri(trimmed);
    if (!parts || !parts->authority || parts->host.empty())
        return refused();
    const std::string& host = parts->host;
    bool local = host == "localhost" || host == "127.0.0.1" || host == "[::1]";
    if (parts->authority->find('@') != std::string::npos)
        return refused();
    if (parts->query)
        return refused();
    bool https = core::equals_ascii_nocase(parts->scheme, "https");
    bool http = core::equals_ascii_nocase(parts->scheme, "http");
    if (!https && !(http && local))
        return refused();
    return McpAddress{std::string(trimmed), std::move(*parts), local};
}

Result<std::optional<core::SecretBuffer>> check_mcp_token(std::optional<core::SecretBuffer> token) {
    if (!token)
        return std::nullopt;
    std::string_view value = token->view();
    if (value.size() > kMaxTokenBytes)
        return fail(std::string(kTokenError));
    if (!std::ranges::all_of(value, [](char c) { return c >= 0x21 && c <= 0x7E; }))
        return fail(std::string(kTokenError));
    if (value.empty())
        return std::nullopt;  // the buffer wipes itself on the way out
    return token;
}

}  // namespace orvane::mcp
