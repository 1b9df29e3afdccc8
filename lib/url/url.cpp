// The basic URL parser as the standard writes it: a state machine over the input with a
// pointer that states may move back, so each state below reads like its section of the
// standard. Validation errors that do not end parsing are not reported; failures are.
#include "url/url.hpp"

#include "core/utf8.hpp"
#include "url/percent_encode.hpp"

#include <cstddef>

namespace orvane::url {
namespace {

// Stands for the end of the input as a character. Real bytes reach the states as 0 to 255, so -1
// can't be mistaken for one, and the states treat the end as one more delimiter.
constexpr int kEof = -1;

enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

bool is_alpha(int c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }
char to_lower(int c) noexcept { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

bool is_special_scheme(std::string_view scheme) noexcept {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

bool is_windows_drive_letter(std::string_view s) noexcept {
    return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) noexcept {
    return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}
// The letter has to be a whole segment: "C|", "C|/x" and "C|?q" match, "C|x" does not. The size is
// tested before s[2] is read, so a two-character text ends the check there.
bool starts_with_windows_drive_letter(std::string_view s) noexcept {
    return s.size() >= 2 && is_windows_drive_letter(s.substr(0, 2)) &&
           (s.size() == 2 || std::string_view("/\\?#").find(s[2]) != std::string_view::npos);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (to_lower(static_cast<unsigned char>(a[i])) != to_lower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
bool is_single_dot(std::string_view s) noexcept { return s == "." || equals_ignoring_case(s, "%2e"); }
bool is_double_dot(std::string_view s) noexcept {
    return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
           equals_ignoring_case(s, "%2e%2e");
}

// Leading and trailing C0 controls and spaces go, then every tab and line break; invalid
// UTF-8 becomes U+FFFD as it would in any browser's string.
std::string preprocess(std::string_view input) {
    // The casts matter where char is signed: without them the bytes of non-ASCII characters would
    // be negative, pass the test and be cut from the ends.
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20)
        input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20)
        input.remove_suffix(1);
    std::string kept;
    kept.reserve(input.size());
    for (char c : input)
        if (c != '\t' && c != '\n' && c != '\r')
            kept += c;
    return core::is_valid_utf8(kept) ? kept : core::utf8_lossy(kept);
}

// Runs one parse. run() hands the byte under p_ to the handler of state_, which fills url_,
// collects unfinished text in buffer_ and picks the next state. Apart from the first scheme letter
// and a drive letter passed on by file_host(), a handler empties buffer_ before it hands over. The
// scheme is set before special() is asked, because delimiters, host parsing and query encoding
// depend on it. url_ is moved out at the end, so an object serves for a single run.
class Parser {
public:
    Parser(std::string input, const Url* base) : in_(std::move(input)), base_(base) {}

    Result<Url> run() {
        for (;;) {
            if (!step(at(p_)))
                return fail(std::move(error_));
            // p_ may be -1 here, after a step back from the first character. The signed comparison
            // keeps that below the size; as an unsigned number it would look like the end.
            if (p_ >= static_cast<std::ptrdiff_t>(in_.size()))
                return std::move(url_);
            ++p_;
        }
    }

private:
    int at(std::ptrdiff_t i) const noexcept {
        return i >= 0 && i < static_cast<std::ptrdiff_t>(in_.size()) ? static_cast<unsigned char>(in_[i]) : kEof;
    }
    // Callers have just matched a character at p_, so p_ + 1 is at most the size, which substr
    // accepts; at kEof it would throw.
    std::string_view remaining() const noexcept { return std::string_view(in_).substr(p_ + 1); }
    std::string_view from_pointer() const noexcept { return std::string_view(in_).substr(p_); }
    bool special() const noexcept { return is_special_scheme(url_.scheme); }
    bool failed(std::string_view why) {
        error_ = "Invalid URL: " + std::string(why);
        return false;
    }

    bool step(int c) {
        switch (state_) {
        case State::scheme_start: return scheme_start(c);
        case State::scheme: return scheme(c);
        case State::no_scheme: return no_scheme(c);
        case State::special_relative_or_authority: return special_relative_or_authority(c);
        case State::path_or_authority: return path_or_authority(c);
        case State::relative: return relative(c);
        case State::relative_slash: return relative_slash(c);
        case State::special_authority_slashes: return special_authority_slashes(c);
        case State::special_authority_ignore_slashes: return special_authority_ignore_slashes(c);
        case State::authority: return authority(c);
        case State::host: return host(c);
        case State::port: return port(c);
        case State::file: return file(c);
        case State::file_slash: return file_slash(c);
        case State::file_host: return file_host(c);
        case State::path_start: return path_start(c);
        case State::path: return path(c);
        case State::opaque_path: return opaque_path(c);
        case State::query: return query(c);
        case State::fragment: return fragment(c);
        }
        return failed("unknown parser state");
    }

    // run() adds one after the step, so a move of -1 gives the same character to the next state, 0
    // gives it the following one and 1 skips a character that was looked at ahead.
    void go(State next, int move = 0) noexcept {
        state_ = next;
        p_ += move;
    }
    void start_query() {
        url_.query.emplace();
        state_ = State::query;
    }
    void start_fragment() {
        url_.fragment.emplace();
        state_ = State::fragment;
    }
    void copy_authority_from_base() {
        url_.username = base_->username;
        url_.password = base_->password;
        url_.host = base_->host;
        url_.port = base_->port;
    }
    // A file path never climbs above its drive: ["C:"] stays, ["C:", "x"] becomes ["C:"]. On an
    // empty path nothing happens, so surplus ".." segments are dropped.
    void shorten_path() {
        if (url_.scheme == "file" && url_.path.size() == 1 && is_normalized_windows_drive_letter(url_.path[0]))
            return;
        if (!url_.path.empty())
            url_.path.pop_back();
    }
    bool ends_authority(int c) const noexcept {
        return c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
    }
    bool set_host(std::string_view text) {
        auto parsed = parse_host(text, !special());
        if (!parsed) {
            error_ = std::move(parsed.error().text);
            return false;
        }
        url_.host = std::move(*parsed);
        return true;
    }

    bool scheme_start(int c) {
        if (is_alpha(c)) {
            buffer_ += to_lower(c);
            go(State::scheme);
        } else {
            go(State::no_scheme, -1);
        }
        return true;
    }

    bool scheme(int c) {
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
            buffer_ += to_lower(c);
        } else if (c == ':') {
            url_.scheme = std::move(buffer_);
            buffer_.clear();
            // A special scheme equal to the base's may still be relative: against an http base,
            // "http:d" resolves like "d", while "https:x" takes x as its host. Schemes that are
            // not special are told apart by the slash after the colon.
            if (url_.scheme == "file")
                go(State::file);
            else if (special() && base_ && base_->scheme == url_.scheme)
                go(State::special_relative_or_authority);
            else if (special())
                go(State::special_authority_slashes);
            else if (remaining().starts_with('/'))
                go(State::path_or_authority, 1);
            else {
                url_.has_opaque_path = true;
                go(State::opaque_path);
            }
        } else {
            // What was collected was no scheme after all, as in "a/b" or in "example.com", where
            // the end comes before any colon. The buffer must go, or its text would turn up in the
            // next state that collects.
            buffer_.clear();
            go(State::no_scheme);
            p_ = -1;  // start over from the first character
        }
        return true;
    }

    bool no_scheme(int c) {
        if (!base_ || (base_->has_opaque_path && c != '#'))
            return failed("the address has no scheme and no base to resolve it against");
        if (base_->has_opaque_path) {
            url_.scheme = base_->scheme;
            url_.has_opaque_path = true;
            url_.opaque_path = base_->opaque_path;
            url_.query = base_->query;
            start_fragment();
        } else {
            go(base_->scheme != "file" ? State::relative : State::file, -1);
        }
        return true;
    }

    bool special_relative_or_authority(int c) {
        if (c == '/' && remaining().starts_with('/'))
            go(State::special_authority_ignore_slashes, 1);
        else
            go(State::relative, -1);
        return true;
    }

    bool path_or_authority(int c) {
        if (c == '/')
            go(State::authority);
        else
            go(State::path, -1);
        return true;
    }

    bool relative(int c) {
        // Set first because special() below reads it. url_.path is still empty when a slash is
        // found, so "/d" replaces the base's path as a whole.
        url_.scheme = base_->scheme;
        if (c == '/' || (special() && c == '\\')) {
            go(State::relative_slash);
            return true;
        }
        copy_authority_from_base();
        url_.path = base_->path;
        url_.query = base_->query;
        if (c == '?')
            start_query();
        else if (c == '#')
            start_fragment();
        else if (c != kEof) {
            url_.query.reset();
            shorten_path();
            go(State::path, -1);
        }
        return true;
    }

    bool relative_slash(int c) {
        if (special() && (c == '/' || c == '\\'))
            go(State::special_authority_ignore_slashes);
        else if (c == '/')
            go(State::authority);
        else {
            copy_authority_from_base();
            go(State::path, -1);
        }
        return true;
    }

    bool special_authority_slashes(int c) {
        if (c == '/' && remaining().starts_with('/'))
            go(State::special_authority_ignore_slashes, 1);
        else
            go(State::special_authority_ignore_slashes, -1);
        return true;
    }

    bool special_authority_ignore_slashes(int c) {
        if (c != '/' && c != '\\')
            go(State::authority, -1);
        return true;
    }

    bool authority(int c) {
        if (c == '@') {
            // An earlier "@" turned out to belong to the credentials. In "a@b@c" the first gives
            // the username "a", the second turns "b" into "%40b", which makes "a%40b"; "%" is not
            // in the userinfo set and so isn't encoded again.
            if (at_sign_seen_)
                buffer_.insert(0, "%40");
            at_sign_seen_ = true;
            for (char b : buffer_) {
                // Only the first colon separates; later ones are encoded into the password as
                // "%3A". The flag outlives the buffer, so text before a further "@" goes on in the
                // password.
                if (b == ':' && !password_token_seen_) {
                    password_token_seen_ = true;
                    continue;
                }
                percent_encode(password_token_seen_ ? url_.password : url_.username, std::string_view(&b, 1),
                               EncodeSet::userinfo);
            }
            buffer_.clear();
        } else if (ends_authority(c)) {
            if (at_sign_seen_ && buffer_.empty())
                return failed("the host is missing");
            p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
            buffer_.clear();
            go(State::host);
        } else {
            buffer_ += static_cast<char>(c);
        }
        return true;
    }

    bool host(int c) {
        // Colons within brackets belong to an IPv6 address: in "[::1]:3000" only the last one
        // starts the port.
        if (c == ':' && !inside_brackets_) {
            if (buffer_.empty())
                return failed("the host is missing");
            if (!set_host(buffer_))
                return false;
            buffer_.clear();
            go(State::port);
        } else if (ends_authority(c)) {
            --p_;
            if (special() && buffer_.empty())
                return failed("the host is missing");
            if (!set_host(buffer_))
                return false;
            buffer_.clear();
            go(State::path_start);
        } else {
            if (c == '[')
                inside_brackets_ = true;
            if (c == ']')
                inside_brackets_ = false;
            buffer_ += static_cast<char>(c);
        }
        return true;
    }

    bool port(int c) {
        if (is_digit(c)) {
            buffer_ += static_cast<char>(c);
            return true;
        }
        if (!ends_authority(c))
            return failed("the port is not a number");
        if (!buffer_.empty()) {
            // Leading zeros are allowed, so the value is read digit by digit and capped.
            unsigned long value = 0;
            // Stopping at the first value above 65535 also keeps the sum from overflowing, however
            // many digits follow. "00080" passes as 80.
            for (char d : buffer_) {
                value = value * 10 + static_cast<unsigned long>(d - '0');
                if (value > 65535)
                    return failed("the port is out of range");
            }
            const auto number = static_cast<std::uint16_t>(value);
            url_.port = default_port(url_.scheme) == number ? std::nullopt : std::optional(number);
            buffer_.clear();
        }
        go(State::path_start, -1);
        return true;
    }

    bool file(int c) {
        url_.scheme = "file";
        url_.host = Host{};
        if (c == '/' || c == '\\') {
            go(State::file_slash);
        } else if (base_ && base_->scheme == "file") {
            url_.host = base_->host;
            url_.path = base_->path;
            url_.query = base_->query;
            if (c == '?')
                start_query();
            else if (c == '#')
                start_fragment();
            else if (c != kEof) {
                url_.query.reset();
                if (!starts_with_windows_drive_letter(from_pointer()))
                    shorten_path();
                else
                    url_.path.clear();
                go(State::path, -1);
            }
        } else {
            go(State::path, -1);
        }
        return true;
    }

    bool file_slash(int c) {
        if (c == '/' || c == '\\') {
            go(State::file_host);
            return true;
        }
        if (base_ && base_->scheme == "file") {
            url_.host = base_->host;
            if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path.empty() &&
                is_normalized_windows_drive_letter(base_->path[0]))
                url_.path.push_back(base_->path[0]);
        }
        go(State::path, -1);
        return true;
    }

    bool file_host(int c) {
        if (!(c == kEof || c == '/' || c == '\\' || c == '?' || c == '#')) {
            buffer_ += static_cast<char>(c);
            return true;
        }
        --p_;
        if (is_windows_drive_letter(buffer_)) {
            go(State::path);  // the buffer is kept: it becomes the first path segment
        } else if (buffer_.empty()) {
            url_.host = Host{};
            go(State::path_start);
        } else {
            if (!set_host(buffer_))
                return false;
            if (url_.host->text == "localhost")
                url_.host = Host{};
            buffer_.clear();
            go(State::path_start);
        }
        return true;
    }

    bool path_start(int c) {
        if (special()) {
            go(State::path, c != '/' && c != '\\' ? -1 : 0);
        } else if (c == '?') {
            start_query();
        } else if (c == '#') {
            start_fragment();
        } else if (c != kEof) {
            go(State::path, c != '/' ? -1 : 0);
        }
        return true;
    }

    bool path(int c) {
        const bool slash = c == '/' || (special() && c == '\\');
        if (!(c == kEof || slash || c == '?' || c == '#')) {
            const char byte = static_cast<char>(c);
            percent_encode(buffer_, std::string_view(&byte, 1), EncodeSet::path);
            return true;
        }
        // A trailing dot segment leaves an empty one behind, which keeps the final slash:
        // "/a/b/.." gives ["a", ""], that is "/a/". Before a slash nothing is added, so "/a/../b"
        // gives "/b".
        if (is_double_dot(buffer_)) {
            shorten_path();
            if (!slash)
                url_.path.emplace_back();
        } else if (is_single_dot(buffer_)) {
            if (!slash)
                url_.path.emplace_back();
        } else {
            if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_))
                buffer_[1] = ':';
            url_.path.push_back(std::move(buffer_));
        }
        buffer_.clear();
        if (c == '?')
            start_query();
        else if (c == '#')
            start_fragment();
        return true;
    }

