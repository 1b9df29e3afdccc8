/*
 * Tests the event stream reader by building stream bodies as text and comparing the outcome with
 * expected JSON or error text. The helpers event, done, delta and source write the input, and
 * answer_json writes the matching result. read_all_ways feeds one body in several divisions
 * through read_in_chunks and demands the same outcome from each, hook calls included, so most
 * cases also prove that chunk borders do not matter. The later tests cover hooks that refuse, the
 * source filter, and the line, event and answer limits at their exact edges.
 */
#include "api/event_stream.hpp"

#include "core/json_reader.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace orvane::api {
namespace {

// The second line feed at the end is the empty line that dispatches the event; cases that need an
// open event cut it off.
std::string event(std::string_view name, std::string_view data) {
    return "event: " + std::string(name) + "\ndata: " + std::string(data) + "\n\n";
}

// `extra` goes in right before the closing brace, so it has to begin with a comma. The amounts 965
// and 35 are the ones answer_json expects.
std::string done(std::string_view extra = "") {
    return event("done",
                 R"({"status":"completed","balance_kopecks":965,"charged_kopecks":35)" + std::string(extra) + "}");
}

// The text is placed between the quotes as it stands, so it must already be in JSON form: a
// carriage return is passed as a backslash and an r.
std::string delta(std::string_view text) { return event("delta", R"({"text":")" + std::string(text) + R"("})"); }

// What a reading gives: the answer in its JSON form or the error text, and what the hooks saw.
struct Outcome {
    std::string result;
    std::vector<std::string> deltas;
    std::vector<std::string> source_lists;
    // Compares the hook records along with the result, so two readings that agree on the answer
    // but called a hook differently count as unequal.
    bool operator==(const Outcome&) const = default;
};

// `cuts` holds end offsets in rising order, the last being the size of the body. For a body of 10
// bytes, {4, 10} feeds bytes 0 to 3 and then 4 to 9.
Outcome read_in_chunks(std::string_view body, const std::vector<std::size_t>& cuts) {
    Outcome seen;
    AnswerStreamReader reader(
        [&](std::string_view text) -> Result<void> {
            seen.deltas.emplace_back(text);
            return {};
        },
        [&](const std::vector<WebSource>& sources) -> Result<void> {
            std::string list;
            write_web_source(list, sources);
            seen.source_lists.push_back(list);
            return {};
        });
    std::size_t from = 0;
    // Only a starting value: either the loop or finish() below replaces it.
    Result<Answer> answer = fail("not ended");
    bool ended = false;
    for (std::size_t cut : cuts) {
        auto fed = reader.feed(body.substr(from, cut - from));
        from = cut;
        // Stops at the first answer or error, as a caller would, and leaves the remaining pieces
        // unread.
        if (!fed || *fed) {
            answer = fed ? Result<Answer>(**fed) : std::unexpected(fed.error());
            ended = true;
            break;
        }
    }
    // finish() is called only for a stream that the pieces left open.
    if (!ended)
        answer = reader.finish();
    if (answer)
        write_answer(seen.result, *answer);
    else
        seen.result = "error: " + answer.error().text;
    return seen;
}

// Reads `body` whole, byte by byte and in random pieces; all must agree.
Outcome read_all_ways(std::string_view body, bool byte_by_byte = true) {
    // The reading in one piece is the yardstick that the other readings are held against.
    const Outcome whole = read_in_chunks(body, {body.size()});
    // The limit tests pass false, since their bodies are longer than 262143 bytes and would need
    // one feed call for each byte. With an empty body `every` stays empty, so that reading goes
    // straight to finish().
    if (byte_by_byte) {
        std::vector<std::size_t> every;
        for (std::size_t i = 1; i <= body.size(); ++i)
            every.push_back(i);
        EXPECT_EQ(read_in_chunks(body, every), whole) << "byte by byte";
    }
    // Seeded with the body's size, so a failing division comes back when the test is run again.
    std::mt19937 random(static_cast<unsigned>(body.size()));
    for (int round = 0; round < 5; ++round) {
        std::vector<std::size_t> cuts;
        // Steps run from 1 to 9000 bytes, so a short body mostly stays whole here and is covered
        // by the byte-by-byte reading, while a long one is cut at many places inside its lines.
        std::uniform_int_distribution<std::size_t> step(1, 9000);
        for (std::size_t at = step(random); at < body.size(); at += step(random))
            cuts.push_back(at);
        // Closes the list with the full size, so the last piece always reaches the end of the
        // body.
        cuts.push_back(body.size());
        EXPECT_EQ(read_in_chunks(body, cuts), whole) << "random pieces, round " << round;
    }
    return whole;
}

// Has to follow the member order of write_answer, because results are compared as text. `text`
// must be in JSON form, and `sources` is either empty or begins with a comma.
std::string answer_json(std::string_view text, std::string_view usage_tokens = R"("tokens_in":null,"tokens_out":null)",
                        std::string_view sources = "", bool truncated = false) {
    return R"({"text":")" + std::string(text) + "\"" + std::string(sources) + R"(,"usage":{)" +
           std::string(usage_tokens) + R"(,"charged_kopecks":35,"balance_kopecks":965},"truncated":)" +
           (truncated ? "true" : "false") + "}";
}

