// Errors as values. Every operation of the system answers its result or an `Error` that
// carries the user's sentence; the OS code or exit code rides along where it matters.
#pragma once
#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace orvane {

struct Error {
    std::string text;              // the user-facing sentence, shown verbatim
    int os_code = 0;               // errno (or similar) of the cause, for logs and tests
    std::optional<int> exit_code;  // set: the program exits with it and prints nothing

    bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error{std::move(text)}); }

inline std::unexpected<Error> fail_os(std::string text, int os_code) {
    return std::unexpected(Error{std::move(text), os_code});
}

// A silent exit with the given status (the command has already said what it had to).
inline std::unexpected<Error> fail_exit(int status) { return std::unexpected(Error{{}, 0, status}); }

}  // namespace orvane
