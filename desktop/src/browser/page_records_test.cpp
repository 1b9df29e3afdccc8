#include "desktop/src/browser/page_records.hpp"

#include <gtest/gtest.h>

namespace orvane::desktop::browser {
namespace {

template <class T>
std::string read_text(std::string_view text) {
    auto value = core::json::read<T>(text);
    return value ? core::json::compact(*value) : value.error().text;
}

TEST(PageRecords, ReadRecordsAnswerTheReadersExactTexts) {
    const std::pair<std::string, std::string> rows[] = {
        {read_text<FormField>(R"({"index":1,"form":0,"name":"q","label":"Поиск","kind":"text","extra":1})"),
         R"({"index":1,"form":0,"name":"q","label":"Поиск","kind":"text","choices":[]})"},
        {read_text<FormField>(R"({"index":1,"form":0,"name":"q","label":"L"})"),
         "missing field `kind` at line 1 column 43"},
        {read_text<FormField>(R"({"index":-1,"form":0,"name":"q","label":"L","kind":"k"})"),
         "invalid value: integer `-1`, expected u64 at line 1 column 11"},
        {read_text<FormField>(R"([1,0,"n","l","k"])"),
         R"({"index":1,"form":0,"name":"n","label":"l","kind":"k","choices":[]})"},
        {read_text<FormField>(R"([1,0,"n","l"])"),
         "invalid length 4, expected struct FormField with 6 elements at line 1 column 13"},
        {read_text<FormField>(R"({"index":1,"index":2})"), "duplicate field `index` at line 1 column 18"},
        {read_text<std::vector<FormChoice>>(R"([{"value":"1","label":"Один"},{}])"),
         "missing field `value` at line 1 column 36"},
        {read_text<std::vector<PageLink>>(R"([{"label":"Docs","address":"/docs","href":"x"}])"),
         R"([{"label":"Docs","address":"/docs"}])"},
        {read_text<std::vector<PageLink>>(R"([{}])"), "missing field `label` at line 1 column 3"},
        {read_text<NavigationAction>(R"("Back")"),
         "unknown variant `Back`, expected one of `back`, `forward`, `reload` at line 1 column 6"},
        {read_text<NavigationAction>("7"), "invalid type: integer `7`, expected variant identifier at line 1 column 1"},
        {core::json::compact(NavigationAction::reload), R"("reload")"},
    };
    for (const auto& [got, expected] : rows)
        EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace orvane::desktop::browser