    bool opaque_path(int c) {
        if (c == '?')
            start_query();
        else if (c == '#')
            start_fragment();
        else if (c != kEof) {
            const char byte = static_cast<char>(c);
            percent_encode(url_.opaque_path, std::string_view(&byte, 1), EncodeSet::c0_control);
        }
        return true;
    }

    bool query(int c) {
        if (c == '#' || c == kEof) {
            percent_encode(*url_.query, buffer_, special() ? EncodeSet::special_query : EncodeSet::query);
            buffer_.clear();
            if (c == '#')
                start_fragment();
        } else {
            buffer_ += static_cast<char>(c);
        }
        return true;
    }

    bool fragment(int c) {
        if (c != kEof) {
            const char byte = static_cast<char>(c);
            percent_encode(*url_.fragment, std::string_view(&byte, 1), EncodeSet::fragment);
        }
        return true;
    }

    std::string in_;
    const Url* base_;
    Url url_;
    State state_ = State::scheme_start;
    std::ptrdiff_t p_ = 0;
    std::string buffer_;
    bool at_sign_seen_ = false, inside_brackets_ = false, password_token_seen_ = false;
    std::string error_;
};

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) noexcept {
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return std::nullopt;
}

bool Url::is_special() const noexcept { return is_special_scheme(scheme); }

