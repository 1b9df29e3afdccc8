// Records as JSON: declare a record's shape once; reading and writing follow from it.
//
//     struct Usage {
//         std::optional<std::int64_t> tokens_in;
//         std::int64_t charged_kopecks = 0;
//     };
//     enum class Role { architect, coder, fast };
//
//     // Beside the type, in its own namespace (found by argument-dependent lookup):
//     constexpr auto json_shape(core::json::Of<Usage>) {
//         using core::json::field;
//         return core::json::record<Usage>("struct Usage",
//             field("tokens_in", &Usage::tokens_in),              // optional: absent or null
//             field("charged_kopecks", &Usage::charged_kopecks)); // required
//     }
//     constexpr auto json_shape(core::json::Of<Role>) {
//         return core::json::names<Role>("architect", "coder", "fast");
//     }
//
//     Result<Usage> usage = core::json::read<Usage>(text);  // whole text, errors with positions
//     std::string out = core::json::compact(*usage);        // {"tokens_in":null,"charged_kopecks":35}
//
// Reading a record:
// - an object, keys in any order; a key given twice is refused ("duplicate field `x`"), a
//   missing required key too ("missing field `x`", the first missing in declared order);
//   unknown keys are skipped with their values, or refused after `.refuse_unknown()`
//   ("unknown field `x`, expected one of `a`, `b`"); an unknown key given twice is refused
//   too, unless `.skip_repeated_unknown()` says the record skips whatever it does not know;
// - or an array of the values in declared order (positional form); optional and `defaulted`
//   values may be missing at its end;
// - std::optional members are optional (absent or null: none); `defaulted` members keep their
//   default when absent; every other member is required.
// Field types: std::string, core::SecretBuffer (a text kept in wiped memory), bool,
// std::int64_t, std::uint64_t, std::int32_t, std::uint32_t, std::uint8_t, std::optional<T>,
// std::vector<T>, std::map<std::string, T> (an object of any keys, each given once),
// nlohmann::json (any value), and every type with a shape.
// Writing a record gives compact JSON, keys in declared order, an empty optional as null
// (or, with `omit_if_none`, no key at all).
//
// Shapes: `record` (a struct), `names` (an enumeration written as its name), `newtype` (a
// struct written as its one member), `internally_tagged` and `adjacently_tagged` (a
// std::variant whose alternatives are named by a tag key; see below). Any object with
//     Result<void> read(Reader& in, T& out) const;  void write(std::string& out, const T&) const;
// serves as the shape of a type these do not fit; it reads with the cursor of
// core/json_reader.hpp and its errors (`in.invalid_type("a key")`, ...).
#pragma once
#include "core/json_reader.hpp"
#include "core/json_writer.hpp"
#include "core/secret.hpp"
#include <array>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace orvane::core::json {

// The argument by which `json_shape` overloads are found.
template <class T>
struct Of {};

template <class T>
concept HasShape = requires { json_shape(Of<T>{}); };

template <class T>
Result<void> read_into(Reader& in, T& out);
template <class T>
void write(std::string& out, const T& value);
template <class Range>
void write_array(std::string& out, const Range& items);

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
struct is_map : std::false_type {};
template <class T, class C, class A>
struct is_map<std::map<std::string, T, C, A>> : std::true_type {};

inline std::unexpected<Error> fail(Error e) { return std::unexpected(std::move(e)); }
}  // namespace detail

// ---- Records ------------------------------------------------------------------------------

struct OmitIfNone {};
inline constexpr OmitIfNone omit_if_none{};  // write: leave the key out when the value is none
struct Defaulted {};
inline constexpr Defaulted defaulted{};  // read: an absent key keeps the default value

template <class C, class M>
struct Field {
    std::string_view key;
    M C::*member;
    bool omit_if_none = false;
    bool defaulted = false;

    constexpr bool required() const { return !defaulted && !detail::is_optional<M>::value; }
};

