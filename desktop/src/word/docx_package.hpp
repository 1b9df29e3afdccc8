// A new, minimal Word package for a plain text: "[Content_Types].xml", "_rels/.rels" and
// "word/document.xml", in that order, each deflated at level 6 and dated 1980-01-01 00:00,
// with one paragraph per line of the text.
#pragma once
#include "core/result.hpp"

#include <string>
#include <string_view>

namespace orvane::desktop::word {

// Refuses a text that is empty once white space is trimmed, longer than 160 KiB, or holding
// a character XML 1.0 does not allow. The text itself is never trimmed.
Result<void> check_document_text(std::string_view text);

// The main part for the text: every LF starts a new paragraph (a final LF an empty one),
// one CR before each LF goes, and the line is escaped ("&#13;" for any other CR).
std::string document_xml(std::string_view text);

// The zip archive's bytes, built in memory (the text is at most 160 KiB). Fails with
// libzip's text.
Result<std::string> build_docx_package(std::string_view text);

}  // namespace orvane::desktop::word
