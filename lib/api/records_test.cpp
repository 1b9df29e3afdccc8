/*
 * Pins down the JSON form of the chat records and the exact error texts of their readers. Most
 * checks send text through a reader and back through the compact writer, which shows in one string
 * what was accepted, dropped, reordered or refused. The rest look at role names, escaping and
 * appending directly, and the last test compares whole answers with stored oracle cases.
 */
#include "api/records.hpp"

#include "support/json_oracle.hpp"
#include <gtest/gtest.h>

namespace {

using namespace orvane::api;

// Gives the rewritten JSON on success and the bare error text on failure. T is deduced from the
// reader's return type, so any of the text readers can be passed as it is.
template <class T>
std::string round_trip(orvane::Result<T> (*reader)(std::string_view), std::string_view text) {
    auto value = reader(text);
    return value ? orvane::core::json::compact(*value) : value.error().text;
}

TEST(ChatRecords, ReadUsageAndWriteItBack) {
    // Token counts may be missing or null and come out as null, while the two money members must
    // be present and hold integers. 9223372036854775808 is one above the largest signed 64-bit
    // value and is refused; 12.0 and 1e2 are refused as floating point although their values are
    // whole. An array is read by position and needs all four elements.
    struct Case {
        std::string_view text, outcome;
    } cases[] = {
        {R"({"charged_kopecks":35,"balance_kopecks":965})",
         R"({"tokens_in":null,"tokens_out":null,"charged_kopecks":35,"balance_kopecks":965})"},
        {R"({"balance_kopecks":-1,"tokens_out":null,"charged_kopecks":-150,"tokens_in":-9223372036854775808})",
         R"({"tokens_in":-9223372036854775808,"tokens_out":null,"charged_kopecks":-150,"balance_kopecks":-1})"},
        {R"([1,2,3,4])", R"({"tokens_in":1,"tokens_out":2,"charged_kopecks":3,"balance_kopecks":4})"},
        {R"({"tokens_in":12.0,"charged_kopecks":1,"balance_kopecks":2})",
         "invalid type: floating point `12.0`, expected i64 at line 1 column 17"},
        {R"({"charged_kopecks":9223372036854775808,"balance_kopecks":2})",
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 38"},
        {R"({"charged_kopecks":1e2,"balance_kopecks":2})",
         "invalid type: floating point `100.0`, expected i64 at line 1 column 22"},
        {R"({"charged_kopecks":null,"balance_kopecks":2})", "invalid type: null, expected i64 at line 1 column 23"},
        {R"({"tokens_in":1,"charged_kopecks":1})", "missing field `balance_kopecks` at line 1 column 35"},
        {R"([1,2,3])", "invalid length 3, expected struct Usage with 4 elements at line 1 column 7"},
        {R"("usage")", "invalid type: string \"usage\", expected struct Usage at line 1 column 7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(round_trip(read_usage, c.text), c.outcome) << c.text;
}

TEST(ChatRecords, ReadAnswerKeepsNoSourcesApartFromEmptySources) {
    constexpr std::string_view usage =
        R"({"tokens_in":120,"tokens_out":310,"charged_kopecks":35,"balance_kopecks":965})";
    // Puts `middle` between the text and the usage, so it must be empty or end with a comma. The
    // part before it, {"text":"hi", takes 13 bytes, so `middle` starts at column 14: a second
    // "text" key fills columns 14 to 19 and is refused at 19.
    auto answer = [&](std::string_view middle) {
        return std::string(R"({"text":"hi",)") + std::string(middle) + R"("usage":)" + std::string(usage) +
               R"(,"truncated":false})";
    };
    // The form without a `sources` key, which a missing list and a null list must both produce; an
    // empty list keeps its key.
    const std::string without = std::string(R"({"text":"hi","usage":)") + std::string(usage) + R"(,"truncated":false})";
    struct Case {
        std::string text, outcome;
    } cases[] = {
        {answer(""), without},
        {answer(R"("sources":null,)"), without},
        {answer(R"("model":{"id":[1,2]},"sources":null,)"), without},
        {answer(R"("sources":[],)"), answer(R"("sources":[],)")},
        {answer(R"("sources":[{"domain":"d","url":"https://u","title":"t","rank":1}],)"),
         answer(R"("sources":[{"title":"t","url":"https://u","domain":"d"}],)")},
        {answer(R"("text":"again",)"), "duplicate field `text` at line 1 column 19"},
        {answer(R"("sources":[{"title":"t","url":"u"}],)"), "missing field `domain` at line 1 column 47"},
        {answer(R"("sources":{},)"), "invalid type: map, expected a sequence at line 1 column 23"},
        {R"({"text":"a","usage":{"charged_kopecks":1,"balance_kopecks":2}})",
         "missing field `truncated` at line 1 column 62"},
        {R"({"text":"a","usage":{"charged_kopecks":1,"balance_kopecks":2},"truncated":null})",
         "invalid type: null, expected a boolean at line 1 column 78"},
        {R"({"usage":{"charged_kopecks":1,"balance_kopecks":2},"truncated":true})",
         "missing field `text` at line 1 column 68"},
        {R"(["a",null,[null,null,1,2],true])",
         R"({"text":"a","usage":{"tokens_in":null,"tokens_out":null,"charged_kopecks":1,"balance_kopecks":2},"truncated":true})"},
    };
    // An object in place of the source list is refused at its opening brace before that brace is
    // consumed, so the error names column 23, the colon, and not 24.
    for (const auto& c : cases)
        EXPECT_EQ(round_trip(read_answer, c.text), c.outcome) << c.text;
}

TEST(ChatRecords, ReadMessagesAndRoles) {
    EXPECT_EQ(round_trip(read_messages, R"([{"role":"system","content":"x"},{"content":"","role":"user","at":1}])"),
              R"([{"role":"system","content":"x"},{"role":"user","content":""}])");
    EXPECT_EQ(round_trip(read_messages, "[]"), "[]");
    EXPECT_EQ(round_trip(read_messages, R"([{"role":"user"}])"), "missing field `content` at line 1 column 16");
    EXPECT_EQ(round_trip(read_messages, R"([{"role":null,"content":"x"}])"),
              "invalid type: null, expected a string at line 1 column 13");
    // Column 0 has the same cause: the brace is the first byte, and nothing has been consumed when
    // the type is refused.
    EXPECT_EQ(round_trip(read_messages, R"({"role":"user","content":"x"})"),
              "invalid type: map, expected a sequence at line 1 column 0");
    EXPECT_EQ(round_trip(read_messages, R"(["hi"])"),
              "invalid type: string \"hi\", expected struct Message at line 1 column 5");

    EXPECT_EQ(round_trip(read_role, R"("coder")"), R"("coder")");
    EXPECT_EQ(round_trip(read_role, R"( "fast" )"), R"("fast")");
    // Letter case and blanks inside the quotes count, so neither "Coder" nor "coder " matches,
    // whereas the blanks around "fast" above lie outside the value and are skipped.
    for (auto refused : {R"("Coder")", R"("coder ")", R"("")"}) {
        auto role = read_role(refused);
        ASSERT_FALSE(role) << refused;
        // The start and the tail are checked separately, so one pair of checks serves all three
        // refused names.
        EXPECT_TRUE(role.error().text.starts_with("unknown variant `"));
        EXPECT_NE(role.error().text.find("`, expected one of `architect`, `coder`, `fast` at line 1 column"),
                  std::string::npos)
            << role.error().text;
    }
    EXPECT_EQ(read_role("1").error().text, "invalid type: integer `1`, expected variant identifier at line 1 column 1");
    EXPECT_EQ(role_name(Role::architect), "architect");
}

TEST(ChatRecords, WriteEscapesOnlyWhatJsonRequires) {
    // A hex escape in C++ takes every hex digit that follows it. \x01 ends here because Ж is not
    // one; a letter from a to f in its place would become part of the escape.
    std::string out = orvane::core::json::compact(std::vector<Message>{{"user", "a\tb\nc\x01Жd\x7f\"/\\"}});
    EXPECT_EQ(out, "[{\"role\":\"user\",\"content\":\"a\\tb\\nc\\u0001Жd\x7f\\\"/\\\\\"}]");
    // The writers append, so the text of the previous check has to go first.
    out.clear();
    write_web_source(out, std::vector<WebSource>{});
    EXPECT_EQ(out, "[]");
    out.clear();
    write_role(out, Role::coder);
    EXPECT_EQ(out, R"("coder")");
    // The same missing key in JSON text would add a line and column; a parsed value has no
    // position to report.
    EXPECT_EQ(read_web_source_value(nlohmann::json{{"title", "t"}, {"url", "u"}}).error().text,
              "missing field `domain`");
}

TEST(ChatRecords, AnswersAgreeWithPythonsJsonModule) {
    // Every stored input must be readable as an Answer, and writing it again must match the stored
    // compact text byte for byte.
    for (const auto& c : orvane::test::json_oracle_cases("records")) {
        auto answer = read_answer(c.input);
        ASSERT_TRUE(answer) << c.input << ": " << answer.error().text;
        std::string out;
        write_answer(out, *answer);
        EXPECT_EQ(out, c.compact) << c.input;
    }
}

}  // namespace