template <class C, class M>
constexpr Field<C, M> field(std::string_view key, M C::*member) {
    return {key, member};
}
template <class C, class M>
constexpr Field<C, M> field(std::string_view key, M C::*member, OmitIfNone) {
    static_assert(detail::is_optional<M>::value, "omit_if_none is for optional members");
    return {key, member, true, false};
}
template <class C, class M>
constexpr Field<C, M> field(std::string_view key, M C::*member, Defaulted) {
    return {key, member, false, true};
}

template <class C, class... F>
class Record {
public:
    static constexpr std::size_t size = sizeof...(F);

    // `expected` names the record in error texts: "struct Usage", "struct variant Action::Read".
    constexpr Record(std::string_view expected, F... fields) : expected_(expected), fields_(fields...) {}
    constexpr Record refuse_unknown() const {
        Record r = *this;
        r.refuse_unknown_ = true;
        return r;
    }
    constexpr Record skip_repeated_unknown() const {
        Record r = *this;
        r.skip_repeated_unknown_ = true;
        return r;
    }

    Result<void> read(Reader& in, C& out) const {
        auto kind = in.peek();
        if (!kind)
            return detail::fail(kind.error());
        if (*kind == Kind::array) {
            if (auto r = in.begin_array(expected_); !r)
                return r;
            return read_elements(in, out);
        }
        if (auto r = in.begin_object(expected_); !r)
            return r;
        return read_members(in, out);
    }

    // The members of an object whose opening brace is read; `skip_key` (a tag read elsewhere)
    // is skipped even when unknown keys are refused.
    Result<void> read_members(Reader& in, C& out, std::string_view skip_key = {}) const {
        std::array<bool, size> seen{};
        std::set<std::string, std::less<>> others;
        for (;;) {
            auto key = in.next_key();
            if (!key)
                return detail::fail(key.error());
            if (!*key)
                break;
            const std::string& name = **key;
            std::size_t i = index_of(name);
            if (i < size) {
                if (seen[i])
                    return detail::fail(in.duplicate_field(name));
                seen[i] = true;
                if (auto r = read_field(in, out, i); !r)
                    return r;
                continue;
            }
            if (refuse_unknown_ && (skip_key.empty() || name != skip_key))
                return detail::fail(in.unknown_field(name, keys()));
            if (!skip_repeated_unknown_ && !others.insert(name).second)
                return detail::fail(in.duplicate_field(name));
            if (auto r = in.skip(); !r)
                return r;
        }
        for (std::size_t i = 0; i < size; ++i)
            if (!seen[i] && required(i))
                return detail::fail(in.missing_field(keys()[i]));
        return {};
    }

    // The values of the positional form, up to and including the closing bracket.
    Result<void> read_elements(Reader& in, C& out) const {
        for (std::size_t i = 0; i < size; ++i) {
            auto more = in.next_element();
            if (!more)
                return detail::fail(more.error());
            if (!*more) {
                for (std::size_t j = i; j < size; ++j)
                    if (required(j))
                        return detail::fail(in.invalid_length(
                            i, std::string(expected_) + " with " + std::to_string(size) + " elements"));
                return {};
            }
            if (auto r = read_field(in, out, i); !r)
                return r;
        }
        auto more = in.next_element();
        if (!more)
            return detail::fail(more.error());
        if (*more)
            return detail::fail(in.peek_error("trailing characters"));
        return {};
    }

    void write(std::string& out, const C& value) const {
        out += '{';
        write_members(out, value, true);
        out += '}';
    }

    // The members alone, after `first` members already written (for tagged variants).
    void write_members(std::string& out, const C& value, bool first) const {
        std::apply([&](const auto&... f) { (write_member(out, value, f, first), ...); }, fields_);
    }

    std::array<std::string_view, size> keys() const {
        return std::apply([](const auto&... f) { return std::array<std::string_view, size>{f.key...}; }, fields_);
    }

private:
    std::size_t index_of(std::string_view key) const {
        auto all = keys();
        for (std::size_t i = 0; i < size; ++i)
            if (all[i] == key)
                return i;
        return size;
    }

    bool required(std::size_t i) const {
        bool result = false;
        std::size_t k = 0;
        std::apply([&](const auto&... f) { ((k++ == i ? (void)(result = f.required()) : (void)0), ...); }, fields_);
        return result;
    }

