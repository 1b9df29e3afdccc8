/*
 * Pins the exact bytes and error texts of the messages that the daemon and its clients exchange,
 * without opening a socket. The write side is compared against literal JSON behind a four-byte
 * length, so a change in key order, spacing or escaping fails a test. The length check is tried at
 * both ends of its range, and the readers are fed reordered, unknown, duplicate, missing and
 * mistyped keys. Both helpers take a message apart by the same prefix size, so payload and length
 * can be checked separately. The tests share no state and can run in any order.
 */
#include "daemon/frames.hpp"

#include "core/json.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

namespace orvane::daemon {
namespace {

using namespace std::string_literals;

// Uses EXPECT because gtest's ASSERT macros need a function returning void. On a failed write it
// returns an empty string instead of touching the absent value, so the caller's comparison fails
// too and the test goes on.
std::string payload_of(const Result<std::string>& message) {
    EXPECT_TRUE(message.has_value());
    return message ? message->substr(kLengthBytes) : std::string();
}

// Takes either a whole message or a bare prefix, since at most the first four bytes are copied.
// Shorter input leaves the remaining bytes zero, and the min keeps copy_n from reading past its
// end.
Result<std::uint32_t> length_of(std::string_view bytes) {
    std::array<char, kLengthBytes> prefix{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), kLengthBytes), prefix.begin());
    return check_frame_length(prefix);
}

TEST(WriteMessage, PingIsTheFifteenBytesAfterTheirLength) {
    // The s suffix matters: it keeps the length of a literal that starts with zero bytes, where a
    // plain char pointer would end at the first one. The prefix counts the payload alone, so the
    // whole message is 19 bytes.
    EXPECT_EQ(*write_ping_request(), "\x00\x00\x00\x0F{\"type\":\"ping\"}"s);
}

// Text outside ASCII goes out as raw UTF-8, while a quote and a newline are escaped. An answer
// without sources has no such key at all, unlike an ask's absent profile, which is written as
// null.
TEST(WriteMessage, WritesEachKindInItsExactForm) {
    api::Answer plain{.text = "ok",
                      .usage = {.tokens_in = 120, .tokens_out = 310, .charged_kopecks = 35, .balance_kopecks = 965}};
    api::Answer empty_sources = plain;
    // Engages the optional with an empty list, which must be written as "sources":[] so that a
    // reader can tell it from no sources.
    empty_sources.sources.emplace();
    struct Case {
        Frame frame;
        std::string payload;
    } cases[] = {
        {Ready{}, R"({"type":"ready"})"},
        {Delta{"при\"вет\n"}, R"({"type":"delta","value":"при\"вет\n"})"},
        {ErrorFrame{"Ключ не найден"}, R"({"type":"error","value":"Ключ не найден"})"},
        {AnswerFrame{plain},
         R"({"type":"answer","value":{"text":"ok","usage":{"tokens_in":120,"tokens_out":310,"charged_kopecks":35,"balance_kopecks":965},"truncated":false}})"},
        {AnswerFrame{empty_sources},
         R"({"type":"answer","value":{"text":"ok","sources":[],"usage":{"tokens_in":120,"tokens_out":310,"charged_kopecks":35,"balance_kopecks":965},"truncated":false}})"},
    };
    for (const auto& c : cases) {
        auto message = write_frame(c.frame);
        EXPECT_EQ(payload_of(message), c.payload);
        // The prefix counts bytes, not characters: the Russian error text has 14 characters but
        // takes 26 bytes in UTF-8, which makes its payload 53 bytes long.
        EXPECT_EQ(*length_of(*message), c.payload.size()) << c.payload;
    }
}

// Key order is part of the expected form: the top-level role follows the messages, and inside a
// message role precedes content. Empty messages are still written, as [].
TEST(WriteMessage, AskWritesProfileAlwaysAndRoleBeforeContent) {
    std::vector<api::Message> messages{{"user", "a"}, {"assistant", "b"}};
    EXPECT_EQ(
        payload_of(write_ask_request(messages, api::Role::fast, std::nullopt)),
        R"({"type":"ask","messages":[{"role":"user","content":"a"},{"role":"assistant","content":"b"}],"role":"fast","profile":null})");
    EXPECT_EQ(payload_of(write_ask_request({}, api::Role::architect, "p")),
              R"({"type":"ask","messages":[],"role":"architect","profile":"p"})");
}

