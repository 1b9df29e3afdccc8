// Secret buffers: memory for keys, tokens and file text being written that is overwritten
// with zeros before it is released, so a later heap dump or a reused allocation cannot show
// it. The buffer is move-only: a copy would be one more place to forget.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace orvane::core {

// Overwrites `size` bytes at `data` with zeros in a way the optimiser cannot drop.
void wipe(void* data, std::size_t size) noexcept;

// Wipes a std::string's whole allocation (not only its current length) and empties it, for
// secrets that arrive in a library's string and cannot be read into a SecretBuffer directly.
void wipe(std::string& text) noexcept;

class SecretBuffer {
public:
    SecretBuffer() = default;
    explicit SecretBuffer(std::string_view text);
    explicit SecretBuffer(const char* text) : SecretBuffer(std::string_view(text)) {}
    // Takes the bytes of `text` and wipes the string it came from.
    explicit SecretBuffer(std::string&& text);
    ~SecretBuffer();

    SecretBuffer(SecretBuffer&& other) noexcept;
    SecretBuffer& operator=(SecretBuffer&& other) noexcept;
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;

    std::string_view view() const noexcept { return {data_.get(), size_}; }
    const char* data() const noexcept { return data_.get(); }
    char* data() noexcept { return data_.get(); }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    // Growing moves the bytes into a larger allocation and wipes the old one.
    void append(std::string_view text);
    void reserve(std::size_t capacity);
    // New bytes are zero; shrinking wipes the bytes given up.
    void resize(std::size_t size);
    void clear() noexcept;  // wipes the bytes, keeps the allocation

    friend bool operator==(const SecretBuffer& a, const SecretBuffer& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const SecretBuffer& a, std::string_view b) noexcept { return a.view() == b; }

private:
    void release() noexcept;

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace orvane::core