    Result<void> read_field(Reader& in, C& out, std::size_t i) const {
        Result<void> result;
        std::size_t k = 0;
        std::apply(
            [&](const auto&... f) { ((k++ == i ? (void)(result = read_into(in, out.*(f.member))) : (void)0), ...); },
            fields_);
        return result;
    }

    template <class M>
    static void write_member(std::string& out, const C& value, const Field<C, M>& f, bool& first) {
        const M& member = value.*(f.member);
        if constexpr (detail::is_optional<M>::value)
            if (f.omit_if_none && !member)
                return;
        if (!first)
            out += ',';
        first = false;
        write_string(out, f.key);
        out += ':';
        json::write(out, member);
    }

    std::string_view expected_;
    std::tuple<F...> fields_;
    bool refuse_unknown_ = false;
    bool skip_repeated_unknown_ = false;
};

template <class C, class... F>
constexpr Record<C, F...> record(std::string_view expected, F... fields) {
    return Record<C, F...>(expected, fields...);
}

// ---- Enumerations written as names ----------------------------------------------------------

// An enumeration whose values are 0, 1, 2, ... in the order of `names`; read and written as
// the name, compared byte for byte ("unknown variant `x`, expected one of ...").
template <class E, std::size_t N>
struct Names {
    std::array<std::string_view, N> names;

    Result<void> read(Reader& in, E& out) const {
        auto index = in.variant(names);
        if (!index)
            return detail::fail(index.error());
        out = static_cast<E>(*index);
        return {};
    }
    void write(std::string& out, E value) const { write_string(out, name(value)); }
    std::string_view name(E value) const { return names.at(static_cast<std::size_t>(value)); }
};

template <class E, class... S>
constexpr Names<E, sizeof...(S)> names(S... names) {
    return {{std::string_view(names)...}};
}

// The name of an enumeration value, as its shape writes it.
template <class E>
    requires std::is_enum_v<E> && HasShape<E>
std::string_view name_of(E value) {
    return json_shape(Of<E>{}).name(value);
}

// ---- A struct written as its one member -------------------------------------------------------

template <class C, class M>
struct Newtype {
    M C::*member;

    Result<void> read(Reader& in, C& out) const { return read_into(in, out.*member); }
    void write(std::string& out, const C& value) const { json::write(out, value.*member); }
};

template <class C, class M>
constexpr Newtype<C, M> newtype(M C::*member) {
    return {member};
}

// ---- Tagged variants ------------------------------------------------------------------------

namespace detail {
// Calls `f` with the alternative `index` of `out`, freshly constructed, and its shape.
template <class V, class F, std::size_t... I>
Result<void> with_alternative(std::size_t index, V& out, F&& f, std::index_sequence<I...>) {
    Result<void> result;
    ((index == I ? (void)(result = f(out.template emplace<I>())) : (void)0), ...);
    return result;
}
template <class V, class F>
Result<void> with_alternative(std::size_t index, V& out, F&& f) {
    return with_alternative(index, out, std::forward<F>(f), std::make_index_sequence<std::variant_size_v<V>>{});
}
template <class T>
auto shape_of(const T&) {
    return json_shape(Of<T>{});
}

// The positional form's opening: the array and its first element, the alternative's name.
// An empty array fails with `empty()`.
template <class Empty>
Result<std::size_t> read_positional_tag(Reader& in, std::string_view expected, std::span<const std::string_view> names,
                                        Empty&& empty) {
    if (auto r = in.begin_array(expected); !r)
        return fail(r.error());
    auto more = in.next_element();
    if (!more)
        return fail(more.error());
    if (!*more)
        return fail(empty());
    return in.variant(names);
}

// One pass over the members of an open object that finds the alternative `tag` names; the
// tag may stand anywhere, once. Every other member goes to `other(key)`, which reads or skips
// its value.
template <class Other>
Result<std::size_t> scan_for_tag(Reader& in, std::string_view tag, std::span<const std::string_view> names,
                                 Other&& other) {
    std::optional<std::size_t> index;
    for (;;) {
        auto key = in.next_key();
        if (!key)
            return fail(key.error());
        if (!*key)
            break;
        if (**key == tag) {
            if (index)
                return fail(in.duplicate_field(tag));
            auto i = in.variant(names);
            if (!i)
                return fail(i.error());
            index = *i;
        } else if (auto r = other(**key); !r) {
            return fail(r.error());
        }
    }
    if (!index)
        return fail(in.missing_field(tag));
    return *index;
}

// `{"tag":"name"` of an object whose members follow.
inline void open_tagged(std::string& out, std::string_view tag, std::string_view name) {
    out += '{';
    write_string(out, tag);
    out += ':';
    write_string(out, name);
}
}  // namespace detail

