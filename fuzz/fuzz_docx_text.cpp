// links: orvane_docx orvane_test_support expat
// Fuzzes Word text extraction: any main part is read or refused without a crash; what is
// read is valid UTF-8 within 160 KiB. Expat over the same rules is the oracle on documents
// without a DTD or named references: where both read, the texts agree; a tag mismatch or
// bad UTF-8 that expat finds is refused by ours too.
#include "core/utf8.hpp"
#include "desktop/src/word/docx_text.hpp"
#include "support/expat_docx_oracle.hpp"

#include <cstdlib>
#include <string_view>

using namespace orvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view doc(reinterpret_cast<const char*>(data), size);
    auto ours = desktop::word::extract_docx_text(doc);
    if (ours && (!core::is_valid_utf8(*ours) || ours->size() > desktop::word::kMaxDocumentText))
        std::abort();
    if (doc.find("<!DOCTYPE") != std::string_view::npos)
        return 0;
    for (auto at = doc.find('&'); at != std::string_view::npos; at = doc.find('&', at + 1)) {
        auto rest = doc.substr(at + 1);
        if (!(rest.starts_with('#') || rest.starts_with("amp;") || rest.starts_with("lt;") || rest.starts_with("gt;") ||
              rest.starts_with("quot;") || rest.starts_with("apos;")))
            return 0;
    }
    auto theirs = test::expat_docx_text(doc);
    if (theirs.ok && ours && *ours != theirs.text)
        std::abort();
    bool bad_utf8 = theirs.error == XML_ERROR_INVALID_TOKEN &&
                    core::find_invalid_utf8(doc).value_or(doc.size()) <= theirs.error_offset + 4;
    if ((theirs.error == XML_ERROR_TAG_MISMATCH || bad_utf8) && ours)
        std::abort();
    return 0;
}
