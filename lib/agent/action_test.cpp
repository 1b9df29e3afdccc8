/*
 * Checks the action protocol from parsing to its effects on a project. The first tests call
 * read_action, accept_reply and redact_or_truncate directly; the ExecuteAction fixture sends
 * replies through accept_reply and execute_action on a test project, keeping one RunState across
 * the steps of a test. The order of steps matters there: an identical reply is refused until an
 * edit succeeds, so a test that repeats an action changes its spacing or makes an edit first.
 * Expected sentences are written out in full, so a change of wording in the action code fails
 * here.
 */
#include "agent/action.hpp"

#include "core/json.hpp"
#include "platform/sha256.hpp"
#include "support/memory_drafts.hpp"
#include "support/test_project.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvane::agent {
namespace {

using nlohmann::json;

// Joined from two parts at run time, so the whole key does not stand in the source as one literal.
const std::string kAwsKey = "AKIA" + std::string("ABCDEFGHIJKLMNOP");

TEST(ReadAction, AcceptsEachVariantWithItsKeysInAnyOrder) {
    EXPECT_TRUE(std::holds_alternative<List>(*read_action(R"({"action":"list"})")));
    EXPECT_EQ(std::get<Search>(*read_action(R"({"query":"x y","action":"search"})")).query, "x y");
    // The count is 2^64 - 1, the largest value the field holds. Parsing accepts it as it is; the
    // clamp to 100 lines belongs to execution.
    auto read =
        std::get<Read>(*read_action(R"({"path":"a.txt","action":"read","start":0,"lines":18446744073709551615})"));
    EXPECT_EQ(read.path, "a.txt");
    EXPECT_EQ(read.lines, 18446744073709551615ull);
    auto replace = std::get<Replace>(*read_action(R"({"action":"replace","path":"p","old":"a","new":"b"})"));
    EXPECT_EQ(replace.old_text, "a");
    EXPECT_EQ(replace.new_text, "b");
    // An empty text is a valid file to create; the key must be present, but its value may be
    // empty.
    EXPECT_EQ(std::get<Create>(*read_action(R"({"action":"create","path":"p","text":""})")).text, "");
    EXPECT_TRUE(std::holds_alternative<Verify>(*read_action(R"( {"action":"verify"} )")));
    EXPECT_EQ(std::get<Done>(*read_action(R"({"action":"done","summary":"итог"})")).summary, "итог");
}

TEST(ReadAction, RefusesEverythingElse) {
    // The rows cover an extra, missing or repeated key, numbers that are negative, fractional,
    // quoted or too large, a tag in the wrong case, a null text, a missing tag, values that are
    // not objects, and text after the object. 18446744073709551616 is 2^64, one more than the
    // largest count accepted above.
    const char* refused[] = {
        R"({"action":"list","x":1})",
        R"({"action":"read","path":"a","start":1})",
        R"({"action":"read","path":"a","start":-1,"lines":5})",
        R"({"action":"read","path":"a","start":1.5,"lines":5})",
        R"({"action":"read","path":"a","start":"1","lines":5})",
        R"({"action":"read","path":"a","start":18446744073709551616,"lines":5})",
        R"({"action":"Done","summary":"x"})",
        R"({"action":"done","summary":null})",
        R"({"action":"done","summary":"a","summary":"b"})",
        R"({"action":"list","action":"list"})",
        R"({"summary":"x"})",
        R"(["done","x"])",
        R"("list")",
        R"(list)",
        R"({"action":"list"}x)",
        R"({"action":"list"}{"action":"list"})",
        "",
    };
    for (const char* text : refused)
        EXPECT_FALSE(read_action(text)) << text;
}

// One column serves both outcomes: an accepted text is compared with its compact rewriting, where
// the tag comes first whatever the input order, and a refused one with the reader's message. The
// column in a message shows where the reader stood: an unknown key is reported at its closing
// quote, as in column 23 for "path", and a missing field at the closing brace. An array is refused
// at column 0, before anything is consumed.
TEST(ReadAction, AnswersTheReadersExactTexts) {
    struct Case {
        std::string_view text, outcome;
    } cases[] = {
        {R"({"summary":"итог","action":"done"})", R"({"action":"done","summary":"итог"})"},
        {R"({"action":"list","path":"a"})", "unknown field `path`, there are no fields at line 1 column 23"},
        {R"({"action":"verify","x":1})", "unknown field `x`, there are no fields at line 1 column 22"},
        {R"({"action":"read","path":"a","start":1})", "missing field `lines` at line 1 column 38"},
        {R"({"action":"read","start":1})", "missing field `path` at line 1 column 27"},
        {R"({"action":"Read","path":"a","start":1,"lines":2})",
         "unknown variant `Read`, expected one of `list`, `search`, `read`, `replace`, `create`, `verify`, `done` at "
         "line 1 "
         "column 16"},
        {R"({"action":"search","query":"q","path":"a"})", "unknown field `path`, expected `query` at line 1 column 37"},
        {R"({"action":"read","path":"a","start":1,"lines":2,"x":0})",
         "unknown field `x`, expected one of `path`, `start`, `lines` at line 1 column 51"},
        {R"({"action":"replace","path":"a","old":"o","new":"n","x":0})",
         "unknown field `x`, expected one of `path`, `old`, `new` at line 1 column 54"},
        {R"({"action":"create","path":"a","text":"t","x":0})",
         "unknown field `x`, expected `path` or `text` at line 1 column 44"},
        {R"({"action":"done","summary":"s","x":0})", "unknown field `x`, expected `summary` at line 1 column 34"},
        {R"({"action":"read","path":"a","start":-1,"lines":2})",
         "invalid value: integer `-1`, expected u64 at line 1 column 38"},
        {R"({"action":"read","path":"a","start":1.5,"lines":2})",
         "invalid type: floating point `1.5`, expected u64 at line 1 column 39"},
        {R"({"path":"a"})", "missing field `action` at line 1 column 12"},
        {R"({"action":"done","summary":"a","summary":"b"})", "duplicate field `summary` at line 1 column 40"},
        {R"("done")", "invalid type: string \"done\", expected internally tagged enum Action at line 1 column 6"},
        {"[]", "invalid type: sequence, expected internally tagged enum Action at line 1 column 0"},
    };
    for (const auto& c : cases) {
        auto action = read_action(c.text);
        // compact and error().text both give text, so a row that is accepted by mistake fails with
        // the rewritten action in the output.
        EXPECT_EQ(action ? core::json::compact(*action) : action.error().text, c.outcome) << c.text;
    }
}

TEST(AcceptReply, TrimsAndBoundsTheReply) {
    auto answer = [](std::string text, bool truncated = false) {
        api::Answer a;
        a.text = std::move(text);
        a.truncated = truncated;
        return a;
    };
    // U+3000 is the ideographic space, which a trim limited to ASCII would leave in place.
    auto accepted = accept_reply(answer("\u3000\n {\"action\":\"list\"}\t\r\n"));
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->text, R"({"action":"list"})");