// A std::variant written as one object whose key `tag` names the alternative and whose other
// keys are that alternative's members: {"action":"read","path":"a","start":1,"lines":5}.
// The tag may stand anywhere among the keys. `names` are given in the variant's order; each
// alternative has a `record` shape. The positional form is the tag followed by the members.
template <class V, std::size_t N>
class InternallyTagged {
public:
    static_assert(std::variant_size_v<V> == N, "one name per alternative");
    constexpr InternallyTagged(std::string_view expected, std::string_view tag, std::array<std::string_view, N> names)
        : expected_(expected), tag_(tag), names_(names) {}

    Result<void> read(Reader& in, V& out) const {
        auto kind = in.peek();
        if (!kind)
            return detail::fail(kind.error());
        if (*kind == Kind::array) {
            auto index = detail::read_positional_tag(in, expected_, names_, [&] { return in.missing_field(tag_); });
            if (!index)
                return detail::fail(index.error());
            return detail::with_alternative(*index, out,
                                            [&](auto& alt) { return detail::shape_of(alt).read_elements(in, alt); });
        }
        if (auto r = in.begin_object(expected_); !r)
            return r;
        // First pass: find the tag. Second pass: read the members as the tagged alternative.
        auto start = in.mark();
        auto index = detail::scan_for_tag(in, tag_, names_, [&](std::string_view) { return in.skip(); });
        if (!index)
            return detail::fail(index.error());
        in.rewind(start);
        return detail::with_alternative(*index, out,
                                        [&](auto& alt) { return detail::shape_of(alt).read_members(in, alt, tag_); });
    }

    void write(std::string& out, const V& value) const {
        detail::open_tagged(out, tag_, names_[value.index()]);
        std::visit([&](const auto& alt) { detail::shape_of(alt).write_members(out, alt, false); }, value);
        out += '}';
    }

private:
    std::string_view expected_, tag_;
    std::array<std::string_view, N> names_;
};

template <class V, class... S>
constexpr InternallyTagged<V, sizeof...(S)> internally_tagged(std::string_view expected, std::string_view tag,
                                                              S... names) {
    return {expected, tag, {std::string_view(names)...}};
}

// A std::variant written as {"type": name, "value": content}; the two keys may come in either
// order and other keys are skipped. An alternative that is an empty struct has no content:
// "value" is then absent or null, and is not written. Other alternatives are read and written
// as values of their own type (a `newtype` shape gives a wrapper the form of its member).
// The positional form is [name, content].
template <class V, std::size_t N>
class AdjacentlyTagged {
public:
    static_assert(std::variant_size_v<V> == N, "one name per alternative");
    constexpr AdjacentlyTagged(std::string_view expected, std::string_view tag, std::string_view content,
                               std::array<std::string_view, N> names)
        : expected_(expected), tag_(tag), content_(content), names_(names) {}