TEST(WriteMessage, PayloadOfExactlyTwoMebibytesPassesOneMoreIsRefused) {
    // The size of the frame around an empty text, 27 bytes. Each 'a' adds exactly one byte because
    // it needs no escaping, so 2,097,125 of them fill the payload to 2,097,152.
    const std::size_t frame_overhead = std::string(R"({"type":"delta","value":""})").size();
    EXPECT_TRUE(write_frame(Delta{std::string(kMaxPayload - frame_overhead, 'a')}));
    EXPECT_EQ(write_frame(Delta{std::string(kMaxPayload - frame_overhead + 1, 'a')}).error().text, kMessageTooLong);

    // Asks go through the same limit, but their frame is larger: 86 bytes with this role and a
    // null profile. Changing either in the calls below means changing this literal too, or the
    // boundary shifts.
    const std::size_t ask_overhead =
        std::string(R"({"type":"ask","messages":[{"role":"user","content":""}],"role":"coder","profile":null})").size();
    std::vector<api::Message> exact{{"user", std::string(kMaxPayload - ask_overhead, 'a')}};
    auto sent = write_ask_request(exact, api::Role::coder, std::nullopt);
    // Stops the test here on failure, since the next check dereferences the result.
    ASSERT_TRUE(sent);
    // 0x00200000 is 2,097,152. The limit covers the payload without its prefix, so the largest
    // message is four bytes longer than that.
    EXPECT_EQ(sent->substr(0, 4), "\x00\x20\x00\x00"s);
    exact[0].content += 'a';
    EXPECT_EQ(write_ask_request(exact, api::Role::coder, std::nullopt).error().text, kMessageTooLong);
}

// receive_request sizes its buffer from this number, so the range must hold before anything is
// allocated. Two cases settle the byte order: 0F 00 00 00 would be an acceptable 15 if read from
// the low end, but is 251,658,240 and refused, while 00 00 01 02 gives 1 * 256 + 2 = 258. All bits
// set must count as a huge length, not as -1.
TEST(CheckFrameLength, ReadsBigEndianWithinOneByteToTwoMebibytes) {
    struct Case {
        std::string prefix;
        std::optional<std::uint32_t> length;
    } cases[] = {
        {"\x00\x00\x00\x00"s, std::nullopt}, {"\x00\x00\x00\x01"s, 1},
        {"\x00\x20\x00\x00"s, 2'097'152},    {"\x00\x20\x00\x01"s, std::nullopt},
        {"\x0F\x00\x00\x00"s, std::nullopt}, {"\xFF\xFF\xFF\xFF"s, std::nullopt},
        {"\x00\x00\x01\x02"s, 258},
    };
    for (const auto& c : cases) {
        auto length = length_of(c.prefix);
        // Zero is itself a refused length, so value_or(0) can't match an expected length by
        // accident when the check fails.
        if (c.length)
            EXPECT_EQ(length.value_or(0), *c.length);
        else
            EXPECT_EQ(length.error().text, kBadLength) << c.length.value_or(0);
    }
}

// The value may come before the type that decides how it is read, so a reader can't rely on having
// seen the type first. Unknown keys are passed over even when they hold nested arrays and objects.
TEST(ReadFrame, AcceptsKeysInAnyOrderAndSkipsOthers) {
    auto delta = read_frame(R"( {"value":"x","type":"delta","extra":[1,{"a":2}]} )");
    ASSERT_TRUE(delta) << delta.error().text;
    EXPECT_EQ(std::get<Delta>(*delta).text, "x");
    // A null value counts as no value for a ready frame; the next test shows that a number there
    // is refused.
    EXPECT_TRUE(std::holds_alternative<Ready>(*read_frame(R"({"type":"ready","value":null})")));
    EXPECT_TRUE(std::holds_alternative<Ready>(*read_frame("{\"type\":\"ready\"}\r\n\t ")));
    // Leaves out both token counts and the sources, which are optional, and keeps the two kopeck
    // amounts, which are required.
    auto answer = read_frame(
        R"({"type":"answer","value":{"text":"t","usage":{"charged_kopecks":1,"balance_kopecks":2},"truncated":true}})");
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(std::get<AnswerFrame>(*answer).answer.usage.balance_kopecks, 2);
    EXPECT_FALSE(std::get<AnswerFrame>(*answer).answer.sources);
}

