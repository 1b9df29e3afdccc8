// Word text extraction done over expat, as an independent oracle for our own reader: the
// same rules (body, text runs, paragraph ends, empty break, carriage-return and tab
// elements), on expat's namespace-aware parser. Expat cannot say what our reader says about
// DTDs and named references (it fails on an undefined one wherever it stands), so callers
// compare only documents without them. Header-only: the fuzz build has no support library.
#pragma once
#include <cstddef>
#include <expat.h>
#include <string>
#include <string_view>

namespace orvane::test {

struct ExpatDocx {
    bool ok = false;   // the body ended (or, on failure, see error)
    std::string text;  // with its final line feeds removed
    XML_Error error = XML_ERROR_NONE;
    std::size_t error_offset = 0;
};

inline ExpatDocx expat_docx_text(std::string_view xml) {
    struct State {
        XML_Parser parser;
        ExpatDocx result;
        bool in_body = false, in_text = false, done = false;
        // An empty tag's end follows its start at once: its start's effect is undone then,
        // since our reader sees one empty tag where expat reports a start and an end.
        bool before_body = false, before_text = false;
        static bool word(const char* name, std::string_view& local) {
            std::string_view full(name);
            auto sep = full.find('\x01');
            if (sep == std::string_view::npos)
                return false;
            std::string_view uri = full.substr(0, sep);
            local = full.substr(sep + 1);
            return uri == "http://schemas.openxmlformats.org/wordprocessingml/2006/main" ||
                   uri == "http://purl.oclc.org/ooxml/wordprocessingml/main";
        }
    } state{XML_ParserCreateNS("UTF-8", '\x01'), {}};
    XML_SetUserData(state.parser, &state);
    XML_SetElementHandler(
        state.parser,
        [](void* data, const char* name, const char**) {
            auto& s = *static_cast<State*>(data);
            std::string_view local;
            if (!State::word(name, local))
                return;
            s.before_body = s.in_body;
            s.before_text = s.in_text;
            if (local == "body")
                s.in_body = true;
            else if (local == "t" && s.in_body)
                s.in_text = true;
        },
        [](void* data, const char* name) {
            auto& s = *static_cast<State*>(data);
            std::string_view local;
            if (!State::word(name, local))
                return;
            const bool empty_tag = XML_GetCurrentByteCount(s.parser) == 0;
            if (empty_tag) {
                if (s.in_body && (local == "p" || local == "br" || local == "cr"))
                    s.result.text += '\n';
                else if (s.in_body && local == "tab")
                    s.result.text += '\t';
                s.in_body = s.before_body;
                s.in_text = s.before_text;
                return;
            }
            if (local == "t")
                s.in_text = false;
            else if (local == "p" && s.in_body)
                s.result.text += '\n';
            else if (local == "body") {
                s.done = true;
                XML_StopParser(s.parser, XML_FALSE);
            }
        });
    XML_SetCharacterDataHandler(state.parser, [](void* data, const char* bytes, int length) {
        auto& s = *static_cast<State*>(data);
        if (s.in_text)
            s.result.text.append(bytes, std::size_t(length));
    });
    std::string_view body = xml;
    if (body.starts_with("\xEF\xBB\xBF"))
        body.remove_prefix(3);
    XML_Status status = XML_Parse(state.parser, body.data(), int(body.size()), XML_TRUE);
    if (state.done) {
        state.result.ok = true;
        state.result.text.erase(state.result.text.find_last_not_of('\n') + 1);
    } else if (status != XML_STATUS_OK) {
        state.result.error = XML_GetErrorCode(state.parser);
        state.result.error_offset = std::size_t(XML_GetCurrentByteIndex(state.parser)) + (xml.size() - body.size());
    }
    XML_ParserFree(state.parser);
    return state.result;
}

}  // namespace orvane::test
