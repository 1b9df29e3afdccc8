// Strict JSON reading: a cursor over JSON text from which typed readers pull values.
//
// Record readers are normally declared, not written against this cursor: see core/json.hpp.
// The cursor is for the few readers that need more control (tagged values, one-off formats).
//
// What it guarantees:
// - the input is RFC 8259 JSON: strings are valid UTF-8, escapes are decoded (surrogate pairs
//   joined, lone surrogates refused), numbers follow the grammar, only space, tab, line feed
//   and carriage return count as white space;
// - arrays and objects nest at most `ReadOptions::max_depth` deep; one more is refused before
//   anything of it is read;
// - whole numbers are read exactly into 8-, 32- or 64-bit integers: a fraction or an exponent is
//   an invalid type, a value outside the range an invalid value;
// - every error names the fault in the reader's fixed wording ("missing field `x`",
//   "invalid type: null, expected a string", "trailing characters", ...) and, for text, ends
//   with " at line L column C" (1-based; the column counts bytes).
//
// The cursor reads forward only, except for `mark`/`rewind`, which tagged values use to read
// an object twice (once for its tag, once for its content) instead of buffering it.
#pragma once
#include "core/result.hpp"
#include <nlohmann/json.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvane::core::json {

struct ReadOptions {
    // Arrays and objects may nest this deep, the outermost counting as 1.
    int max_depth = 127;
    // Append " at line L column C" to error texts. Off for text made from an already parsed
    // value, whose positions would mean nothing to the reader of the message.
    bool positions = true;
};

enum class Kind { null, boolean, number, string, array, object };

class Reader {
public:
    explicit Reader(std::string_view text, ReadOptions options = {});

    // The kind of the next value, white space skipped; an error at the end of the input.
    Result<Kind> peek();

    // Scalars. A value of another kind is an "invalid type" naming `expected`.
    Result<std::string> string(std::string_view expected = "a string");
    Result<bool> boolean();
    template <class Int>
    Result<Int> integer();  // std::int64_t, std::uint64_t, std::int32_t, std::uint32_t, std::uint8_t
    // Consumes a null and answers true; answers false and consumes nothing otherwise.
    Result<bool> null();

    // An object: `begin_object`, then `next_key` until it answers nullopt (the closing brace
    // is then consumed); after each key, read or `skip` its value.
    Result<void> begin_object(std::string_view expected);
    Result<std::optional<std::string>> next_key();
    // An array: `begin_array`, then `next_element` until it answers false.
    Result<void> begin_array(std::string_view expected);
    Result<bool> next_element();

    Result<void> skip();             // any value, checked as strictly as a read one
    Result<nlohmann::json> value();  // any value; a key given twice is refused
    // A string equal to one of `names` (byte for byte): its index.
    Result<std::size_t> variant(std::span<const std::string_view> names);
    // The end of the text: only white space may remain.
    Result<void> finish();

    // Errors at the reader's position: after the last consumed byte, or for key errors after
    // the last key read.
    Error error(std::string_view message) const;
    Error peek_error(std::string_view message) const;  // at the next byte (for syntax faults)
    Error invalid_type(std::string_view expected);     // describes (and consumes) the next value
    Error missing_field(std::string_view key) const;
    Error duplicate_field(std::string_view key) const;
    Error unknown_field(std::string_view key, std::span<const std::string_view> expected) const;
    Error invalid_length(std::size_t length, std::string_view expected) const;

    // A place to come back to, for reading an object a second time.
    struct Mark {
        std::size_t pos;
        int depth;
        bool first;
    };
    Mark mark() const { return {pos_, depth_, first_}; }
    void rewind(Mark mark);

private:
    struct Number {
        std::string_view text;
        bool integral;
    };

    // The two steps of every token, defined here so that they are inlined: the library is
    // built position independent, where an out-of-line member stays a call.
    int peek_byte() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
    void skip_space() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }
    Error error_at(std::size_t index, std::string_view message) const;
    Result<void> enter(char open, std::string_view expected);
    void leave();
    Result<void> literal(std::string_view rest);
    Result<Number> number();
    Result<void> string_into(std::string& out);
    Result<void> escape_into(std::string& out);
    Result<std::uint32_t> hex4();
    Result<std::string> describe_next();
    Result<nlohmann::json> number_value(const Number& n);

    std::string_view text_;
    ReadOptions options_;
    std::size_t pos_ = 0;
    std::size_t key_end_ = 0;
    int depth_ = 0;
    bool first_ = false;  // the open container has yielded no element yet
};

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`": how error texts list the accepted names.
std::string one_of(std::span<const std::string_view> names);

extern template Result<std::int64_t> Reader::integer<std::int64_t>();
extern template Result<std::uint64_t> Reader::integer<std::uint64_t>();
extern template Result<std::int32_t> Reader::integer<std::int32_t>();
extern template Result<std::uint32_t> Reader::integer<std::uint32_t>();
extern template Result<std::uint8_t> Reader::integer<std::uint8_t>();

}  // namespace orvane::core::json
