#include "desktop/src/word/docx_text.hpp"

#include "core/utf8.hpp"

#include <gtest/gtest.h>

namespace orvane::desktop::word {
namespace {

const std::string kW = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";

// A document whose body holds `body`.
std::string doc(std::string_view body, std::string_view after = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document " + kW + "><w:body>" +
           std::string(body) + "</w:body>" + std::string(after) + "</w:document>";
}
std::string run(std::string_view text) { return "<w:p><w:r><w:t>" + std::string(text) + "</w:t></w:r></w:p>"; }

struct Row {
    std::string name;
    std::string xml;
    std::string text;   // expected text, when `error` is empty
    std::string error;  // expected error text, or its start for the reader's own texts
};

constexpr const char* kUnsupported = "Документ содержит неподдерживаемую XML-ссылку";
constexpr const char* kNoBody = "В файле не найден основной текст документа Word";
constexpr const char* kDoctype = "Недопустимое объявление в документе Word";
constexpr const char* kReader = "Ошибка XML";

TEST(ExtractDocxText, FollowsTheBodyTextRunsAndBreaks) {
    const std::vector<Row> rows = {
        {"word, empty paragraph, word", doc(run("один") + "<w:p/>" + run("два")), "один\n\nдва", ""},
        {"trailing line feeds go", doc(run("a") + "<w:p></w:p><w:p/>"), "a", ""},
        {"br, cr and tab inside a run",
         doc("<w:p><w:r><w:t>a</w:t><w:br/><w:t>b</w:t><w:cr/><w:tab/><w:t>c</w:t></w:r></w:p>"), "a\nb\n\tc", ""},
        {"a tab stop in paragraph properties counts too",
         doc("<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr><w:r><w:t>x</w:t></w:r></w:p>"),
         "\tx", ""},
        {"instrText and delText are not text",
         doc("<w:p><w:r><w:instrText>PAGE</w:instrText><w:delText>old</w:delText><w:t>new</w:t></w:r></w:p>"), "new",
         ""},
        {"spaces in t are kept", doc(run("  a  b ")), "  a  b ", ""},
        {"text before the body is not taken",
         "<w:document " + kW + "><w:t>head</w:t><w:body>" + run("x") + "</w:body></w:document>", "x", ""},
        {"Strict namespace",
         "<s:document xmlns:s=\"http://purl.oclc.org/ooxml/wordprocessingml/main\"><s:body>"
         "<s:p><s:r><s:t>строго</s:t></s:r></s:p></s:body></s:document>",
         "строго", ""},
        {"default namespace",
         "<document xmlns=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
         "<body><p><r><t>d</t></r></p></body></document>",
         "d", ""},
        {"t and p of another namespace are ignored",
         doc("<w:p><x:t xmlns:x=\"urn:x\">no</x:t><w:r><w:t>yes</w:t></w:r><x:p xmlns:x=\"urn:x\"/></w:p>"), "yes", ""},
        {"an element's own xmlns applies to it",
         doc("<w:p><w:t xmlns:w=\"urn:other\">no</w:t><w:r><w:t>yes</w:t></w:r></w:p>"), "yes", ""},
        {"an unbound prefix is no namespace", doc("<w:p><q:t>no</q:t>" + run("yes").substr(5)), "yes", ""},
        {"a near-miss namespace is another one",
         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main/\"><w:body>" + run("x") +
             "</w:body></w:document>",
         "", kNoBody},
        {"predefined and numeric references in t", doc(run("&amp;&lt;&gt;&quot;&apos;&#x42F;&#1071;")), "&<>\"'ЯЯ", ""},
        {"a CR reference stays a CR", doc(run("a&#13;b")), "a\rb", ""},
        {"line ends in text and CDATA", doc(run("a\r\nb\rc<![CDATA[d\r\ne&amp;]]>")), "a\nb\ncd\ne&amp;", ""},
        {"nbsp inside t", doc(run("a&nbsp;b")), "", kUnsupported},
        {"empty reference inside t", doc(run("a&;b")), "", kUnsupported},
        {"nbsp outside t is ignored", doc("<w:p>&nbsp;&;<w:r><w:t>x</w:t></w:r></w:p>"), "x", ""},
        {"a body without text", doc("<w:p/><w:p><w:r/></w:p>"), "", ""},
        {"DOCTYPE without text", "<!DOCTYPE w:document><w:document " + kW + "><w:body></w:body></w:document>", "",
         kDoctype},
        {"DOCTYPE with an entity", "<!DOCTYPE d [<!ENTITY nbsp \"&#160;\">]>" + doc(run("a&nbsp;")), "", kDoctype},
        {"garbage after the body's end", doc(run("x")) + "<<&&\xff</nope>", "x", ""},
        {"no body end", "<w:document " + kW + "><w:body>" + run("x"), "", kNoBody},
        {"a body of another namespace", "<w:document " + kW + "><body>" + run("x") + "</body></w:document>", "",
         kNoBody},
        {"empty input", "", "", kNoBody},
        {"a mismatched tag before the body's end", doc("<w:p><w:r></w:p></w:r>"), "", kReader},
        {"invalid UTF-8 before the body's end", doc(run("a\xC3(")), "", kReader},
        {"an unquoted attribute", doc("<w:p w:x=1/>"), "", kReader},
        {"a numeric reference to a forbidden character", doc(run("&#0;")), "", kReader},
        {"a numeric reference outside t is still checked", doc("<w:p>&#xD800;</w:p>"), "", kReader},
        {"a byte-order mark is skipped", "\xEF\xBB\xBF" + doc(run("bom")), "bom", ""},
    };
    for (const auto& row : rows) {
        auto got = extract_docx_text(row.xml);
        if (row.error.empty()) {
            ASSERT_TRUE(got) << row.name << ": " << got.error().text;
            EXPECT_EQ(*got, row.text) << row.name;
        } else {
            ASSERT_FALSE(got) << row.name << ": got " << *got;
            EXPECT_TRUE(got.error().text.starts_with(row.error)) << row.name << ": " << got.error().text;
        }
    }
}

TEST(ExtractDocxText, LimitsTheTextTo160KiBBeforeTrailingLineFeedsGo) {
    const std::string letters(kMaxDocumentText - 1, 'a');
    // The letters and one paragraph end make exactly 163,840 bytes.
    auto exact = extract_docx_text(doc(run(letters)));
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->size(), letters.size());
    // A second paragraph end makes 163,841, refused although the answer would drop it.
    EXPECT_EQ(extract_docx_text(doc(run(letters) + "<w:p/>")).error().text, "Текст документа превышает 160 КиБ");
    EXPECT_EQ(extract_docx_text(doc(run(letters + "aa"))).error().text, "Текст документа превышает 160 КиБ");
}

}  // namespace
}  // namespace orvane::desktop::word
