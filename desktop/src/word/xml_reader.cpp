#include "desktop/src/word/xml_reader.hpp"

#include "core/utf8.hpp"

#include <algorithm>
#include <array>

namespace orvane::desktop::word {
namespace {

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

// Bytes that text runs take as they are: printable ASCII except '<', '&' and ']', and tab
// and LF. Everything else needs a closer look (CR, ']' for "]]>", UTF-8, forbidden controls).
constexpr std::array<bool, 256> kPlainText = [] {
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 0x80; ++c)
        table[c] = true;
    table['<'] = table['&'] = table[']'] = false;
    table['\t'] = table['\n'] = true;
    return table;
}();

// ASCII letters, '_' and ':' start a name; digits, '-' and '.' may follow.
constexpr std::array<std::uint8_t, 128> kNameAscii = [] {
    std::array<std::uint8_t, 128> table{};  // 1: may start a name, 2: may only follow
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = 1;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = 1;
    table['_'] = table[':'] = 1;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = 2;
    table['-'] = table['.'] = 2;
    return table;
}();

bool is_xml_char(char32_t c) noexcept {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool is_name_start(char32_t c) noexcept {
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool is_name_char(char32_t c) noexcept {
    return is_name_start(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool is_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A name with a prefix has exactly one colon, with something on either side.
bool is_qualified_name(std::string_view name) noexcept {
    auto colon = name.find(':');
    if (colon == std::string_view::npos)
        return true;
    return colon > 0 && colon + 1 < name.size() && name.find(':', colon + 1) == std::string_view::npos;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

// An attribute value with its references replaced and white space made spaces, as the
// namespace of an xmlns declaration needs it. Unknown names stay as written.
std::string attribute_value(std::string_view raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            continue;
        if (is_space(c)) {
            out += ' ';
            continue;
        }
        if (c != '&') {
            out += c;
            continue;
        }
        auto end = raw.find(';', i);
        std::string_view name = raw.substr(i + 1, end - i - 1);
        i = end;
        if (name.starts_with('#')) {
            bool hex = name.size() > 1 && name[1] == 'x';
            char32_t value = 0;
            for (char d : name.substr(hex ? 2 : 1))
                value = value * (hex ? 16 : 10) + char32_t(d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
            core::append_utf8(out, value);  // checked while reading
        } else if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "amp")
            out += '&';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else
            out.append("&").append(name).append(";");
    }
    return out;
}

XmlEvent event_of(XmlEventKind kind) {
    XmlEvent event;
    event.kind = kind;
    return event;
}

}  // namespace

XmlReader::XmlReader(std::string_view document) : input_(document) {
    if (input_.starts_with("\xEF\xBB\xBF"))
        pos_ = start_ = 3;
}

Result<XmlEvent> XmlReader::next() {
    if (failed_)
        return std::unexpected(*failed_);
    if (pop_pending_) {
        pop_element();
        pop_pending_ = false;
    }
    auto event = read_event();
    if (!event)
        failed_ = event.error();
    return event;
}

void XmlReader::bind(Binding binding) {
    const std::size_t index = bindings_.size();
    auto [innermost, fresh] = in_scope_.try_emplace(binding.prefix, index);
    if (!fresh) {
        binding.shadowed = innermost->second;
        innermost->second = index;
    }
    bindings_.push_back(std::move(binding));
}

void XmlReader::pop_element() {
    const std::size_t mark = elements_.back().bindings_mark;
    for (std::size_t i = bindings_.size(); i-- > mark;) {
        const Binding& binding = bindings_[i];
        if (binding.shadowed == kNoBinding)
            in_scope_.erase(binding.prefix);
        else
            in_scope_[binding.prefix] = binding.shadowed;
    }
    bindings_.resize(mark);
    elements_.pop_back();
}

// Word puts a handful of attributes on a tag, and scanning a handful is quickest. A hostile
// part may put hundreds of thousands on one: comparing each with every earlier name took
// 122 s for 262,000, so past the first few every name goes into an ordered set, n log n
// whatever the names are.
bool XmlReader::repeats_attribute(std::string_view name) {
    constexpr std::size_t kScanned = 16;
    if (attribute_names_.size() < kScanned) {
        if (std::find(attribute_names_.begin(), attribute_names_.end(), name) != attribute_names_.end())
            return true;
        attribute_names_.push_back(name);
        return false;
    }
    if (attribute_set_.empty())
        attribute_set_.insert(attribute_names_.begin(), attribute_names_.end());
    return !attribute_set_.insert(name).second;
}

std::unexpected<Error> XmlReader::error(std::string_view what) const {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < pos_ && i < input_.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(input_[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column;
        }
    }
    return fail("Ошибка XML в строке " + std::to_string(line) + ", позиции " + std::to_string(column) + ": " +
                std::string(what));
}

bool XmlReader::at(std::string_view token) const noexcept { return input_.substr(pos_, token.size()) == token; }

bool XmlReader::skip_space() noexcept {
    std::size_t from = pos_;
    while (pos_ < input_.size() && is_space(input_[pos_]))
        ++pos_;
    return pos_ > from;
}

Result<void> XmlReader::step_char() {
    unsigned char c = static_cast<unsigned char>(input_[pos_]);
    if (c < 0x80) {
        if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') {
            ++pos_;
            return {};
        }
        return error("недопустимый символ");
    }
    auto step = core::decode_utf8(input_, pos_);
    if (!step.code_point)
        return error("недопустимая последовательность UTF-8");
    if (!is_xml_char(*step.code_point))
        return error("недопустимый символ");
    pos_ += step.length;
    return {};
}

Result<void> XmlReader::skip_until(std::string_view end, bool forbid_double_dash) {
    while (pos_ < input_.size()) {
        if (at(end)) {
            pos_ += end.size();
            return {};
        }
        if (forbid_double_dash && at("--"))
            return error("«--» внутри комментария");
        if (auto ok = step_char(); !ok)
            return ok;
    }
    return error("документ оборвался внутри разметки");
}

std::string_view XmlReader::normalised(std::string_view raw) {
    if (raw.find('\r') == std::string_view::npos)
        return raw;
    text_.clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\r') {
            text_ += raw[i];
            continue;
        }
        text_ += '\n';
        if (i + 1 < raw.size() && raw[i + 1] == '\n')
            ++i;
    }
    return text_;
}

Result<std::string_view> XmlReader::read_name() {
    std::size_t from = pos_;
    bool first = true;
    while (pos_ < input_.size()) {
        unsigned char c = static_cast<unsigned char>(input_[pos_]);
        if (c < 0x80) {
            std::uint8_t kind = kNameAscii[c];
            if (kind == 0 || (first && kind == 2))
                break;
            ++pos_;
        } else {
            auto step = core::decode_utf8(input_, pos_);
            if (!step.code_point)
                return error("недопустимая последовательность UTF-8");
            if (!(first ? is_name_start(*step.code_point) : is_name_char(*step.code_point)))
                break;
            pos_ += step.length;
        }
        first = false;
    }
    if (pos_ == from)
        return error(pos_ < input_.size() ? "ожидалось имя" : "документ оборвался внутри разметки");
    return input_.substr(from, pos_ - from);
}

Result<XmlEvent> XmlReader::read_event() {
    while (pos_ < input_.size()) {
        char c = input_[pos_];
        if (c == '<')
            return read_markup();
        if (!elements_.empty())
            return c == '&' ? read_reference() : read_text();
        if (!is_space(c))
            return error(root_seen_ ? "данные после корневого элемента" : "данные вне корневого элемента");
        ++pos_;
    }
    return event_of(XmlEventKind::end_of_input);
}

Result<XmlEvent> XmlReader::read_text() {
    std::size_t from = pos_;
    const std::size_t size = input_.size();
    const char* bytes = input_.data();
    while (pos_ < size) {
        unsigned char c = static_cast<unsigned char>(bytes[pos_]);
        if (kPlainText[c]) {
            ++pos_;
            continue;
        }
        if (c == '<' || c == '&')
            break;
        if (c == ']' && at("]]>"))
            return error("«]]>» в тексте");
        if (c == ']' || c == '\r') {
            ++pos_;
            continue;
        }
        if (auto ok = step_char(); !ok)
            return std::unexpected(ok.error());
    }
    XmlEvent event = event_of(XmlEventKind::text);
    event.text = normalised(input_.substr(from, pos_ - from));
    return event;
}

Result<char32_t> XmlReader::read_char_reference(std::string_view digits, bool hex) {
    char32_t value = 0;
    for (char d : digits) {
        int digit = d >= '0' && d <= '9'                            ? d - '0'
                    : hex && (d | 0x20) >= 'a' && (d | 0x20) <= 'f' ? (d | 0x20) - 'a' + 10
                                                                    : -1;
        if (digit < 0)
            return error("недопустимая ссылка на символ");
        value = value * (hex ? 16 : 10) + char32_t(digit);
        if (value > 0x10FFFF)
            return error("ссылка на недопустимый символ");
    }
    if (digits.empty())
        return error("недопустимая ссылка на символ");
    if (!is_xml_char(value))
        return error("ссылка на недопустимый символ");
    return value;
}

Result<XmlEvent> XmlReader::read_reference() {
    std::size_t from = ++pos_;  // past '&'
    XmlEvent event = event_of(XmlEventKind::reference);
    if (pos_ < input_.size() && input_[pos_] == '#') {
        bool hex = pos_ + 1 < input_.size() && input_[pos_ + 1] == 'x';
        std::size_t digits = pos_ + (hex ? 2 : 1);
        std::size_t end = input_.substr(0, digits + 16).find(';', digits);  // 16 digits are plenty
        if (end == std::string_view::npos)
            return error("недопустимая ссылка на символ");
        auto value = read_char_reference(input_.substr(digits, end - digits), hex);
        if (!value)
            return std::unexpected(value.error());
        event.code_point = *value;
        pos_ = end;
    } else if (pos_ < input_.size() && input_[pos_] != ';') {
        if (auto name = read_name(); !name)
            return std::unexpected(name.error());
    }
    if (pos_ >= input_.size() || input_[pos_] != ';')
        return error("ссылка без «;»");
    event.name = input_.substr(from, pos_ - from);
    ++pos_;
    return event;
}

Result<XmlEvent> XmlReader::read_markup() {
    if (at("<?"))
        return read_processing_instruction();
    if (at("<!--"))
        return read_comment();
    if (at("<![CDATA[")) {
        if (elements_.empty())
            return error("CDATA вне корневого элемента");
        return read_cdata();
    }
    if (at("<!DOCTYPE"))
        return read_doctype();
    if (at("<!"))
        return error("недопустимая разметка");
    if (at("</"))
        return read_end_tag();
    if (root_seen_ && elements_.empty())
        return error("второй корневой элемент");
    return read_start_tag();
}

Result<std::string_view> XmlReader::read_attribute_value() {
    if (pos_ >= input_.size() || (input_[pos_] != '"' && input_[pos_] != '\''))
        return error("значение атрибута без кавычек");
    const char quote = input_[pos_++];
    std::size_t from = pos_;
    while (pos_ < input_.size() && input_[pos_] != quote) {
        char c = input_[pos_];
        if (c == '<')
            return error("«<» в значении атрибута");
        if (c == '&') {
            auto reference = read_reference();
            if (!reference)
                return std::unexpected(reference.error());
            if (reference->name.empty())
                return error("пустая ссылка в значении атрибута");
            continue;
        }
        if (auto ok = step_char(); !ok)
            return std::unexpected(ok.error());
    }
    if (pos_ >= input_.size())
        return error("документ оборвался внутри разметки");
    return input_.substr(from, pos_++ - from);
}

Result<XmlEvent> XmlReader::read_start_tag() {
    ++pos_;  // '<'
    auto name = read_name();
    if (!name)
        return std::unexpected(name.error());
    if (!is_qualified_name(*name))
        return error("недопустимое имя с префиксом");
    const std::size_t mark = bindings_.size();
    const std::size_t attributes_from = pos_;
    std::size_t attributes_to = pos_;
    attribute_names_.clear();
    attribute_set_.clear();
    XmlEvent event = event_of(XmlEventKind::start_tag);
    while (true) {
        bool spaced = skip_space();
        if (pos_ >= input_.size())
            return error("документ оборвался внутри разметки");
        if (input_[pos_] == '>' || at("/>")) {
            if (input_[pos_] == '/')
                event.kind = XmlEventKind::empty_tag;
            pos_ += event.kind == XmlEventKind::empty_tag ? 2 : 1;
            break;
        }
        if (!spaced)
            return error("между атрибутами нужен пробел");
        auto attribute = read_name();
        if (!attribute)
            return std::unexpected(attribute.error());
        if (!is_qualified_name(*attribute))
            return error("недопустимое имя с префиксом");
        if (repeats_attribute(*attribute))
            return error("повторный атрибут");
        skip_space();
        if (pos_ >= input_.size() || input_[pos_] != '=')
            return error("после имени атрибута нужен «=»");
        ++pos_;
        skip_space();
        auto value = read_attribute_value();
        if (!value)
            return std::unexpected(value.error());
        attributes_to = pos_;
        if (*attribute == "xmlns" || attribute->starts_with("xmlns:")) {
            Binding binding{attribute->substr(std::min<std::size_t>(attribute->size(), 6)), *value, {}};
            if (value->find_first_of("&\t\n\r") != std::string_view::npos)
                binding.owned = attribute_value(*value);
            bind(std::move(binding));
        }
    }
    elements_.push_back({*name, mark});
    root_seen_ = true;
    event.name = *name;
    event.attributes = input_.substr(attributes_from, attributes_to - attributes_from);
    resolve(event);
    pop_pending_ = event.kind == XmlEventKind::empty_tag;
    return event;
}

Result<XmlEvent> XmlReader::read_end_tag() {
    const std::size_t tag = pos_;
    pos_ += 2;  // "</"
    auto name = read_name();
    if (!name)
        return std::unexpected(name.error());
    skip_space();
    if (pos_ >= input_.size() || input_[pos_] != '>')
        return error("незакрытый конечный тег");
    if (elements_.empty() || elements_.back().name != *name) {
        pos_ = tag;  // the place reported is the tag's start
        return error("конечный тег </" + std::string(*name) + "> не совпадает с начальным");
    }
    ++pos_;
    XmlEvent event = event_of(XmlEventKind::end_tag);
    event.name = *name;
    resolve(event);
    pop_pending_ = true;
    return event;
}

void XmlReader::resolve(XmlEvent& event) const {
    std::string_view prefix;
    event.local_name = event.name;
    if (auto colon = event.name.find(':'); colon != std::string_view::npos) {
        prefix = event.name.substr(0, colon);
        event.local_name = event.name.substr(colon + 1);
    }
    if (prefix == "xml") {
        event.namespace_uri = kXmlNamespace;
        return;
    }
    if (auto bound = in_scope_.find(prefix); bound != in_scope_.end())
        event.namespace_uri = bindings_[bound->second].uri();
}

Result<XmlEvent> XmlReader::read_comment() {
    pos_ += 4;  // "<!--"
    std::size_t from = pos_;
    if (auto ok = skip_until("-->", true); !ok)
        return std::unexpected(ok.error());
    XmlEvent event = event_of(XmlEventKind::comment);
    event.text = input_.substr(from, pos_ - 3 - from);
    return event;
}

Result<XmlEvent> XmlReader::read_cdata() {
    pos_ += 9;  // "<![CDATA["
    std::size_t from = pos_;
    if (auto ok = skip_until("]]>"); !ok)
        return std::unexpected(ok.error());
    XmlEvent event = event_of(XmlEventKind::cdata);
    event.text = normalised(input_.substr(from, pos_ - 3 - from));
    return event;
}

Result<XmlEvent> XmlReader::read_processing_instruction() {
    const std::size_t tag = pos_;
    pos_ += 2;  // "<?"
    auto target = read_name();
    if (!target)
        return std::unexpected(target.error());
    const bool declaration = equals_ignoring_ascii_case(*target, "xml");
    if (declaration && (tag != start_ || *target != "xml"))
        return error("объявление XML не в начале документа");
    if (!at("?>") && !skip_space())
        return error("после имени инструкции нужен пробел");
    std::size_t from = pos_;
    if (declaration && !at("version"))
        return error("в объявлении XML нет версии");
    if (auto ok = skip_until("?>"); !ok)
        return std::unexpected(ok.error());
    XmlEvent event = event_of(declaration ? XmlEventKind::xml_declaration : XmlEventKind::processing_instruction);
    event.name = *target;
    event.text = input_.substr(from, pos_ - 2 - from);
    return event;
}

// The declaration is skipped, never read: quoted literals and the internal subset's
// brackets are followed only to find where it ends.
Result<XmlEvent> XmlReader::read_doctype() {
    pos_ += 9;  // "<!DOCTYPE"
    char quote = 0;
    int depth = 0;
    while (pos_ < input_.size()) {
        char c = input_[pos_];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            --depth;
        } else if (c == '>' && depth <= 0) {
            ++pos_;
            return event_of(XmlEventKind::doctype);
        }
        if (auto ok = step_char(); !ok)
            return std::unexpected(ok.error());
    }
    return error("документ оборвался внутри разметки");
}

}  // namespace orvane::desktop::word