    Result<void> read(Reader& in, V& out) const {
        auto kind = in.peek();
        if (!kind)
            return detail::fail(kind.error());
        if (*kind == Kind::array)
            return read_positional(in, out);
        if (auto r = in.begin_object(expected_); !r)
            return r;
        auto start = in.mark();
        bool has_content = false;
        auto index = detail::scan_for_tag(in, tag_, names_, [&](std::string_view key) -> Result<void> {
            if (key == content_) {
                if (has_content)
                    return detail::fail(in.duplicate_field(content_));
                has_content = true;
            }
            return in.skip();
        });
        if (!index)
            return detail::fail(index.error());
        auto end = in.mark();
        return detail::with_alternative(*index, out, [&](auto& alt) -> Result<void> {
            if (!has_content) {
                if (std::is_empty_v<std::decay_t<decltype(alt)>>)
                    return {};
                return detail::fail(in.missing_field(content_));
            }
            in.rewind(start);
            for (;;) {
                auto key = in.next_key();
                if (!key)
                    return detail::fail(key.error());
                if (!*key)
                    return {};
                if (**key == content_) {
                    if (auto r = read_content(in, alt); !r)
                        return r;
                    in.rewind(end);  // the rest was checked by the first pass
                    return {};
                }
                if (auto r = in.skip(); !r)
                    return r;
            }
        });
    }

    void write(std::string& out, const V& value) const {
        detail::open_tagged(out, tag_, names_[value.index()]);
        std::visit(
            [&](const auto& alt) {
                if constexpr (!std::is_empty_v<std::decay_t<decltype(alt)>>) {
                    out += ',';
                    write_string(out, content_);
                    out += ':';
                    json::write(out, alt);
                }
            },
            value);
        out += '}';
    }

private:
    template <class T>
    static Result<void> read_content(Reader& in, T& alt) {
        if constexpr (std::is_empty_v<T>) {
            auto null = in.null();
            if (!null)
                return detail::fail(null.error());
            if (!*null)
                return detail::fail(in.invalid_type("null"));
            return {};
        } else {
            return read_into(in, alt);
        }
    }

    Result<void> read_positional(Reader& in, V& out) const {
        auto index =
            detail::read_positional_tag(in, expected_, names_, [&] { return in.invalid_length(0, expected_); });
        if (!index)
            return detail::fail(index.error());
        return detail::with_alternative(*index, out, [&](auto& alt) -> Result<void> {
            auto more = in.next_element();
            if (!more)
                return detail::fail(more.error());
            if (!*more) {
                if (std::is_empty_v<std::decay_t<decltype(alt)>>)
                    return {};
                return detail::fail(in.invalid_length(1, expected_));
            }
            if (auto r = read_content(in, alt); !r)
                return r;
            more = in.next_element();
            if (!more)
                return detail::fail(more.error());
            if (*more)
                return detail::fail(in.peek_error("trailing characters"));
            return {};
        });
    }

    std::string_view expected_, tag_, content_;
    std::array<std::string_view, N> names_;
};

template <class V, class... S>
constexpr AdjacentlyTagged<V, sizeof...(S)> adjacently_tagged(std::string_view expected, std::string_view tag,
                                                              std::string_view content, S... names) {
    return {expected, tag, content, {std::string_view(names)...}};
}

// ---- Reading and writing values ------------------------------------------------------------

// Reads one value of type T at the cursor into `out`.
template <class T>
Result<void> read_into(Reader& in, T& out) {
    if constexpr (std::is_same_v<T, std::string>) {
        auto value = in.string();
        if (!value)
            return detail::fail(value.error());
        out = std::move(*value);
    } else if constexpr (std::is_same_v<T, SecretBuffer>) {
        auto value = in.string();
        if (!value)
            return detail::fail(value.error());
        out = SecretBuffer(std::move(*value));  // wipes the decoded string
    } else if constexpr (std::is_same_v<T, bool>) {
        auto value = in.boolean();
        if (!value)
            return detail::fail(value.error());
        out = *value;
    } else if constexpr (std::is_integral_v<T>) {
        static_assert(std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t> ||
                          std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint32_t> ||
                          std::is_same_v<T, std::uint8_t>,
                      "whole numbers are read as 8-, 32- or 64-bit integers");
        auto value = in.integer<T>();
        if (!value)
            return detail::fail(value.error());
        out = *value;
    } else if constexpr (std::is_same_v<T, nlohmann::json>) {
        auto value = in.value();
        if (!value)
            return detail::fail(value.error());
        out = std::move(*value);
    } else if constexpr (detail::is_optional<T>::value) {
        auto null = in.null();
        if (!null)
            return detail::fail(null.error());
        if (*null) {
            out.reset();
            return {};
        }
        typename T::value_type value{};
        if (auto r = read_into(in, value); !r)
            return r;
        out = std::move(value);
    } else if constexpr (detail::is_vector<T>::value) {
        if (auto r = in.begin_array("a sequence"); !r)
            return r;
        out.clear();
        for (;;) {
            auto more = in.next_element();
            if (!more)
                return detail::fail(more.error());
            if (!*more)
                break;
            typename T::value_type item{};
            if (auto r = read_into(in, item); !r)
                return r;
            out.push_back(std::move(item));
        }
    } else if constexpr (detail::is_map<T>::value) {
        if (auto r = in.begin_object("a map"); !r)
            return r;
        out.clear();
        for (;;) {
            auto key = in.next_key();
            if (!key)
                return detail::fail(key.error());
            if (!*key)
                break;
            if (out.contains(**key))
                return detail::fail(in.duplicate_field(**key));
            typename T::mapped_type item{};
            if (auto r = read_into(in, item); !r)
                return r;
            out.emplace(std::move(**key), std::move(item));
        }
    } else {
        static_assert(HasShape<T>, "declare json_shape(core::json::Of<T>) beside the type");
        return json_shape(Of<T>{}).read(in, out);
    }
    return {};
}