    const std::string padded_done = R"({"action":"done","summary":")";
    // The opening part is 28 bytes and the closing quote and brace are 2, so 15970 letters bring
    // the reply to exactly 16000.
    const std::string fits = padded_done + std::string(16000 - padded_done.size() - 2, 'a') + "\"}";
    ASSERT_EQ(fits.size(), 16000u);
    // With the four outer spaces the answer is 16004 bytes long; it passes because the limit
    // applies to the trimmed text.
    EXPECT_TRUE(accept_reply(answer("  " + fits + "  ")));

    // The first row swaps the last two bytes for four, giving a well-formed action of 16002 bytes
    // that fails on size alone. The last row holds two valid actions where one is allowed.
    const std::string refused[] = {fits.substr(0, fits.size() - 2) + "aa\"}", "прошу прощения", "",
                                   R"({"action":"list"} {"action":"list"})"};
    for (const auto& text : refused) {
        auto r = accept_reply(answer(text));
        ASSERT_FALSE(r) << text.substr(0, 60);
        EXPECT_EQ(r.error().text, kNotOneAction);
    }
    // The text is a complete action, so the truncated flag alone causes the refusal.
    EXPECT_FALSE(accept_reply(answer(R"({"action":"list"})", true)));
}

TEST(RedactOrTruncate, CutsAtCharacterBoundariesAndHidesSecrets) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string shown;
    };
    // With limit 1 the first "ж" needs two bytes, so nothing but the marker is left. In the row
    // with control characters the escape and the carriage return go, while the tab and line feed
    // stay. The last row's limit falls long before the key, yet the text is hidden, because the
    // search for secrets comes before the cut.
    const Case cases[] = {
        {"abcde", 5, "abcde"},
        {"abcdef", 5, "abcde\n[сокращено]"},
        {"abcdжz", 5, "abcd\n[сокращено]"},  // byte 5 is inside "ж"
        {"жжж", 1, "\n[сокращено]"},
        {"a\x1b[0m\r\tb\n", 100, "a[0m\tb\n"},
        {"ключ " + kAwsKey, 5000, std::string(kRedacted)},
        {"ключ " + kAwsKey, 2, std::string(kRedacted)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(redact_or_truncate(c.text, c.limit), c.shown) << c.text;
}

// One run's state on a real project folder, with the events it reported.
class ExecuteAction : public ::testing::Test {
protected:
    // Returns the observation this reply produced. A reply that accept_reply refuses never reaches
    // execute_action, so it gives the error without adding to the state.
    json run(const std::string& reply) {
        auto accepted = accept_reply(api::Answer{reply, std::nullopt, {}, false});
        if (!accepted)
            return error_observation(accepted.error().text);
        execute_action(state, inputs, accepted->action, accepted->text);
        return state.observations.back();
    }
    // Lets a test build a reply from values, which spares it escaping backslashes in paths by
    // hand.
    json run(const json& action) { return run(core::json::compact(action)); }
    // Needed because a string literal converts equally well to std::string and to json, which
    // would make the call ambiguous.
    json run(const char* reply) { return run(std::string(reply)); }

    static json error(std::string_view text) { return error_observation(text); }

    test::TestProject project;
    workspace::ProjectRoot root = project.open();
    // The default run may write and has no verification command; tests change these fields before
    // they send a reply.
    Job job{"task", Mode::workspace_write, std::nullopt};
    std::vector<AgentEvent> events;
    ProgressSink sink = [this](const AgentEvent& e) { events.push_back(e); };
    RunState state;
    // Holds references to root, job and sink, so it is declared after them, and a later change to
    // job.mode or job.verification takes effect in the next step.
    RunInputs inputs{root, job, sink};
};

std::vector<std::string> labels(const std::vector<AgentEvent>& events) {
    std::vector<std::string> out;
    // std::get throws for another kind of event, so this also checks that the run reported nothing
    // but tool events.
    for (const auto& e : events)
        out.push_back(std::get<ToolEvent>(e).label);
    return out;
}

TEST_F(ExecuteAction, ListingKeepsSixtyFourPathsWithinTheBudget) {
    // Sixty-four names of four bytes come to 256 bytes, far below the item budget, so the count
    // limit alone is tested.
    for (int i = 0; i < 64; ++i)
        project.write("f" + std::to_string(100 + i), "x");
    auto listed = run(R"({"action":"list"})");
    EXPECT_EQ(listed["items"].size(), 64u);
    EXPECT_EQ(listed["truncated"], false);

    project.write("f999", "x");
    // The space before the brace makes this a different reply; the same text as before would be
    // refused as a duplicate, since no edit came between.
    auto again = run(R"({"action":"list" })");
    EXPECT_EQ(again["items"].size(), 64u);
    EXPECT_EQ(again["truncated"], true);
    EXPECT_EQ(labels(events), (std::vector<std::string>{"Просмотр файлов", "Просмотр файлов"}));
}

TEST_F(ExecuteAction, ListingStopsAtTheItemBudget) {
    // Thirty files stay under the limit of 64 paths, so the byte budget is what cuts this list.
    for (int i = 0; i < 30; ++i)
        project.write(std::to_string(100 + i) + std::string(150, 'n'), "x");
    auto listed = run(R"({"action":"list"})");
    EXPECT_EQ(listed["items"].size(), 26u);  // 26 * 153 = 3978; the 27th passes 4000
    EXPECT_EQ(listed["truncated"], true);
}

TEST_F(ExecuteAction, SearchShowsLinesAndMarksAFullHitList) {
    project.write("src/a.py", "x = 1\nneedle = 2\n");
    EXPECT_EQ(run(R"({"action":"search","query":"needle"})"),
              (json{{"items", {"src/a.py:2: needle = 2"}}, {"truncated", false}}));

    std::string many;
    // A hit such as "many.txt:100: n" takes 15 bytes, so 150 of them stay well under 4000. The
    // flag therefore comes from the number of hits and not from the budget.
    for (int i = 0; i < 150; ++i)
        many += "n\n";
    project.write("many.txt", many);
    auto full = run(R"({"action":"search","query":"n"})");
    EXPECT_EQ(full["truncated"], true);
    // An empty query is a valid action for the parser; it is the search itself that fails.
    EXPECT_EQ(run(R"({"action":"search","query":""})"), error("Проверьте запрос поиска и доступ к проекту"));
}

TEST_F(ExecuteAction, ReadShowsTheAskedLines) {
    std::string text;
    for (int i = 1; i <= 150; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    project.write("a.txt", text);
    const std::string hash = platform::sha256_hex(text);

    EXPECT_EQ(run(R"({"action":"read","path":"a.txt","start":0,"lines":0})"),
              (json{{"path", "a.txt"}, {"start", 1}, {"text", "line 1"}}));
    // Five lines are asked for and two are left. The carriage returns are gone and no line feed
    // follows the last line.
    EXPECT_EQ(run(R"({"action":"read","path":"a.txt","start":149,"lines":5})")["text"], "line 149\nline 150");
    const auto many = run(R"({"action":"read","path":"a.txt","start":1,"lines":500})")["text"].get<std::string>();
    // 500 is clamped to 100 lines, and 100 lines are joined by 99 line feeds.
    EXPECT_EQ(std::count(many.begin(), many.end(), '\n'), 99);
    // A start past the end gives an empty text, not an error.
    EXPECT_EQ(run(R"({"action":"read","path":"a.txt","start":151,"lines":1})")["text"], "");
    // The hash covers the whole file as stored, carriage returns included, however few lines were
    // shown.
    EXPECT_EQ(state.reads.at("a.txt"), hash);

    EXPECT_EQ(run(R"({"action":"read","path":"missing.txt","start":1,"lines":1})"),
              error("Не удалось прочитать файл в выбранном проекте"));
    EXPECT_EQ(run(R"({"action":"read","path":".env","start":1,"lines":1})"),
              error("Не удалось прочитать файл в выбранном проекте"));
    // A failed read leaves no hash, so it cannot open the way for a replace.
    EXPECT_FALSE(state.reads.contains("missing.txt"));
}

TEST_F(ExecuteAction, RepeatedRepliesAreRefusedUntilAChange) {
    project.write("a.txt", "one\n");
    const json duplicate = error("Выберите другой шаг: операция уже выполнялась с теми же аргументами");
    EXPECT_TRUE(run(R"({"action":"list"})").contains("items"));
    EXPECT_EQ(run(R"({"action":"list"})"), duplicate);
    EXPECT_TRUE(run(R"({"action": "list"})").contains("items"));  // a different text runs
    EXPECT_EQ(events.size(), 2u);                                 // the duplicate did no work

    // The replace below needs the hash that this read stores.
    run(R"({"action":"read","path":"a.txt","start":1,"lines":5})");
    EXPECT_EQ(run(R"({"action":"replace","path":"a.txt","old":"one","new":"two"})"), (json{{"changed", "a.txt"}}));
    // The same text was refused above; the successful replace has cleared the executed replies, so
    // it runs again.
    EXPECT_TRUE(run(R"({"action":"list"})").contains("items"));
    EXPECT_EQ(project.read("a.txt"), "two\n");
}

TEST_F(ExecuteAction, ReplaceNeedsAFreshReadOfThePathAsWritten) {
    project.write("dir/a.txt", "alpha beta\n");
    const json unread = error("Сначала прочитайте этот файл. Между правками требуется новое чтение");
    EXPECT_EQ(run(json{{"action", "replace"}, {"path", "dir/a.txt"}, {"old", "alpha"}, {"new", "A"}}), unread);

    // Stores the hash under the backslash spelling.
    run(json{{"action", "read"}, {"path", "dir\\a.txt"}, {"start", 1}, {"lines", 1}});
    // Both spellings name one file on disk, but the lookup compares the path as text, so the slash
    // form counts as unread.
    EXPECT_EQ(run(json{{"action", "replace"}, {"path", "dir/a.txt"}, {"old", "alpha"}, {"new", "Z"}}), unread);
    EXPECT_EQ(run(json{{"action", "replace"}, {"path", "dir\\a.txt"}, {"old", "x"}, {"new", "x"}}),
              error("Исходный и новый фрагменты совпадают"));
    // The fragment is not in the file. This failure keeps the stored hash, which is why the next
    // replace succeeds without another read.
    EXPECT_EQ(run(json{{"action", "replace"}, {"path", "dir\\a.txt"}, {"old", "gamma"}, {"new", "G"}}),
              error("Правка отклонена. Перечитайте файл и выберите точный уникальный фрагмент"));
    EXPECT_EQ(run(json{{"action", "replace"}, {"path", "dir\\a.txt"}, {"old", "alpha"}, {"new", "A"}}),
              (json{{"changed", "dir\\a.txt"}}));
    // The successful replace used up the hash, so even the same spelling needs a new read now.
    EXPECT_EQ(run(json{{"action", "replace"}, {"path", "dir\\a.txt"}, {"old", "beta"}, {"new", "B"}}), unread);

    run(json{{"action", "read"}, {"path", "dir/a.txt"}, {"start", 1}, {"lines", 1}});
    EXPECT_EQ(run(json{{"action", "replace"}, {"path", "dir/a.txt"}, {"old", "beta"}, {"new", "B"}}),
              (json{{"changed", "dir/a.txt"}}));
    EXPECT_EQ(project.read("dir/a.txt"), "A B\n");
    EXPECT_EQ(state.result.edits, 2u);
    EXPECT_EQ(state.result.changed, std::vector<std::string>{"dir\\a.txt"});  // one file, first form
}

// A trailing separator is ignored as the path filter ignores it: the model's path names the
// file, for creating, reading and replacing alike.
TEST_F(ExecuteAction, ATrailingSeparatorNamesTheFile) {
    struct Row {
        std::string path;
        std::filesystem::path file;  // the entry the path names
    };
    const Row rows[] = {
        {"a/", "a"},
        {"dir/sub/file.txt/", "dir/sub/file.txt"},
        {"dir\\sub\\file.txt\\", "dir/sub/file.txt"},
    };
    std::filesystem::create_directories(project / "dir" / "sub");
    for (const auto& row : rows) {
        // Each row is a run of its own; with a shared state the edit count would reach 4 in the
        // second row and the check for 2 would fail.
        state = RunState{};
        // The second and third rows name the same file, and create refuses a name that is taken.
        std::filesystem::remove(project / row.file);
        EXPECT_EQ(run(json{{"action", "create"}, {"path", row.path}, {"text", "first\nsecond\n"}}),
                  (json{{"changed", row.path}}))
            << row.path;
        // Besides checking the text, this read supplies the hash for the replace, under the path
        // with its trailing separator.
        EXPECT_EQ(run(json{{"action", "read"}, {"path", row.path}, {"start", 1}, {"lines", 2}}),
                  (json{{"path", row.path}, {"start", 1}, {"text", "first\nsecond"}}))
            << row.path;
        EXPECT_EQ(run(json{{"action", "replace"}, {"path", row.path}, {"old", "second"}, {"new", "2"}}),
                  (json{{"changed", row.path}}))
            << row.path;
        EXPECT_EQ(project.read(row.file), "first\n2\n") << row.path;
        EXPECT_EQ(state.result.edits, 2u) << row.path;
    }
}

TEST_F(ExecuteAction, ReplaceOfAFileChangedSinceItsReadIsRefused) {
    project.write("a.txt", "one\n");
    run(R"({"action":"read","path":"a.txt","start":1,"lines":5})");
    // "one" still occurs exactly once after this write, so the refusal comes from the changed hash
    // and not from the fragment.
    project.write("a.txt", "one two\n");
    EXPECT_EQ(run(R"({"action":"replace","path":"a.txt","old":"one","new":"1"})"),
              error("Правка отклонена. Перечитайте файл и выберите точный уникальный фрагмент"));
    EXPECT_EQ(project.read("a.txt"), "one two\n");
}

TEST_F(ExecuteAction, SixEditsPerRunAndRefusedEditsDoNotCount) {
    project.write("taken.txt", "x");
    EXPECT_EQ(run(R"({"action":"create","path":"taken.txt","text":"y"})"),
              error("Не удалось создать файл. Проверьте папку и выберите свободное имя"));
    // A text that holds a key is refused with the same sentence as a taken name, so the answer
    // does not tell the model which rule applied.
    EXPECT_EQ(run(json{{"action", "create"}, {"path", "k.txt"}, {"text", "key " + kAwsKey}}),
              error("Не удалось создать файл. Проверьте папку и выберите свободное имя"));
    // All six succeed although two creates have already failed, which shows that a failure uses up
    // no edit.
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(run(json{{"action", "create"}, {"path", "new" + std::to_string(i)}, {"text", "t"}}),
                  (json{{"changed", "new" + std::to_string(i)}}));
    EXPECT_EQ(run(R"({"action":"create","path":"new7","text":"t"})"),
              error("Достигнут предел правок для одной задачи"));
    EXPECT_EQ(state.result.edits, 6u);
    EXPECT_FALSE(std::filesystem::exists(project / "new7"));
    EXPECT_FALSE(std::filesystem::exists(project / "k.txt"));
    EXPECT_EQ(project.read("taken.txt"), "x");
}

TEST_F(ExecuteAction, ReadOnlyRunsMakeNoEdits) {
    // inputs refers to job, so this reaches the run without building new inputs.
    job.mode = Mode::read_only;
    project.write("a.txt", "one\n");
    run(R"({"action":"read","path":"a.txt","start":1,"lines":5})");
    const json refused = error("Этот запуск разрешает только чтение");
    EXPECT_EQ(run(R"({"action":"replace","path":"a.txt","old":"one","new":"1"})"), refused);
    EXPECT_EQ(run(R"({"action":"create","path":"b.txt","text":"t"})"), refused);
    EXPECT_EQ(project.read("a.txt"), "one\n");
    // Both edits are refused before a tool event is reported, so the read's label stands alone.
    EXPECT_EQ(labels(events), std::vector<std::string>{"Чтение файла"});
}

TEST_F(ExecuteAction, VerifyRunsAtMostTwiceAndNeedsACommand) {
    // Without a command nothing is counted and no event is sent, so both runs are still available
    // afterwards.
    EXPECT_EQ(run(R"({"action":"verify"})"), error("Для этой задачи пользователь не предоставил проверочную команду"));
    job.verification = "make test";
    const json sandbox = error("Не удалось запустить Linux-песочницу");
    // The sandbox does not start in either attempt, yet each one counts, so the third request
    // meets the limit.
    EXPECT_EQ(run(R"({"action":"verify"})"), sandbox);
    EXPECT_EQ(run(R"({"action":"verify"})"), sandbox);  // no duplicate check for verify
    EXPECT_EQ(run(R"({"action":"verify"})"), error("Проверочная команда уже выполнена дважды"));
    EXPECT_EQ(state.verification_runs, 2u);
    EXPECT_EQ(state.result.verification, Verification::failed);
    // Two labels for four requests: the missing command and the reached limit are both refused
    // before the event.
    EXPECT_EQ(labels(events), (std::vector<std::string>{"Проверочная команда", "Проверочная команда"}));
}

TEST(VerificationObservation, PassesOnlyOnExitZeroInTime) {
    AgentResult result;
    EXPECT_EQ(verification_observation(result, {0, false, "ok\x1b"}),
              (json{{"exit_code", 0}, {"output", "ok"}, {"timed_out", false}}));
    EXPECT_EQ(result.verification, Verification::passed);
    // Sets the outcome the way the executor does before this call, to show that a timed-out run
    // leaves it at failed.
    result.verification = Verification::failed;
    EXPECT_EQ(verification_observation(result, {std::nullopt, true, ""}),
              (json{{"exit_code", nullptr}, {"output", ""}, {"timed_out", true}}));
    EXPECT_EQ(result.verification, Verification::failed);
    // An edit after a verification takes the outcome back to skipped, since the command has not
    // seen the new content.
    EXPECT_EQ(record_changed_file(result, "a"), (json{{"changed", "a"}}));
    EXPECT_EQ(result.verification, Verification::skipped);
}

TEST_F(ExecuteAction, ObservationsOverFiveThousandBytesAreRefused) {
    // {"path":"a.txt","start":1,"text":"…"}: each quotation mark is written as two bytes.
    const std::size_t frame = core::json::compact(json{{"path", "a.txt"}, {"start", 1}, {"text", ""}}).size();
    // One letter is added when the rest would be odd, so that it divides into two-byte quotation
    // marks. The frame is 36 bytes, which gives 2000 letters and 1482 quotes: 36 + 2000 + 2964 =
    // 5000. The text itself has 3482 bytes, under the 4000 that are shown, so it is not cut.
    const std::size_t letters = 2000 + (5000 - frame) % 2;
    const std::size_t quotes = (5000 - frame - letters) / 2;
    project.write("a.txt", std::string(quotes, '"') + std::string(letters, 'a'));
    // One letter more makes the written observation 5001 bytes.
    project.write("b.txt", std::string(quotes, '"') + std::string(letters + 1, 'a'));
    auto fits = run(R"({"action":"read","path":"a.txt","start":1,"lines":1})");
    ASSERT_TRUE(fits.contains("text"));
    EXPECT_EQ(core::json::compact(fits).size(), 5000u);
    EXPECT_EQ(run(R"({"action":"read","path":"b.txt","start":1,"lines":1})"),
              error("Результат слишком велик. Уточните запрос или прочитайте меньше строк."));
    EXPECT_TRUE(state.reads.contains("b.txt"));  // the read itself happened
}

TEST_F(ExecuteAction, WithADraftStoreTheRunNeverWritesTheProject) {
    project.write("a.txt", "one\n");
    auto store = std::make_shared<test::MemoryDrafts>();
    auto drafted = root.with_drafts(store);
    ASSERT_TRUE(drafted);
    // Shares the fixture's job and sink but points at the root with the draft store; the state is
    // the fixture's too.
    RunInputs staged{*drafted, job, sink};
    auto step = [&](const char* reply) {
        auto accepted = accept_reply(api::Answer{reply, std::nullopt, {}, false});
        execute_action(state, staged, accepted->action, accepted->text);
        return state.observations.back();
    };
    EXPECT_EQ(step(R"({"action":"create","path":"b.txt","text":"draft"})"), (json{{"changed", "b.txt"}}));
    // The file exists as a draft alone, so this shows that a read sees the run's own earlier
    // changes.
    EXPECT_EQ(step(R"({"action":"read","path":"b.txt","start":1,"lines":5})")["text"], "draft");
    step(R"({"action":"read","path":"a.txt","start":1,"lines":5})");
    EXPECT_EQ(step(R"({"action":"replace","path":"a.txt","old":"one","new":"two"})"), (json{{"changed", "a.txt"}}));
    // The replace was answered as a change, but the file on disk keeps its old text.
    EXPECT_EQ(project.read("a.txt"), "one\n");
    EXPECT_FALSE(std::filesystem::exists(project / "b.txt"));
    const auto drafts = store->drafts();
    EXPECT_EQ(drafts.at("b.txt").text, "draft");
    EXPECT_EQ(drafts.at("a.txt").text, "two\n");
    // The draft keeps the text it started from beside the new one.
    EXPECT_EQ(drafts.at("a.txt").original->text, "one\n");
}

TEST_F(ExecuteAction, ADoneThatReachesItIsAnEmptySummary) {
    // A blank summary passes the parser, and the executor answers any Done this way without
    // reporting an event.
    EXPECT_EQ(run(R"({"action":"done","summary":"  "})"), error("Добавьте итог задачи"));
    EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace orvane::agent
