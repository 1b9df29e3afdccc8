/*
 * Turns a main part's XML into plain text in one forward pass over XmlReader's events. Two flags
 * carry the state: whether the body has begun and whether a text run is open. Tags move the flags
 * and add line feeds and tabs, while characters are taken only inside an open run. The pass ends
 * at the body's end tag or at the first error.
 */
#include "desktop/src/word/docx_text.hpp"

#include "core/utf8.hpp"
#include "desktop/src/word/xml_reader.hpp"

namespace orvane::desktop::word {
namespace {

constexpr std::string_view kNoBody = "В файле не найден основной текст документа Word";
constexpr std::string_view kDoctype = "Недопустимое объявление в документе Word";
constexpr std::string_view kUnsupportedReference = "Документ содержит неподдерживаемую XML-ссылку";
constexpr std::string_view kTooLong = "Текст документа превышает 160 КиБ";

// Compares namespace addresses, not prefixes, so a "t" bound to another namespace is ignored.
bool is_word(const XmlEvent& event) noexcept {
    return event.namespace_uri == kWordTransitional || event.namespace_uri == kWordStrict;
}

// The character a reference inside a text run stands for; none for a name Word may not use.
std::optional<char32_t> referenced(const XmlEvent& event) {
    const std::string_view name = event.name;
    // Numeric references come decoded from the reader: "&#x42F;" gives "Я".
    if (name.starts_with('#'))
        return event.code_point;
    if (name == "lt")
        return U'<';
    if (name == "gt")
        return U'>';
    if (name == "amp")
        return U'&';
    if (name == "quot")
        return U'"';
    if (name == "apos")
        return U'\'';
    return std::nullopt;
}

}  // namespace

Result<std::string> extract_docx_text(std::string_view main_part) {
    XmlReader reader(main_part);
    std::string text;
    bool in_body = false;
    bool in_text = false;
    while (true) {
        auto event = reader.next();
        if (!event)
            return std::unexpected(event.error());
        switch (event->kind) {
        case XmlEventKind::start_tag:
            if (!is_word(*event))
                break;
            if (event->local_name == "body")
                in_body = true;
            else if (event->local_name == "t" && in_body)
                in_text = true;
            break;
        case XmlEventKind::end_tag:
            if (!is_word(*event))
                break;
            if (event->local_name == "t")
                in_text = false;
            else if (event->local_name == "p" && in_body)
                text += '\n';
            else if (event->local_name == "body") {
                // "a\n\n" becomes "a". With nothing but line feeds the search gives npos, and npos
                // + 1 wraps to 0, so all of the text is erased.
                text.erase(text.find_last_not_of('\n') + 1);
                return text;
            }
            break;
        // An empty "t" lands here and leaves in_text alone; no end tag would follow to clear it.
        case XmlEventKind::empty_tag:
            if (!in_body || !is_word(*event))
                break;
            if (event->local_name == "p" || event->local_name == "br" || event->local_name == "cr")
                text += '\n';
            else if (event->local_name == "tab")
                text += '\t';
            break;
        case XmlEventKind::text:
        case XmlEventKind::cdata:
            if (in_text)
                text += event->text;
            break;
        case XmlEventKind::reference:
            if (!in_text)
                break;
            if (auto character = referenced(*event))
                core::append_utf8(text, *character);
            else
                return fail(std::string(kUnsupportedReference));
            break;
        case XmlEventKind::doctype: return fail(std::string(kDoctype));
        case XmlEventKind::end_of_input: return fail(std::string(kNoBody));
        case XmlEventKind::comment:
        case XmlEventKind::processing_instruction:
        case XmlEventKind::xml_declaration: break;
        }
        // Runs after each event that does not return, so the text overshoots by one event's worth
        // at most. The return at the body's end skips it, but trimming only shortens a text that
        // has already passed.
        if (text.size() > kMaxDocumentText)
            return fail(std::string(kTooLong));
    }
}

}  // namespace orvane::desktop::word
