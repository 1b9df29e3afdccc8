// Our extraction against the same rules over expat, on generated Word-like documents and
// mutations of them (seeded, so a failure repeats). Where both read a document they give the
// same text; a tag mismatch or bad UTF-8 that expat finds before the body's end fails ours too.
#include "desktop/src/word/docx_text.hpp"

#include "core/utf8.hpp"
#include "support/expat_docx_oracle.hpp"

#include <gtest/gtest.h>
#include <random>

namespace orvane::desktop::word {
namespace {

// Every choice draws from one seeded generator in call order, so adding or moving a draw changes
// all the documents after it.
class Generator {
public:
    explicit Generator(std::uint32_t seed) : random_(seed) {}

    std::string document() {
        std::string out = pick({"", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", "\xEF\xBB\xBF"});
        out +=
            "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
            "xmlns:o=\"urn:other\"><!-- c --><w:body>";
        int paragraphs = int(random_() % 6);
        for (int i = 0; i < paragraphs; ++i)
            out += paragraph();
        out += "</w:body>";
        // Extraction stops at the body's end, so the missing end tag, the stray markup and the
        // 0xFF byte after it must not matter to ours.
        return out + pick({"</w:document>", "", "</w:document>trailing<<", "<w:p>\xFF"});
    }

    // A byte flipped, dropped or doubled, or a tag renamed.
    std::string mutate(std::string doc) {
        if (doc.empty())
            return doc;
        // The modulo needs a document that is not empty, hence the early return.
        std::size_t at = random_() % doc.size();
        switch (random_() % 4) {
        case 0: doc[at] = char(random_()); break;
        case 1: doc.erase(at, 1); break;
        case 2: doc.insert(at, 1, doc[at]); break;
        default:
            // Renames the next end tag at or after the chosen place: "</w:t>" becomes "</w:q>",
            // which no longer matches its start tag. With no such tag left, the document stays as
            // it was.
            if (auto tag = doc.find("</w:", at); tag != std::string::npos)
                doc[tag + 4] = 'q';
        }
        return doc;
    }

private:
    // A repeated option weighs more: paragraph() lists "</w:p>" twice, so an extra empty paragraph
    // follows about one time in three.
    std::string pick(std::initializer_list<const char*> options) {
        return *(options.begin() + random_() % options.size());
    }
    std::string text() {
        std::string out;
        int pieces = int(random_() % 5);
        // Mixes what the two parsers could treat differently: hex and decimal references, CRLF and
        // lone CR, CDATA, and comments that split a run.
        for (int i = 0; i < pieces; ++i)
            out += pick({"слово", " ", "a b", "&amp;", "&lt;", "&#x42F;", "&#1071;", "\r\n", "\r", "\t",
                         "<![CDATA[x<y\r\n]]>", "<!--k-->", "<?pi x?>", "\xF0\x9F\x98\x80"});
        return out;
    }
    std::string paragraph() {
        std::string out = "<w:p>";
        int runs = int(random_() % 4);
        for (int i = 0; i < runs; ++i) {
            switch (random_() % 6) {
            case 0: out += "<w:r><w:tab/><w:br/><w:cr/></w:r>"; break;
            // This "t" in a foreign namespace and the instrText below hold text that must not be
            // extracted.
            case 1: out += "<o:t>" + text() + "</o:t>"; break;
            case 2: out += "<w:r><w:instrText>" + text() + "</w:instrText></w:r>"; break;
            case 3: out += "<w:r><w:t/></w:r>"; break;
            // Takes two of the six draws, so about a third of the runs are ordinary text.
            default: out += "<w:r><w:t>" + text() + "</w:t></w:r>";
            }
        }
        return out + pick({"</w:p>", "</w:p>", "</w:p><w:p/>"});
    }
    std::mt19937 random_;
};

TEST(ExtractDocxTextAgainstExpat, AgreesOnGeneratedAndMutatedDocuments) {
    Generator generator(20261217);
    int compared = 0, refused_together = 0;
    for (int i = 0; i < 4000; ++i) {
        // Odd rounds are mutated, which leaves 2000 documents untouched.
        const bool mutated = i % 2 == 1;
        std::string doc = generator.document();
        if (mutated)
            doc = generator.mutate(doc);
        auto ours = extract_docx_text(doc);
        auto theirs = test::expat_docx_text(doc);
        if (ours) {
            ASSERT_TRUE(core::is_valid_utf8(*ours)) << doc;
            ASSERT_LE(ours->size(), kMaxDocumentText);
        }
        // Ours must read an untouched document that the oracle reads; a mutated one it may refuse
        // alone.
        if (theirs.ok && !mutated) {
            ASSERT_TRUE(ours) << doc << "\n" << ours.error().text;
        }
        if (theirs.ok && ours) {
            ASSERT_EQ(*ours, theirs.text) << doc;
            ++compared;
        }
        // Expat reports an invalid token for other faults too, so the first bad byte must lie near
        // its error: with the error at 100, a bad byte at 104 counts and one at 105 does not.
        bool bad_utf8 = theirs.error == XML_ERROR_INVALID_TOKEN &&
                        core::find_invalid_utf8(doc).value_or(doc.size()) <= theirs.error_offset + 4;
        if (theirs.error == XML_ERROR_TAG_MISMATCH || bad_utf8) {
            ASSERT_FALSE(ours) << doc;
            ++refused_together;
        }
    }
    // Guards against a test that passes by comparing little. Untouched documents give 2000
    // comparisons at most, so some mutated ones must agree as well.
    EXPECT_GT(compared, 2000);
    EXPECT_GT(refused_together, 50);
}

}  // namespace
}  // namespace orvane::desktop::word
