/*
 * Feeds small and very large XML documents to XmlReader and compares the events it gives with
 * written-out expectations. The helper events() drains a reader into text lines, which most tests
 * compare as whole lists, so a missing, extra or reordered event fails as plainly as a wrong one.
 * Other tests call next() directly where they need the depth, an exact error or a document too big
 * to list. Between them they fix the reader's contract: raw attribute text, namespaces resolved by
 * scope, errors with a line and position, and an end or an error that repeats on further calls.
 */
#include "desktop/src/word/xml_reader.hpp"

#include <gtest/gtest.h>

#include <map>

namespace orvane::desktop::word {
namespace {

// Every event as one line: kind, then what it carries; an error ends the list.
std::vector<std::string> events(std::string_view xml) {
    // Indexed by the numeric value of XmlEventKind, so the order here must follow the enum's. A
    // kind inserted in the middle of the enum would shift every later name without a compile
    // error.
    static const char* kinds[] = {"start",   "end", "empty", "text",    "cdata", "ref",
                                  "comment", "pi",  "decl",  "doctype", "eof"};
    XmlReader reader(xml);
    std::vector<std::string> out;
    // Ends in one of two ways: an error adds its line and returns, and end of input adds "eof" and
    // returns. A caller can therefore tell from the last line how the document finished.
    while (true) {
        auto event = reader.next();
        if (!event) {
            out.push_back("error " + event.error().text);
            return out;
        }
        std::string line = kinds[int(event->kind)];
        switch (event->kind) {
        case XmlEventKind::start_tag:
        case XmlEventKind::end_tag:
        case XmlEventKind::empty_tag:
            line += " " + std::string(event->local_name) + " {" + std::string(event->namespace_uri) + "}";
            // The brackets appear only when the tag has attributes, so "start a {}" means both no
            // namespace and no attributes.
            if (!event->attributes.empty())
                line += " [" + std::string(event->attributes) + "]";
            break;
        case XmlEventKind::reference:
            line += " " + std::string(event->name);
            // A named reference such as amp leaves code_point at zero and prints only its name. A
            // numeric one also prints its value in decimal: #x42F is 4*256 + 2*16 + 15, so the
            // line ends in U+1071.
            if (event->code_point)
                line += " U+" + std::to_string(std::uint32_t(event->code_point));
            break;
        case XmlEventKind::processing_instruction:
            line += " " + std::string(event->name) + " " + std::string(event->text);
            break;
        case XmlEventKind::end_of_input: out.push_back(line); return out;
        // Text, CDATA, comments, the declaration and the doctype carry only text. The space is
        // added even when that text is empty, which is why a doctype can come out as "doctype "
        // with a trailing space.
        default: line += " " + std::string(event->text);
        }
        out.push_back(line);
    }
}

using Lines = std::vector<std::string>;

TEST(XmlReader, GivesEveryKindOfEventInOrder) {
    const char* xml =
        "<?xml version=\"1.0\"?>\n<!--c-->\r\n<?pi data?><a xmlns=\"urn:d\" xmlns:p=\"urn:p\" x='1'>"
        "t&amp;&#x42F;<p:b/><![CDATA[<x>]]></a>\n";
    // The line breaks after the declaration, after the comment and after the root give no events.
    // Attribute text comes back exactly as written, with its leading space and its own quote
    // style, and includes the namespace declarations.
    EXPECT_EQ(events(xml), (Lines{"decl version=\"1.0\"", "comment c", "pi pi data",
                                  "start a {urn:d} [ xmlns=\"urn:d\" xmlns:p=\"urn:p\" x='1']", "text t", "ref amp",
                                  "ref #x42F U+1071", "empty b {urn:p}", "cdata <x>", "end a {urn:d}", "eof"}));
}

TEST(XmlReader, ResolvesNamespacesByScope) {
    const char* xml =
        "<a xmlns:p=\"urn:1\"><p:b xmlns:p=\"urn:2\"><p:c/></p:b><p:d/><q:e/><f/>"
        "<g xmlns=\"urn:&#x67;&amp;\r\n\"/><xml:h/></a>";
    // The inner p shadows the outer one only until </p:b>, so c gets urn:2 and d gets urn:1 again.
    // An undeclared prefix such as q is not an error and gives an empty namespace. In a declared
    // namespace references are decoded and \r\n becomes one space, giving "urn:g& ", while the raw
    // attribute text keeps the original. The xml prefix is bound without a declaration.
    EXPECT_EQ(events(xml), (Lines{"start a {} [ xmlns:p=\"urn:1\"]", "start b {urn:2} [ xmlns:p=\"urn:2\"]",
                                  "empty c {urn:2}", "end b {urn:2}", "empty d {urn:1}", "empty e {}", "empty f {}",
                                  "empty g {urn:g& } [ xmlns=\"urn:&#x67;&amp;\r\n\"]",
                                  "empty h {http://www.w3.org/XML/1998/namespace}", "end a {}", "eof"}));
}

// Input that stops between tags is not an error even with elements open: the depth stays at 2, and
// that is how a caller can notice the missing end tags. Stopping inside a tag or comment is an
// error instead, as the last two rows of the next test show.
TEST(XmlReader, ReportsTheEndOfInputWhereverItComes) {
    XmlReader reader("<a><b>");
    ASSERT_EQ(reader.next()->kind, XmlEventKind::start_tag);
    ASSERT_EQ(reader.next()->kind, XmlEventKind::start_tag);
    EXPECT_EQ(reader.next()->kind, XmlEventKind::end_of_input);
    EXPECT_EQ(reader.depth(), 2u);
    EXPECT_EQ(reader.next()->kind, XmlEventKind::end_of_input);
}

TEST(XmlReader, RefusesMalformedDocumentsWithThePlace) {
    // Each row gives the end of the expected message, so most rows leave the place unchecked. The
    // first two spell it out in full: </b> starts at the fourth character, and the bad byte after
    // the two-byte letter я is at position 2, so positions count characters, not bytes, and
    // restart on each line.
    const std::pair<const char*, const char*> rows[] = {
        {"<a></b>", "Ошибка XML в строке 1, позиции 4: конечный тег </b> не совпадает с начальным"},
        {"<a>\nя\xFF</a>", "Ошибка XML в строке 2, позиции 2: недопустимая последовательность UTF-8"},
        {"<a>\x01</a>", "недопустимый символ"},
        {"<a>\xEF\xBF\xBF</a>", "недопустимый символ"},  // U+FFFF
        {"<a x=1/>", "значение атрибута без кавычек"},
        {"<a x='<'/>", "«<» в значении атрибута"},
        {"<a x='1' x='2'/>", "повторный атрибут"},
        {"<a x='1'y='2'/>", "между атрибутами нужен пробел"},
        {"<a>&#xD800;</a>", "ссылка на недопустимый символ"},
        {"<a>&#x110000;</a>", "ссылка на недопустимый символ"},
        {"<a>&#;</a>", "недопустимая ссылка на символ"},
        {"<a>&#x12g;</a>", "недопустимая ссылка на символ"},
        {"<a>& b</a>", "ожидалось имя"},
        {"<a>&amp</a>", "ссылка без «;»"},
        {"<a>]]></a>", "«]]>» в тексте"},
        {"<a><!-- a -- b --></a>", "«--» внутри комментария"},
        {"<a/><b/>", "второй корневой элемент"},
        {"x<a/>", "данные вне корневого элемента"},
        {"<a/>x", "данные после корневого элемента"},
        {"<a:b:c/>", "недопустимое имя с префиксом"},
        {"<1a/>", "ожидалось имя"},
        {"<a><?xml version='1.0'?></a>", "объявление XML не в начале документа"},
        {"<a><!ELEMENT a></a>", "недопустимая разметка"},
        {"<a", "документ оборвался внутри разметки"},
        {"<a><!-- open", "документ оборвался внутри разметки"},
    };
    for (auto [xml, error] : rows) {
        auto got = events(xml);
        // back() on an empty vector is undefined, so this has to stop the test before the two
        // checks below.
        ASSERT_FALSE(got.empty());
        EXPECT_TRUE(got.back().starts_with("error Ошибка XML в строке ")) << xml << ": " << got.back();
        EXPECT_TRUE(got.back().ends_with(error)) << xml << ": " << got.back();
    }
    // After an error the reader stays there.
    XmlReader reader("<a></b>");
    (void)reader.next();
    auto first = reader.next();
    ASSERT_FALSE(first);
    // A second call must give an equal error, place included, and must not resume after the bad
    // tag.
    EXPECT_EQ(reader.next().error(), first.error());
}

TEST(XmlReader, TakesNamesAndTextBeyondAscii) {
    EXPECT_EQ(
        events("<документ атрибут=\"значение\">текст\xF0\x9F\x98\x80</документ>"),
        (Lines{"start документ {} [ атрибут=\"значение\"]", "text текст\xF0\x9F\x98\x80", "end документ {}", "eof"}));
    // The "]>" inside the quoted entity value must not close the doctype. If it did, the rest of
    // the declaration would be read as document content and the list would not match.
    EXPECT_EQ(events("<!DOCTYPE a [<!ENTITY e \"]>\">]><a/>"), (Lines{"doctype ", "empty a {}", "eof"}));
}

// Hostile shapes that once took minutes: comparing each attribute with every earlier one on
// the same tag, and looking each tag's prefix up through every declaration in scope.
TEST(XmlReader, ManyAttributesOnOneTagStayCheap) {
    std::string tag = "<a";
    for (int i = 0; i < 262'000; ++i)
        tag += " n" + std::to_string(i) + "=''";
    {
        const std::string xml = tag + "/>";
        XmlReader reader(xml);
        auto event = reader.next();
        ASSERT_TRUE(event) << event.error().text;
        EXPECT_EQ(event->kind, XmlEventKind::empty_tag);
        // The tag text so far is "<a" plus the attributes, so taking off two characters leaves
        // exactly the attribute text, leading space included.
        EXPECT_EQ(event->attributes.size(), tag.size() - 2);
        EXPECT_EQ(reader.next()->kind, XmlEventKind::end_of_input);
    }
    // The repeat is found wherever it stands, and reported where it stands.
    for (std::string repeated : {"n0", "n150000", "n261999"}) {
        const std::string xml = tag + " " + repeated + "=''/>";
        XmlReader reader(xml);
        auto event = reader.next();
        ASSERT_FALSE(event);
        // With S characters in tag, the added space stands at S + 1 and the repeated name starts
        // at S + 2, so S + 2 + its length is the "=" right after the name. For n0 that is S + 4.
        // The repeat is reported there wherever the first use stood.
        EXPECT_EQ(event.error().text, "Ошибка XML в строке 1, позиции " +
                                          std::to_string(tag.size() + 2 + repeated.size()) + ": повторный атрибут");
    }
}

TEST(XmlReader, ManyNamespacesInScopeStayCheap) {
    // 100,000 nested declarations, each prefix bound twice (the inner one shadows), then
    // 500,000 tags whose prefixes resolve through them, and tags after the scopes closed.
    constexpr int kDeclared = 50'000, kTags = 500'000;
    std::string xml;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < kDeclared; ++i)
            xml += "<e xmlns:p" + std::to_string(i) + "='urn:" + std::to_string(round) + "'>";
    // The index runs from 0 to 99,999 and starts again, five times over. Prefixes below p50000 are
    // declared and resolve to the inner urn:1; the others were never declared and resolve to
    // nothing, so each group gets 250,000 tags.
    for (int i = 0; i < kTags; ++i)
        xml += "<p" + std::to_string(i % (2 * kDeclared)) + ":t/>";
    // Closes 99,999 of the 100,000 open elements. Only the outermost is left, and it binds p0 to
    // urn:0, so p0:after shows that the shadowed binding returns once the inner scope is gone.
    for (int i = 0; i < 2 * kDeclared - 1; ++i)
        xml += "</e>";
    xml += "<p0:after/></e>";
    XmlReader reader(xml);
    std::map<std::string, int> resolved;  // tag name: namespace -> count
    while (true) {
        auto event = reader.next();
        ASSERT_TRUE(event) << event.error().text;
        if (event->kind == XmlEventKind::end_of_input)
            break;
        // Only the self-closing tags are counted; the 100,000 nested start tags pass by unchecked.
        if (event->kind == XmlEventKind::empty_tag)
            ++resolved[std::string(event->local_name) + ": " + std::string(event->namespace_uri)];
    }
    EXPECT_EQ(resolved, (std::map<std::string, int>{{"t: urn:1", kTags / 2}, {"t: ", kTags / 2}, {"after: urn:0", 1}}));
}

}  // namespace
}  // namespace orvane::desktop::word