// Takes the expected message from the same JSON reader, so the cases do not repeat its wording. If
// the data turned out to be valid, the text returned would match no result and the case would
// fail.
std::string json_error(std::string_view data) {
    core::json::Reader reader(data);
    auto value = reader.value();
    if (value) {
        auto rest = reader.finish();
        return rest ? "(valid JSON)" : "error: " + rest.error().text;
    }
    return "error: " + value.error().text;
}

TEST(AnswerStream, LinesFieldsAndEvents) {
    struct Case {
        std::string name, body, result;
    };
    const std::string broken = "error: " + std::string(kStreamBroken);
    // Some cases need a closer look. A lone CR at the end is read by finish() as an empty line, so
    // `done` is dispatched, while the same body without it is broken. The three joined data lines
    // give an object with line feeds around its colon, which is valid JSON; a line feed joined
    // into the middle of a string is not. A line that is just "data" or "event" counts as that
    // field with an empty value. Bad JSON fails under any name, but after `done` it is never
    // reached.
    const std::vector<Case> cases = {
        {"done alone", done(), answer_json("")},
        {"done without its empty line", done().substr(0, done().size() - 1), broken},
        {"nothing", "", broken},
        {"deltas", delta("Hel") + delta("lo") + done(), answer_json("Hello")},
        {"CRLF lines", "event: delta\r\ndata: {\"text\":\"a\"}\r\n\r\n" + done(), answer_json("a")},
        {"any mix of CR and LF ends a line", "event: delta\n\r\rdata: {\"text\":\"a\"}\r\n\n\r\n" + done(),
         answer_json("")},
        {"last line without a line feed still dispatches", done().substr(0, done().size() - 1) + "\r", answer_json("")},
        {"name trimmed of Unicode white space", "event: \u00a0 delta \t\ndata: {\"text\":\"a\"}\n\n" + done(),
         answer_json("a")},
        {"field names are case-sensitive", "Event: delta\ndata: {\"text\":\"a\"}\n\n" + done(), answer_json("")},
        {"a later event line wins", "event: delta\nevent: usage\ndata: {\"text\":\"a\"}\n\n" + done(), answer_json("")},
        {"empty line without data clears the name", "event: delta\n\ndata: {\"text\":\"a\"}\n\n" + done(),
         answer_json("")},
        {"data without a space, or with two",
         "event: delta\ndata:{\"text\":\"a\"}\n\nevent: delta\ndata:  {\"text\":\"b\"}\n\n" + done(),
         answer_json("ab")},
        {"data lines joined", "event: delta\ndata: {\"text\"\ndata::\ndata: \"ab\"}\n\n" + done(), answer_json("ab")},
        {"a first empty data line adds nothing", "event: delta\ndata:\ndata: {\"text\":\"a\"}\n\n" + done(),
         answer_json("a")},
        {"ignored lines",
         ": comment\nid: 7\nretry: 10\n data: x\ndata\nevent\nevent: delta\ndata: {\"text\":\"a\"}\n\n" + done(),
         answer_json("a")},
        {"data joined with a line feed", "event: delta\ndata: {\"text\":\"a\ndata: b\"}\n\n",
         json_error("{\"text\":\"a\nb\"}")},
        {"bad JSON under any name", "event: whatever\ndata: {nope\n\n" + done(), json_error("{nope")},
        {"bad JSON without a name", "data: [1,\n\n" + done(), json_error("[1,")},
        {"unknown events and values of other shapes", event("ping", "[]") + event("delta", "7") + done(),
         answer_json("")},
        {"after done nothing is read", done() + "data: {nope\n\n", answer_json("")},
        {"not UTF-8", "event: delta\ndata: {\"text\":\"\xff\"}\n\n" + done(), "error: " + std::string(kNotUtf8)},
        {"delta cleaned of controls", delta(R"(a\r\n\u001b[31mb\u0085\tc)") + done(), answer_json(R"(a\n[31mb\tc)")},
        {"usage", event("usage", R"({"tokens_in":-3,"tokens_out":9223372036854775807})") + done(),
         answer_json("", R"("tokens_in":-3,"tokens_out":9223372036854775807)")},
        {"each usage event sets both counts anew",
         event("usage", R"({"tokens_in":1,"tokens_out":2})") + event("usage", R"({"tokens_in":4})") + done(),
         answer_json("", R"("tokens_in":4,"tokens_out":null)")},
        {"usage counts that are not whole numbers",
         event("usage", R"({"tokens_in":1.0,"tokens_out":9223372036854775808})") + done(),
         answer_json("", R"("tokens_in":null,"tokens_out":null)")},
        {"error event", event("error", R"({"message":"Лимит\u001b[0m\r"})") + done(), "error: Лимит[0m"},
        {"error event without a message", event("error", R"({"message":5})"),
         "error: " + std::string(kProcessingError)},
        {"error event with an empty message", event("error", R"({"message":""})"), "error: "},
        {"done with another status", event("done", R"({"status":"failed","balance_kopecks":1,"charged_kopecks":1})"),
         "error: " + std::string(kAnswerFailed)},
        {"done that is not an object", event("done", R"(["completed"])"), "error: " + std::string(kAnswerFailed)},
        {"done without usable kopecks", event("done", R"({"status":"completed"})"),
         "error: " + std::string(kNoBalance)},
        {"done with a charge of 5.0",
         event("done", R"({"status":"completed","balance_kopecks":1,"charged_kopecks":5.0})"),
         "error: " + std::string(kNoCharge)},
        {"done with a string balance",
         event("done", R"({"status":"completed","balance_kopecks":"1","charged_kopecks":1})"),
         "error: " + std::string(kNoBalance)},
        {"negative kopecks and truncation",
         event("done", R"({"status":"completed","balance_kopecks":-7,"charged_kopecks":-5,"truncated":true})"),
         R"({"text":"","usage":{"tokens_in":null,"tokens_out":null,"charged_kopecks":-5,"balance_kopecks":-7},"truncated":true})"},
        {"truncated only when true", done(R"(,"truncated":"true")"), answer_json("")},
    };
    // The trace puts the case's name into each failure, including those raised inside
    // read_all_ways.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_all_ways(c.body).result, c.result);
    }
}

