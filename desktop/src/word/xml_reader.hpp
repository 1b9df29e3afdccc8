// A pull reader of one XML document held in memory, for the main part of a Word file.
//
// Why not a library: libxml2's xmlTextReader treats an undeclared entity reference as a
// fatal error wherever it stands and reads ahead of the caller, so a Word part with
// "&nbsp;" outside a text run, or with damaged bytes after the body, fails as a whole;
// expat fails the same way and gives references no events of their own; pugixml builds a
// tree of the whole part and checks no UTF-8. Word text extraction needs references as
// events and must be able to stop reading at any point, so this reader gives exactly that.
//
// What it checks: UTF-8 and the characters XML 1.0 allows, names, attribute quoting, tag
// matching, numeric character references, one root element. What it does: skips a leading
// UTF-8 byte-order mark, normalises line ends in text and CDATA (CR LF and a lone CR become
// LF), resolves tag names through the namespace declarations in scope (an element's own
// declarations apply to it; a prefix bound nowhere resolves to no namespace). What it leaves
// to the caller: named references (they are events, not replaced), attribute values (raw),
// DTDs (reported as an event and skipped, never interpreted).
#pragma once
#include "core/result.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::desktop::word {

enum class XmlEventKind : std::uint8_t {
    start_tag,
    end_tag,
    empty_tag,
    text,
    cdata,
    reference,
    comment,
    processing_instruction,
    xml_declaration,
    doctype,
    end_of_input,
};

struct XmlEvent {
    XmlEventKind kind = XmlEventKind::end_of_input;
    // Tags: the name as written, its part after the prefix, and the namespace it resolves to
    // (empty: none). References: the name between "&" and ";" ("" for "&;", "#x42F" for a
    // numeric one). Processing instructions: the target.
    std::string_view name;
    std::string_view local_name;
    std::string_view namespace_uri;
    // Tags: the attributes as written, between the name and the end of the tag.
    std::string_view attributes;
    // Text and CDATA: the content, line ends normalised. Comments and processing
    // instructions: the content as written.
    std::string_view text;
    // Numeric references: the character named (checked to be one XML allows).
    char32_t code_point = 0;
};

class XmlReader {
public:
    explicit XmlReader(std::string_view document);

    // The next event. The views in it stay valid until the next call. `end_of_input` comes
    // when the bytes end, whether or not elements are still open (see `depth`); after it, and
    // after an error, every call answers the same again.
    Result<XmlEvent> next();

    // Elements open at the last event (an empty tag counts while it is the last event).
    std::size_t depth() const noexcept { return elements_.size(); }

private:
    static constexpr std::size_t kNoBinding = static_cast<std::size_t>(-1);
    struct Binding {
        std::string_view prefix;
        std::string_view uri_view;
        std::string owned;                  // the value, when references or white space had to be replaced
        std::size_t shadowed = kNoBinding;  // the outer binding of the same prefix
        std::string_view uri() const noexcept { return owned.empty() ? uri_view : owned; }
    };
    struct Element {
        std::string_view name;
        std::size_t bindings_mark;
    };

    Result<XmlEvent> read_event();
    Result<XmlEvent> read_text();
    Result<XmlEvent> read_markup();
    Result<XmlEvent> read_reference();
    Result<XmlEvent> read_start_tag();
    Result<XmlEvent> read_end_tag();
    Result<XmlEvent> read_comment();
    Result<XmlEvent> read_cdata();
    Result<XmlEvent> read_processing_instruction();
    Result<XmlEvent> read_doctype();

    Result<std::string_view> read_name();
    Result<std::string_view> read_attribute_value();
    Result<char32_t> read_char_reference(std::string_view digits, bool hex);
    // Checks one character at pos_ (UTF-8, allowed by XML) and steps over it.
    Result<void> step_char();
    Result<void> skip_until(std::string_view end, bool forbid_double_dash = false);
    bool skip_space() noexcept;
    bool at(std::string_view token) const noexcept;
    void resolve(XmlEvent& event) const;
    bool repeats_attribute(std::string_view name);
    void bind(Binding binding);
    void pop_element();
    std::string_view normalised(std::string_view raw);
    std::unexpected<Error> error(std::string_view what) const;

    std::string_view input_;
    std::size_t pos_ = 0;
    std::size_t start_ = 0;  // where the document proper begins (after a byte-order mark)
    bool root_seen_ = false;
    bool pop_pending_ = false;  // the last event was an end or empty tag
    std::optional<Error> failed_;
    std::vector<Element> elements_;
    std::vector<Binding> bindings_;  // in scope, outermost first
    // Each bound prefix and its innermost binding, an index into bindings_. Ordered rather
    // than hashed so that no crafted set of prefixes can make a lookup slow.
    std::map<std::string_view, std::size_t> in_scope_;
    // The attribute names of the tag being read: the first few in a list, every one in the
    // set once there are more (see repeats_attribute).
    std::vector<std::string_view> attribute_names_;
    std::set<std::string_view> attribute_set_;
    std::string text_;  // normalised text of the last event, when it had CRs
};

}  // namespace orvane::desktop::word
