// The plain text of a Word document's main part ("word/document.xml"): the text runs of the
// body, a line feed per paragraph, break and carriage-return element, a tab per tab element.
#pragma once
#include "core/result.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane::desktop::word {

inline constexpr std::size_t kMaxDocumentText = 163'840;  // 160 KiB of UTF-8

// WordprocessingML's main namespace, in the Transitional and the Strict form.
inline constexpr std::string_view kWordTransitional = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr std::string_view kWordStrict = "http://purl.oclc.org/ooxml/wordprocessingml/main";

// Reads up to the end of the first WordprocessingML body and nothing after it. Fails with
// the XML reader's text on malformed input before that point, and with the document texts
// for a DTD, an unsupported reference inside a text run, no body, or more than
// kMaxDocumentText bytes (counted as the text grows, before its final line feeds go).
Result<std::string> extract_docx_text(std::string_view main_part);

}  // namespace orvane::desktop::word
