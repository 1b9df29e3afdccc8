// links: orvane_docx expat
// Word text extraction on a generated 2 MiB main part (runs with properties, tabs, breaks,
// references, markup of other namespaces, about 140 KiB of text) against expat parsing the
// same bytes with namespaces and empty handlers. Goal: within 2x of expat. A reader that
// copied its namespace scopes or scanned text twice would show here. Two hostile parts of
// the same size follow, each read in well under a second: 180,000 attributes on one tag, and
// 20,000 namespace declarations in scope over 100,000 tags (before their checks were bounded:
// about 60 s and 2.3 s).
#include "desktop/src/word/docx_text.hpp"

#include <benchmark/benchmark.h>
#include <expat.h>
#include <stdexcept>
#include <string>

namespace {

std::string main_part() {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"w14\"><w:body>";
    for (int i = 0; xml.size() < 2'000'000; ++i) {
        xml += "<w:p w14:paraId=\"1A2B3C4D\"><w:pPr><w:pStyle w:val=\"Normal\"/><w:spacing w:after=\"120\"/></w:pPr>";
        xml += "<w:r><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\"/><w:b/><w:sz w:val=\"24\"/></w:rPr>";
        xml += "<w:t xml:space=\"preserve\">Текст абзаца " + std::to_string(i) + " &amp; </w:t><w:tab/></w:r>";
        xml += "<w:r><w:rPr><w:i/><w:color w:val=\"FF0000\"/></w:rPr><w:t>&#x42F;</w:t><w:br/></w:r>";
        xml += "<w:bookmarkStart w:id=\"" + std::to_string(i) + "\" w:name=\"b\"/><w:bookmarkEnd w:id=\"" +
               std::to_string(i) + "\"/>";
        xml += "<mc:AlternateContent><mc:Choice Requires=\"w14\"><w14:shadow/></mc:Choice></mc:AlternateContent></w:p>";
    }
    return xml + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
}

const char* const kHead =
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";

std::string many_attributes() {
    std::string xml = std::string(kHead) + "<w:p";
    for (int i = 0; i < 180'000; ++i)
        xml += " a" + std::to_string(i) + "=\"\"";
    return xml + "/></w:body></w:document>";
}

std::string many_namespaces() {
    std::string xml = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    for (int i = 0; i < 20'000; ++i)
        xml += " xmlns:n" + std::to_string(i) + "=\"urn:n\"";
    xml += "><w:body>";
    for (int i = 0; i < 100'000; ++i)
        xml += "<x" + std::to_string(i % 10) + "/>";
    return xml + "</w:body></w:document>";
}

void extract(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        auto text = orvane::desktop::word::extract_docx_text(bytes);
        if (!text)
            throw std::runtime_error(text.error().text);
        benchmark::DoNotOptimize(text->data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

void BM_ManyAttributesOnOneTag(benchmark::State& state) {
    static const std::string bytes = many_attributes();
    extract(state, bytes);
}
BENCHMARK(BM_ManyAttributesOnOneTag)->Unit(benchmark::kMillisecond);

void BM_ManyNamespacesInScope(benchmark::State& state) {
    static const std::string bytes = many_namespaces();
    extract(state, bytes);
}
BENCHMARK(BM_ManyNamespacesInScope)->Unit(benchmark::kMillisecond);

const std::string& part() {
    static const std::string bytes = main_part();
    return bytes;
}

void BM_ExtractDocxText(benchmark::State& state) {
    for (auto _ : state) {
        auto text = orvane::desktop::word::extract_docx_text(part());
        if (!text)
            throw std::runtime_error(text.error().text);
        benchmark::DoNotOptimize(text->data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(part().size()));
}
BENCHMARK(BM_ExtractDocxText)->Unit(benchmark::kMillisecond);

void BM_ExpatNamespaces(benchmark::State& state) {
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreateNS("UTF-8", '\x01');
        XML_SetElementHandler(
            parser, [](void*, const char*, const char**) {}, [](void*, const char*) {});
        XML_SetCharacterDataHandler(parser, [](void*, const char*, int) {});
        if (XML_Parse(parser, part().data(), int(part().size()), XML_TRUE) != XML_STATUS_OK)
            throw std::runtime_error(XML_ErrorString(XML_GetErrorCode(parser)));
        XML_ParserFree(parser);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(part().size()));
}
BENCHMARK(BM_ExpatNamespaces)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