std::string Url::hostname() const { return host ? host->text : std::string(); }

std::string Url::host_with_port() const {
    std::string out = hostname();
    if (port)
        out += ":" + std::to_string(*port);
    return out;
}

std::string Url::pathname() const {
    if (has_opaque_path)
        return opaque_path;
    std::string out;
    for (const std::string& segment : path)
        out += "/" + segment;
    return out;
}

std::string Url::href() const {
    std::string out = scheme + ":";
    // Present and empty are different: a file URL can hold an empty host and still prints "//", a
    // URL without a host doesn't.
    if (host) {
        out += "//";
        if (has_credentials()) {
            out += username;
            if (!password.empty())
                out += ":" + password;
            out += "@";
        }
        out += host_with_port();
    } else if (!has_opaque_path && path.size() > 1 && path[0].empty()) {
        out += "/.";  // keeps "web+demo:/.//x" from reading back as a host
    }
    out += pathname();
    if (query)
        out += "?" + *query;
    if (fragment)
        out += "#" + *fragment;
    return out;
}

// A blob address carries its origin inside its path, which is parsed as a URL of its own. The call
// goes one level deep at most, because only http and https results are asked in turn.
std::string Url::origin() const {
    if (scheme == "blob") {
        auto inner = parse_url(pathname());
        if (inner && (inner->scheme == "http" || inner->scheme == "https"))
            return inner->origin();
        return "null";
    }
    if (!is_special() || scheme == "file")
        return "null";
    return scheme + "://" + host_with_port();
}

Result<Url> parse_url(std::string_view input, const Url* base) { return Parser(preprocess(input), base).run(); }

}  // namespace orvane::url