// Compares a fragment of the error, since the full texts also carry a position. Type names are
// case-sensitive, a repeated key is refused even when both values agree, and a payload holds one
// JSON document with nothing but whitespace after it.
TEST(ReadFrame, RefusesWhatBreaksTheRules) {
    struct Case {
        std::string payload;
        std::string error_part;
    } cases[] = {
        {R"({"type":"ready","value":1})", "invalid type"},
        {R"({"type":"delta"})", "missing field `value`"},
        {R"({"value":"x"})", "missing field `type`"},
        {R"({"type":"Delta","value":"x"})", "expected one of `ready`, `delta`, `answer`, `error`"},
        {R"({"type":"done","value":"x"})", "expected one of `ready`, `delta`, `answer`, `error`"},
        {R"({"type":"delta","value":"a","value":"b"})", "duplicate field `value`"},
        {R"({"type":"delta","type":"delta","value":"b"})", "duplicate field `type`"},
        {R"({"type":"error","value":5})", "invalid type"},
        {R"({"type":"answer","value":{"text":"t"}})", "missing field"},
        {R"({"type":"ready"}{"type":"ready"})", "trailing characters"},
        {R"({"type":"ready"}x)", "trailing characters"},
        {R"("ready")", "invalid type"},
    };
    for (const auto& c : cases) {
        auto frame = read_frame(c.payload);
        // Ends the test at the first payload wrongly accepted, because error() may be read only
        // when there is no value.
        ASSERT_FALSE(frame) << c.payload;
        EXPECT_NE(frame.error().text.find(c.error_part), std::string::npos) << c.payload << ": " << frame.error().text;
    }
}

// An accepted payload is written back compactly, which shows what the reader kept: the unknown id
// is gone, null sources vanish while [] stays, and absent token counts return as null. A refused
// one must give the whole text with its column. A missing field is reported at the closing brace
// of the object that lacks it: 13 for {"value":"x"}, but 66 for a kopeck amount, where the inner
// usage object ends.
TEST(ReadFrame, AnswersTheReadersExactTexts) {
    const std::string usage = R"("usage":{"charged_kopecks":1,"balance_kopecks":2})";
    struct Case {
        std::string payload;
        std::string_view outcome;
    } cases[] = {
        {R"({"value":"abc","type":"delta"})", R"({"type":"delta","value":"abc"})"},
        {R"({"type":"delta","value":"abc","id":7})", R"({"type":"delta","value":"abc"})"},
        {R"({"type":"answer","value":{"text":"t",)" + usage + R"(,"truncated":false}})",
         R"({"type":"answer","value":{"text":"t","usage":{"tokens_in":null,"tokens_out":null,"charged_kopecks":1,"balance_kopecks":2},"truncated":false}})"},
        {R"({"type":"answer","value":{"text":"t","sources":null,)" + usage + R"(,"truncated":false}})",
         R"({"type":"answer","value":{"text":"t","usage":{"tokens_in":null,"tokens_out":null,"charged_kopecks":1,"balance_kopecks":2},"truncated":false}})"},
        {R"({"type":"answer","value":{"text":"t","sources":[],)" + usage + R"(,"truncated":false}})",
         R"({"type":"answer","value":{"text":"t","sources":[],"usage":{"tokens_in":null,"tokens_out":null,"charged_kopecks":1,"balance_kopecks":2},"truncated":false}})"},
        {R"({"type":"answer","value":{"text":"t","usage":{"tokens_in":null,"tokens_out":3,"charged_kopecks":1,"balance_kopecks":2},"truncated":false}})",
         R"({"type":"answer","value":{"text":"t","usage":{"tokens_in":null,"tokens_out":3,"charged_kopecks":1,"balance_kopecks":2},"truncated":false}})"},
        {R"({"type":"answer","value":{"text":"t","usage":{"charged_kopecks":null,"balance_kopecks":2},"truncated":false}})",
         "invalid type: null, expected i64 at line 1 column 68"},
        {R"({"type":"answer","value":{"truncated":false}})", "missing field `text` at line 1 column 44"},
        {R"({"type":"answer","value":{"text":"t","truncated":false}})", "missing field `usage` at line 1 column 55"},
        {R"({"type":"answer","value":{"text":"t",)" + usage + R"(}})", "missing field `truncated` at line 1 column 87"},
        {R"({"type":"answer","value":{"text":"t","usage":{"balance_kopecks":2},"truncated":false}})",
         "missing field `charged_kopecks` at line 1 column 66"},
        {R"({"type":"answer","value":{"text":"t","usage":{"charged_kopecks":1},"truncated":false}})",
         "missing field `balance_kopecks` at line 1 column 66"},
        {R"({"type":"answer","value":{"text":"t","sources":[{"url":"u"}],)" + usage + R"(,"truncated":false}})",
         "missing field `title` at line 1 column 59"},
        {R"({"type":"answer","value":{"text":"t","sources":[{"title":"a","domain":"d"}],)" + usage +
             R"(,"truncated":false}})",
         "missing field `url` at line 1 column 74"},
        {R"({"type":"Delta","value":"x"})",
         "unknown variant `Delta`, expected one of `ready`, `delta`, `answer`, `error` at line 1 column 15"},
        {R"({"value":"x"})", "missing field `type` at line 1 column 13"},
        {R"({"type":"error"})", "missing field `value` at line 1 column 16"},
    };
    for (const auto& c : cases) {
        auto frame = read_frame(c.payload);
        // Both branches yield a string, so one column of expectations serves successes and
        // failures, and an unexpected error shows its text in the failure output.
        EXPECT_EQ(frame ? core::json::compact(*frame) : frame.error().text, c.outcome) << c.payload;
    }
}

