// SHA-256, as the lower-case hex text that versions file contents.
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace orvane::platform {

// 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);

// A running SHA-256 over bytes that arrive in pieces (a download written as it comes), so a
// file of any size is digested in constant memory.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void update(std::string_view bytes);
    // The digest of everything given so far, as 64 lower-case hex digits; the object is
    // spent afterwards.
    std::string finish_hex();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orvane::platform
