#include "core/secret.hpp"

#include <algorithm>
#include <cstring>
#include <string.h>

namespace orvane::core {

void wipe(void* data, std::size_t size) noexcept {
    // explicit_bzero is never optimised away, however dead the buffer looks afterwards.
    if (data != nullptr && size != 0)
        ::explicit_bzero(data, size);
}

void wipe(std::string& text) noexcept {
    // capacity() excludes the terminator; the terminator is a zero already.
    wipe(text.data(), text.capacity());
    text.clear();
}

SecretBuffer::SecretBuffer(std::string_view text) { append(text); }

SecretBuffer::SecretBuffer(std::string&& text) {
    append(text);
    wipe(text);
}

SecretBuffer::~SecretBuffer() { release(); }

SecretBuffer::SecretBuffer(SecretBuffer&& other) noexcept
    : data_(std::move(other.data_)), size_(other.size_), capacity_(other.capacity_) {
    other.size_ = 0;
    other.capacity_ = 0;
}

SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::move(other.data_);
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.size_ = 0;
        other.capacity_ = 0;
    }
    return *this;
}

void SecretBuffer::release() noexcept {
    wipe(data_.get(), capacity_);
    data_.reset();
    size_ = 0;
    capacity_ = 0;
}

void SecretBuffer::reserve(std::size_t capacity) {
    if (capacity <= capacity_)
        return;
    // make_unique_for_overwrite leaves the bytes for us to fill; the unused tail is zeroed
    // so `resize` can hand it out as zeros.
    auto fresh = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ != 0)
        std::memcpy(fresh.get(), data_.get(), size_);
    std::memset(fresh.get() + size_, 0, capacity - size_);
    std::size_t size = size_;
    release();
    data_ = std::move(fresh);
    size_ = size;
    capacity_ = capacity;
}

void SecretBuffer::append(std::string_view text) {
    if (text.empty())
        return;
    if (size_ + text.size() > capacity_)
        reserve(std::max(size_ + text.size(), capacity_ * 2));
    std::memcpy(data_.get() + size_, text.data(), text.size());
    size_ += text.size();
}

void SecretBuffer::resize(std::size_t size) {
    if (size > capacity_)
        reserve(std::max(size, capacity_ * 2));
    if (size < size_)
        wipe(data_.get() + size, size_ - size);
    // Bytes between the old and new size are zero: every byte past size_ is kept zeroed.
    size_ = size;
}

void SecretBuffer::clear() noexcept {
    wipe(data_.get(), size_);
    size_ = 0;
}

}  // namespace orvane::core