TEST(ParseRequest, ReadsPingAndAsk) {
    EXPECT_TRUE(std::holds_alternative<Ping>(*read_request(R"({"extra":1,"type":"ping"})")));
    // Messages must be present but may be empty, and a missing profile reads as none, the same as
    // the null that write_ask_request puts there.
    auto ask = read_request(R"({"type":"ask","messages":[],"role":"coder"})");
    ASSERT_TRUE(ask) << ask.error().text;
    EXPECT_TRUE(std::get<Ask>(*ask).messages.empty());
    EXPECT_FALSE(std::get<Ask>(*ask).profile);
    auto full = read_request(
        R"({"role":"fast","profile":"p","x":null,"messages":[{"content":"c","role":"user"}],"type":"ask"})");
    ASSERT_TRUE(full) << full.error().text;
    EXPECT_EQ(std::get<Ask>(*full).role, api::Role::fast);
    EXPECT_EQ(std::get<Ask>(*full).profile, "p");
    EXPECT_EQ(std::get<Ask>(*full).messages.at(0).content, "c");
}

// Messages and role are required for an ask, and a profile that is present but not a string is an
// error rather than being treated as absent.
TEST(ParseRequest, RefusesWhatBreaksTheRules) {
    struct Case {
        std::string payload;
        std::string error_part;
    } cases[] = {
        {R"({"type":"ask","messages":[],"role":"boss"})", "expected one of `architect`, `coder`, `fast`"},
        {R"({"type":"Ping"})", "expected `ping` or `ask`"},
        {R"({"type":1})", "invalid type"},
        {R"({})", "missing field `type`"},
        {R"({"type":"ask","role":"coder"})", "missing field `messages`"},
        {R"({"type":"ask","messages":[]})", "missing field `role`"},
        {R"({"type":"ask","messages":[],"messages":[],"role":"coder"})", "duplicate field `messages`"},
        {R"({"type":"ask","messages":[],"role":"coder","profile":1})", "invalid type"},
        {R"({"type":"ping"} 1)", "trailing characters"},
        {"", "EOF"},
    };
    for (const auto& c : cases) {
        auto request = read_request(c.payload);
        ASSERT_FALSE(request) << c.payload;
        EXPECT_NE(request.error().text.find(c.error_part), std::string::npos)
            << c.payload << ": " << request.error().text;
    }
}

TEST(ParseRequest, NestingOf128IsRefused) {
    // The brackets are balanced, so the text is valid JSON at any depth and a refusal can come
    // from the nesting alone. They sit under an unknown key, which shows that skipped values count
    // towards the limit too.
    auto nested = [](int arrays) {
        return R"({"type":"ping","x":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
    };
    EXPECT_TRUE(read_request(nested(126)));  // 127 levels with the outer object
    // One array more makes 128 levels, the first depth refused.
    EXPECT_FALSE(read_request(nested(127)));
}

}  // namespace
}  // namespace orvane::daemon