TEST(AnswerStream, DeltaHookSeesEachCleanedDeltaAndCanStopReading) {
    // The first delta loses its carriage return in cleaning, and the second has no text member,
    // yet the hook is still called for it, with an empty string.
    const std::string body = delta("a\\r") + event("delta", R"({"other":1})") + delta("b") + done();
    EXPECT_EQ(read_all_ways(body).deltas, (std::vector<std::string>{"a", "", "b"}));

    std::vector<std::string> seen;
    // The hook records a text before refusing it, so "b" is in the list although it ended the
    // reading. The hook's own error text comes out, and `done` is not reached.
    auto answer = read_answer_stream(body, [&](std::string_view text) -> Result<void> {
        seen.emplace_back(text);
        if (text == "b")
            return fail("канал закрыт");
        return {};
    });
    EXPECT_EQ(answer.error().text, "канал закрыт");
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "", "b"}));
}

// The parts are inserted unescaped, so the cases write control characters as JSON escapes.
std::string source(std::string_view title, std::string_view url, std::string_view domain) {
    return R"({"title":")" + std::string(title) + R"(","url":")" + std::string(url) + R"(","domain":")" +
           std::string(domain) + R"("})";
}

TEST(AnswerStream, SourcesAreFilteredWithinTheFirst32Entries) {
    std::string items;
    // Entries 0 to 9 lack a url and are dropped. Of the 40 only 0 to 31 are looked at, which
    // leaves t10 to t31, 22 in all.
    for (int i = 0; i < 40; ++i) {
        if (!items.empty())
            items += ',';
        items += i < 10 ? R"({"title":"no url"})"
                        : source("t" + std::to_string(i), "https://e.org/" + std::to_string(i), "e.org");
    }
    const Outcome seen = read_all_ways(event("sources", R"({"items":[)" + items + "]}") + done());
    // Reads the written result back into an Answer, so the list can be checked by member instead
    // of as text.
    const auto answer = read_answer(seen.result);
    ASSERT_TRUE(answer) << seen.result;
    ASSERT_TRUE(answer->sources);
    ASSERT_EQ(answer->sources->size(), 22u);
    EXPECT_EQ(answer->sources->front().title, "t10");
    EXPECT_EQ(answer->sources->back().title, "t31");

    const std::string long_url = "https://e.org/" + std::string(2048 - 14, 'a');
    struct Case {
        std::string item;
        bool kept;
    };
    // Pairs on either side of each bound: 1024 and 1025 bytes of title, 253 and 254 of domain.
    // U+007F and U+0085 are control characters, while U+00A0 is a no-break space and passes. A
    // source may also be an array of title, url and domain in that order, but a null domain is
    // refused.
    const Case cases[] = {
        {source("t", "https://e.org", "e.org"), true},
        {source("t", "http://e.org", "e.org"), true},
        {source("t", "HTTPS://e.org", "e.org"), false},
        {source("t", "ftp://e.org", "e.org"), false},
        {source("t", long_url, "e.org"), true},
        {source("t", long_url + "a", "e.org"), false},
        {source("t", "https://e.org/\\u0085", "e.org"), false},
        {source("t", "https://e.org/\\u007f", "e.org"), false},
        {source("t", "https://e.org/\\u00a0", "e.org"), true},
        {source(std::string(1024, 't'), "https://e.org", "e.org"), true},
        {source(std::string(1025, 't'), "https://e.org", "e.org"), false},
        {source("t\\u0001", "https://e.org", std::string(253, 'd')), true},
        {source("t", "https://e.org", std::string(254, 'd')), false},
        {R"({"title":"t","url":"https://e.org","domain":null})", false},
        {R"(["t","https://e.org","e.org"])", true},
        {"7", false},
    };
    for (const auto& c : cases) {
        // Wrapped in brackets to make a list of one entry, so the size of the result tells whether
        // it was kept.
        const auto parsed = nlohmann::json::parse("[" + c.item + "]");
        EXPECT_EQ(read_sources_event(parsed).size(), c.kept ? 1u : 0u) << c.item;
    }
}

TEST(AnswerStream, TheLastSourcesEventWinsAndTheHookSeesEachList) {
    const std::string one = R"({"items":[)" + source("a", "https://a.org", "a.org") + "]}";
    struct Case {
        std::string body;
        std::string sources;  // the "sources" member of the answer's JSON
        std::vector<std::string> lists;
    };
    // Without a sources event the answer has no such member, and the hook is not called. An empty
    // list after a full one wins and is written as [], though the hook has seen both. An `items`
    // that is an object gives an empty list too.
    const Case cases[] = {
        {done(), "", {}},
        {event("sources", one) + done(),
         R"(,"sources":[{"title":"a","url":"https://a.org","domain":"a.org"}])",
         {R"([{"title":"a","url":"https://a.org","domain":"a.org"}])"}},
        {event("sources", one) + event("sources", R"({"items":[]})") + done(),
         R"(,"sources":[])",
         {R"([{"title":"a","url":"https://a.org","domain":"a.org"}])", "[]"}},
        {event("sources", R"({"items":{}})") + done(), R"(,"sources":[])", {"[]"}},
    };
    for (const auto& c : cases) {
        const Outcome seen = read_all_ways(c.body);
        EXPECT_EQ(seen.result, answer_json("", R"("tokens_in":null,"tokens_out":null)", c.sources)) << c.body;
        EXPECT_EQ(seen.source_lists, c.lists) << c.body;
    }
    // Only the second hook is given. Its refusal ends the reading before the `done` event that
    // follows in the body.
    auto refused = read_answer_stream(event("sources", one) + done(), {},
                                      [](const std::vector<WebSource>&) -> Result<void> { return fail("нет"); });
    EXPECT_EQ(refused.error().text, "нет");
}

TEST(AnswerStream, LineAndEventLimits) {
    const std::string too_large = "error: " + std::string(kEventTooLarge);
    // A comment line of exactly the limit, its line feed included, passes; one byte more fails.
    const std::string longest = ":" + std::string(kMaxEventLine - 2, 'x') + "\n";
    // The colon, 262142 letters and the line feed add up to 262144 bytes. The comment line itself
    // changes nothing, so the answer is the plain one.
    EXPECT_EQ(read_all_ways(longest + done(), false).result, answer_json(""));
    EXPECT_EQ(read_all_ways(":x" + longest + done(), false).result, too_large);
    // Cut at the limit, a character split in two reads as bad UTF-8 first.
    EXPECT_EQ(read_all_ways(":" + std::string(kMaxEventLine - 1, 'x') + "ж\n", false).result,
              "error: " + std::string(kNotUtf8));

    // Data of an event: what was collected plus the new value (its space counted).
    const std::string first = "[" + std::string(200'000, ' ');
    // `first` has 200001 bytes, which leaves 62142 of the 262143. The data is spread over two
    // lines because a single line that long, with its field name, would break the line limit
    // first.
    const std::size_t rest = kMaxEventData - first.size();
    // A space, 62140 more and the bracket make 62142, the exact remainder. The joined data is an
    // empty array under an unknown name, so it is parsed and ignored.
    const std::string fits = "event: x\ndata:" + first + "\ndata: " + std::string(rest - 2, ' ') + "]\n\n";
    EXPECT_EQ(read_all_ways(fits + done(), false).result, answer_json(""));
    // One more space brings the total to 262144, one above the limit, while both lines stay well
    // below theirs.
    const std::string over = "event: x\ndata:" + first + "\ndata: " + std::string(rest - 1, ' ') + "]\n\n";
    EXPECT_EQ(read_all_ways(over + done(), false).result, too_large);
}

TEST(AnswerStream, AnEndlessLineFailsAtTheLimitWithoutMoreBuffering) {
    AnswerStreamReader reader;
    const std::string piece(8192, 'x');
    // Starts as a success without an answer, the state of an open stream, so that the loop is
    // entered.
    Result<std::optional<Answer>> fed = std::optional<Answer>{};
    std::size_t sent = 0;
    // The cap on `sent` makes the test end even if the reader never failed.
    while (fed && !*fed && sent < 10 * kMaxEventLine) {
        fed = reader.feed(piece);
        sent += piece.size();
    }
    ASSERT_FALSE(fed);
    EXPECT_EQ(fed.error().text, kEventTooLarge);
    // 32 pieces of 8192 bytes fill the limit exactly, so the error has to come with the 33rd piece
    // at the latest.
    EXPECT_LE(sent, kMaxEventLine + piece.size());
    // These bytes would end the line, but the outcome is already settled and they are not looked
    // at.
    EXPECT_EQ(reader.feed("\n\n").error().text, kEventTooLarge);  // stays failed
    EXPECT_EQ(reader.finish().error().text, kEventTooLarge);
}

TEST(AnswerStream, AnswerTextLimit) {
    std::string body;
    const std::size_t piece = 131'072;
    // Eight deltas are used because one line could not carry the whole text; each stays below the
    // line and event limits.
    for (int i = 0; i < 8; ++i)
        body += delta(std::string(piece, 'a'));
    // Makes sure the pieces fill the limit exactly; if either constant changed, the checks below
    // would no longer test its edge.
    ASSERT_EQ(8 * piece, kMaxAnswerText);
    const Outcome full = read_all_ways(body + done(), false);
    // Each letter is written as one byte without escaping, so the result is longer than an empty
    // answer by exactly the text. Comparing sizes keeps a megabyte of letters out of a failure
    // message.
    EXPECT_EQ(full.result.size(), answer_json("").size() + kMaxAnswerText);
    // One further byte is refused, although the text before it was accepted in full.
    EXPECT_EQ(read_all_ways(body + delta("a") + done(), false).result, "error: " + std::string(kAnswerTooLarge));
}

}  // namespace
}  // namespace orvane::api