// One value of type T at the cursor.
template <class T>
Result<T> read(Reader& in) {
    T value{};
    if (auto r = read_into(in, value); !r)
        return detail::fail(r.error());
    return value;
}

// The whole text as one value of type T; only white space may follow it.
template <class T>
Result<T> read(std::string_view text, ReadOptions options = {}) {
    Reader in(text, options);
    auto value = read<T>(in);
    if (!value)
        return value;
    if (auto r = in.finish(); !r)
        return detail::fail(r.error());
    return value;
}

// An already parsed value (a command argument, say) as type T; errors carry no position.
template <class T>
Result<T> from_value(const nlohmann::json& value, ReadOptions options = {.positions = false}) {
    return read<T>(compact(value), options);
}

// Any JSON value; a key given twice in an object is refused.
inline Result<nlohmann::json> parse(std::string_view text, ReadOptions options = {}) {
    return read<nlohmann::json>(text, options);
}

// Appends a JSON array of the items of `items` (a vector, a span, ...).
template <class Range>
void write_array(std::string& out, const Range& items) {
    out += '[';
    bool first = true;
    for (const auto& item : items) {
        if (!first)
            out += ',';
        first = false;
        json::write(out, item);
    }
    out += ']';
}

// Appends the compact JSON of `value`.
template <class T>
void write(std::string& out, const T& value) {
    if constexpr (std::is_same_v<T, nlohmann::json>) {
        write_compact(out, value);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        write_string(out, value);
    } else if constexpr (std::is_same_v<T, SecretBuffer>) {
        write_string(out, value.view());
    } else if constexpr (std::is_same_v<T, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        write_integer(out, value);
    } else if constexpr (std::is_integral_v<T>) {
        write_unsigned(out, value);
    } else if constexpr (std::is_floating_point_v<T>) {
        write_double(out, value);
    } else if constexpr (detail::is_optional<T>::value) {
        if (value)
            json::write(out, *value);
        else
            out += "null";
    } else if constexpr (detail::is_vector<T>::value) {
        write_array(out, value);
    } else if constexpr (detail::is_map<T>::value) {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : value) {
            if (!first)
                out += ',';
            first = false;
            write_string(out, key);
            out += ':';
            json::write(out, item);
        }
        out += '}';
    } else {
        static_assert(HasShape<T>, "declare json_shape(core::json::Of<T>) beside the type");
        json_shape(Of<T>{}).write(out, value);
    }
}

// The compact JSON of `value`.
template <class T>
std::string compact(const T& value) {
    std::string out;
    json::write(out, value);
    return out;
}

// `value` as a generic JSON value (for documents assembled as values before they are written).
template <class T>
nlohmann::json to_value(const T& value) {
    auto parsed = parse(compact(value), {.max_depth = 1024, .positions = false});
    return parsed ? std::move(*parsed) : nlohmann::json();
}

}  // namespace orvane::core::json
