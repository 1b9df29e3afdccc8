// JSON writing: the one escaping and number form of the whole system.
//
// Strings escape only what JSON requires: the quotation mark and the backslash with a
// backslash before them, \b \t \n \f \r, every other byte below 0x20 as \u00xx (lower-case
// hex); "/", DEL and non-ASCII text are written as their UTF-8 bytes. Bytes that are not
// UTF-8 are written as U+FFFD, so the output is always valid JSON. Whole numbers are plain
// decimal; other numbers are the shortest text that reads back the same (never NaN or an
// infinity: those are written as null).
//
// Records are written with core/json.hpp; this header holds the pieces and generic values.
#pragma once
#include <nlohmann/json.hpp>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::core::json {

void write_string(std::string& out, std::string_view text);
void write_integer(std::string& out, std::int64_t value);
void write_unsigned(std::string& out, std::uint64_t value);
void write_double(std::string& out, double value);

// Generic values: objects keep their keys in ascending byte order (nlohmann's own order).
void write_compact(std::string& out, const nlohmann::json& value);
std::string compact(const nlohmann::json& value);
// Two spaces per level, ": " after a key, "{}" and "[]" for empty containers, no final line
// feed: the layout of request bodies and of printed documents.
std::string indented(const nlohmann::json& value);
// The same layout for a compact JSON text as these writers make it, its members kept in
// their order (for documents written member by member rather than as values).
std::string indent_compact(std::string_view compact);

}  // namespace orvane::core::json
