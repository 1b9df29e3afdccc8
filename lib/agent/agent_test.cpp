/*
 * Runs the agent loop against a fake cloud that plays scripted replies and a temporary project on
 * disk. The fixture hands `run_agent` its own stop flag and a sink that records each event, so a
 * test can check the result, the events, the files and the exact request bodies afterwards. Tests
 * that stop a run raise the flag beforehand, from the event hook, or from a second thread while a
 * request is waiting. The last test calls `merge_usage` directly and needs no cloud.
 */
#include "agent/agent.hpp"

#include "agent/action.hpp"
#include "support/fake_cloud.hpp"
#include "support/test_project.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

namespace orvane::agent {
namespace {

using nlohmann::json;

constexpr std::string_view kKey = "orv_0123456789abcdefghijklmnopqrstuvwxyzABCDEFG";
// Four letters plus 16 more, the shape of an AWS access key ID, so the secret protection has
// something to recognise. The two parts are joined at run time.
const std::string kAwsKey = "AKIA" + std::string("QWERTYUIOPASDFGH");

class AgentRun : public test::FakeCloudTest {
protected:
    Result<AgentResult> run(const Job& job) {
        const AgentApi api{client, kKey, {.profile = std::nullopt, .model = std::nullopt, .role = api::Role::coder}};
        return run_agent(root, job, stop, api, sink);
    }
    Result<AgentResult> run(std::string task, Mode mode = Mode::workspace_write) {
        return run(Job{std::move(task), mode, std::nullopt});
    }

    // The step messages the model was sent, parsed.
    std::vector<json> step_messages() const {
        // The content of the single user message is itself JSON text, so each body is parsed
        // twice: once as the request and once as the step message inside it.
        std::vector<json> out;
        for (const auto& request : cloud().requests()) {
            auto body = json::parse(request.body);
            EXPECT_EQ(body["agent_step"], true);
            out.push_back(json::parse(body["messages"][0]["content"].get<std::string>()));
        }
        return out;
    }
    std::vector<std::string> sent_bodies() const {
        std::vector<std::string> out;
        for (const auto& request : cloud().requests())
            out.push_back(request.body);
        return out;
    }
    std::vector<std::string> tool_labels() const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (const auto* tool = std::get_if<ToolEvent>(&e))
                out.push_back(tool->label);
        return out;
    }

    test::TestProject project;
    // Members are initialised in declaration order, so `project` must stay above `root`, which is
    // opened from it.
    workspace::ProjectRoot root = project.open();
    api::ApiAgent client = api::build_api_agent(cloud_options(api::api_agent_options()));
    std::atomic<bool> stop{false};
    std::vector<AgentEvent> events;
    std::function<void(const AgentEvent&)> on_event;
    // The sink runs on the loop's thread. The event is stored before the hook is called, and a
    // flag raised in the hook is seen by the stop check that follows the step's announcement.
    ProgressSink sink = [this](const AgentEvent& e) {
        events.push_back(e);
        if (on_event)
            on_event(e);
    };
};

TEST_F(AgentRun, ReadsReplacesAndFinishes) {
    project.write("app.py", "print('привет')\n");
    cloud().agent_steps({
        R"({"action":"list"})",
        R"({"action":"read","path":"app.py","start":1,"lines":20})",
        R"({"action":"replace","path":"app.py","old":"привет","new":"мир"})",
        R"({"action":"done","summary":"Заменил приветствие"})",
    });
    auto result = run("Замени приветствие");
    ASSERT_TRUE(result) << result.error().text;

    // The charge is a sum, four answers at 5 each giving 20, while the balance of 995 is simply
    // the one in the last answer.
    EXPECT_EQ(core::json::compact(*result),
              R"({"status":"completed","summary":"Заменил приветствие","steps":4,"changed":["app.py"],"edits":1,)"
              R"("verification":"skipped","usage":{"tokens_in":48,"tokens_out":136,"charged_kopecks":20,)"
              R"("balance_kopecks":995}})");
    EXPECT_EQ(project.read("app.py"), "print('мир')\n");
    // Four thinking events, one per step, and three tool events; the finishing step runs no tool.
    EXPECT_EQ(events.size(), 7u);
    EXPECT_EQ(core::json::compact(events[0]), R"({"kind":"thinking","step":1,"max_steps":10})");
    EXPECT_EQ(tool_labels(), (std::vector<std::string>{"Просмотр файлов", "Чтение файла", "Правка файла"}));

    auto requests = cloud().requests();
    ASSERT_EQ(requests.size(), 4u);
    auto first = json::parse(requests[0].body)["messages"][0]["content"].get<std::string>();
    EXPECT_EQ(first, R"({"mode":"workspace_write","observations":[],"project_notes":null,"remaining":10,)"
                     R"("task":"Замени приветствие","verification_enabled":false})");
    auto last = step_messages().back();
    // The fourth message has 10 + 1 - 4 = 7 steps remaining, its own included.
    EXPECT_EQ(last["remaining"], 7);
    // Three observations for three executed actions, in order. The text read from the file comes
    // without its final newline, and it still shows the old greeting because the read came before
    // the edit.
    EXPECT_EQ(last["observations"], (json{{{"items", {"app.py"}}, {"truncated", false}},
                                          {{"path", "app.py"}, {"start", 1}, {"text", "print('привет')"}},
                                          {{"changed", "app.py"}}}));
}

// The control character in the notes is dropped while the newline stays. The notes are loaded once
// before the loop, yet they must appear in both messages, since each request stands alone.
TEST_F(AgentRun, NotesAndModeGoIntoEveryStep) {
    project.write("AGENTS.md", "Пиши по-русски\x07\n");
    cloud().agent_steps({R"({"action":"list"})", R"({"action":"done","summary":"ok"})"});
    auto result = run("Осмотри проект", Mode::read_only);
    ASSERT_TRUE(result) << result.error().text;
    for (const auto& message : step_messages()) {
        EXPECT_EQ(message["project_notes"], "Пиши по-русски\n");
        EXPECT_EQ(message["mode"], "read_only");
    }
}

// One refusal of each kind: plain prose, an edit without a prior read, a verification with no
// command, and a blank summary. The blank summary is sent twice because the second one is refused
// for a different reason, as a repeated operation. The sixth message therefore carries five
// errors, and the sixth reply finishes the run.
TEST_F(AgentRun, RefusalsBecomeObservationsAndTheRunGoesOn) {
    project.write("a.txt", "a\n");
    cloud().agent_steps({
        "Сначала посмотрю файлы",
        R"({"action":"replace","path":"a.txt","old":"a","new":"b"})",
        R"({"action":"verify"})",
        R"({"action":"done","summary":" \n "})",
        R"({"action":"done","summary":" \n "})",
        R"({"action":"done","summary":"Готово"})",
    });
    auto result = run("Задача");
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->status, TaskStatus::completed);
    EXPECT_EQ(result->steps, 6u);
    EXPECT_EQ(step_messages().back()["observations"],
              (json{{{"error", "Ответ должен состоять из одного JSON-объекта протокола."}},
                    {{"error", "Сначала прочитайте этот файл. Между правками требуется новое чтение"}},
                    {{"error", "Для этой задачи пользователь не предоставил проверочную команду"}},
                    {{"error", "Добавьте итог задачи"}},
                    {{"error", "Выберите другой шаг: операция уже выполнялась с теми же аргументами"}}}));
    EXPECT_EQ(project.read("a.txt"), "a\n");
}

// Nine unreadable replies leave nine observations, which the tenth message carries with
// `remaining` at 1. The tenth reply is a valid action but is dropped, so no tool label appears,
// although the step itself is counted.
TEST_F(AgentRun, TenStepsWithoutAFinishEndLimited) {
    std::vector<std::string> replies(9, "нет");
    replies.push_back(R"({"action":"list"})");  // not executed in the tenth step
    cloud().agent_steps(replies);
    auto result = run("Задача");
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->status, TaskStatus::limited);
    EXPECT_EQ(result->summary, "Достигнут предел агентских шагов");
    EXPECT_EQ(result->steps, 10u);
    EXPECT_TRUE(tool_labels().empty());
    auto messages = step_messages();
    ASSERT_EQ(messages.size(), 10u);
    EXPECT_EQ(messages.back()["remaining"], 1);
    EXPECT_EQ(messages.back()["observations"].size(), 9u);
}

// The counterpart of the limited case: the last reply is still judged, and a summary that is not
// blank completes the run at exactly ten steps.
TEST_F(AgentRun, ADoneInTheTenthStepCompletes) {
    std::vector<std::string> replies(9, "нет");
    replies.push_back(R"({"action":"done","summary":"Итог"})");
    cloud().agent_steps(replies);
    auto result = run("Задача");
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->status, TaskStatus::completed);
    EXPECT_EQ(result->steps, 10u);
}

// The first stop check comes before the step is announced, so there is neither an event nor a
// request. Usage is null rather than zeros because no answer was ever merged.
TEST_F(AgentRun, StopFlagSetBeforeTheRun) {
    stop = true;
    auto result = run("Задача");
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(core::json::compact(*result),
              R"({"status":"stopped","summary":"Остановлено пользователем","steps":0,"changed":[],"edits":0,)"
              R"("verification":"skipped","usage":null})");
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(cloud().requests().empty());
}

// The flag goes up inside the announcement of step 2, after the check at the top of the loop has
// passed. Only the second check can catch it, which keeps the request count at 1. The usage of
// step 1 survives the stop.
TEST_F(AgentRun, StopFlagSeenAfterTheStepIsAnnounced) {
    on_event = [this](const AgentEvent& e) {
        if (const auto* thinking = std::get_if<ThinkingEvent>(&e); thinking && thinking->step == 2)
            stop = true;
    };
    cloud().agent_steps({R"({"action":"list"})"});
    auto result = run("Задача");
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->status, TaskStatus::stopped);
    EXPECT_EQ(result->steps, 1u);
    EXPECT_TRUE(result->usage);
    EXPECT_EQ(cloud().requests().size(), 1u);
}

// The flag is raised while the request is in flight: the reply (or the failure) is taken, then
// the run stops.
TEST_F(AgentRun, StopFlagSeenAfterARequestInFlight) {
    // `steps` is the expected count: 1 when the late reply arrives, since an answer is counted
    // before the stop check, and 0 for the 503, since a failed request is not a step.
    struct Case {
        json reply;
        std::uint32_t steps;
    };
    const Case cases[] = {
        {{{"method", "POST"},
          {"path", "/chat"},
          {"head_delay", 1.5},
          {"events", test::answer_events({R"({"action":"list"})"})}},
         1},
        {{{"method", "POST"}, {"path", "/chat"}, {"head_delay", 1.5}, {"status", 503}}, 0},
    };
    for (const auto& c : cases) {
        // Recorded requests must be cleared between cases. Otherwise the watcher would find the
        // old one, raise the flag at once and stop the run before its request.
        cloud().reset();
        stop = false;
        cloud().reply(c.reply);
        // Waits until the cloud has seen the request, then raises the flag while the delayed reply
        // is pending. The thread is joined at the end of each pass, before the flag is lowered for
        // the next case. The stop token lets it leave the wait if the run ends without sending
        // anything.
        std::jthread watcher([this](std::stop_token done) {
            while (!done.stop_requested() && cloud().requests().empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            stop = true;
        });
        auto result = run("Задача");
        ASSERT_TRUE(result) << result.error().text;
        // Holds for the 503 as well: a stop takes precedence over the failure of the request it
        // overlapped.
        EXPECT_EQ(result->status, TaskStatus::stopped) << result->summary;
        EXPECT_EQ(result->steps, c.steps);
        EXPECT_EQ(cloud().requests().size(), 1u);
    }
}

// One answered request is followed by a 503. The failure adds neither a step nor a charge, so the
// result keeps 1 step and 5 kopecks, and the server's own message follows the fixed prefix in the
// summary.
TEST_F(AgentRun, AFailedRequestEndsTheRunFailed) {
    cloud().agent_steps({R"({"action":"list"})"});
    cloud().reply(json::array({
        {{"method", "POST"}, {"path", "/chat"}, {"events", test::answer_events({R"({"action":"list"})"})}},
        {{"method", "POST"},
         {"path", "/chat"},
         {"status", 503},
         {"json", {{"error", {{"message", "Сервис недоступен"}}}}}},
    }));
    auto result = run("Задача");
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->status, TaskStatus::failed);
    EXPECT_EQ(result->summary, "Не удалось получить следующий шаг: Сервис недоступен");
    EXPECT_EQ(result->steps, 1u);
    EXPECT_EQ(result->usage->charged_kopecks, 5);
}

// Two files test both sides of the protection. The first only mentions a token name and is shown
// in full; the second holds a key, so reading it is refused and searching for a word in it finds
// nothing.
TEST_F(AgentRun, CodeThatNamesASecretIsShownAndARealSecretIsNeverSent) {
    project.write("config.py", "import os\napi_token = os.environ[\"X\"]\n");
    project.write("keys.txt", "aws = " + kAwsKey + "\n");
    cloud().agent_steps({
        R"({"action":"read","path":"config.py","start":1,"lines":10})",
        R"({"action":"read","path":"keys.txt","start":1,"lines":10})",
        R"({"action":"search","query":"aws"})",
        R"({"action":"list"})",
        R"({"action":"done","summary":"ключ )" + kAwsKey + R"("})",
    });
    auto result = run("Найди настройки");
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->status, TaskStatus::completed) << result->summary;
    // The model's own summary is protected too, and the whole text is replaced, not just the key
    // within it.
    EXPECT_EQ(result->summary, "[содержимое скрыто защитой секретов]");

    auto observations = step_messages().back()["observations"];
    EXPECT_EQ(observations[0]["text"], "import os\napi_token = os.environ[\"X\"]");
    EXPECT_EQ(observations[1], (json{{"error", "Не удалось прочитать файл в выбранном проекте"}}));
    EXPECT_EQ(observations[2], (json{{"items", json::array()}, {"truncated", false}}));
    // Looks at the raw bodies, so a leak in any field of any request would be caught, not only one
    // in the observations.
    for (const auto& body : sent_bodies())
        EXPECT_EQ(body.find(kAwsKey), std::string::npos);
}

TEST_F(AgentRun, RefusedJobsAndUnreadableNotesSendNothing) {
    struct Case {
        Job job;
        bool notes_folder;
        std::string_view error;
    };
    // The first two jobs are refused by `check_job` before the notes are read. The third passes it
    // and fails on the notes.
    const Case cases[] = {
        {{"  ", Mode::read_only, std::nullopt}, false, kBadTask},
        {{"Задача", Mode::workspace_write, "make test"}, false, kNeedsSandbox},
        {{"Задача", Mode::read_only, std::nullopt}, true, kNotesUnreadable},
    };
    for (const auto& c : cases) {
        // A folder in place of the notes file makes it unreadable, as opposed to absent, which
        // would be accepted. It stays for later cases, so one that needs readable notes must come
        // earlier.
        if (c.notes_folder)
            std::filesystem::create_directory(project / "AGENTS.md");
        auto result = run(c.job);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, c.error);
    }
    EXPECT_TRUE(cloud().requests().empty());
    EXPECT_TRUE(events.empty());
}

TEST(MergeUsage, SumsCountsSaturatesAndKeepsTheLatestBalance) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    std::optional<api::Usage> total;
    // The first answer is copied whole, so its missing output count stays null in the total.
    merge_usage(total, {5, std::nullopt, 2, 100});
    EXPECT_EQ(core::json::compact(*total),
              R"({"tokens_in":5,"tokens_out":null,"charged_kopecks":2,"balance_kopecks":100})");
    // A missing input count leaves the 5 untouched, the charge grows to 2 + 3 = 5, and the balance
    // is replaced, not added.
    merge_usage(total, {std::nullopt, std::nullopt, 3, 95});
    EXPECT_EQ(core::json::compact(*total),
              R"({"tokens_in":5,"tokens_out":null,"charged_kopecks":5,"balance_kopecks":95})");
    // 5 + max is held at max for both the input count and the charge, while the output count,
    // missing until now, becomes 7. A negative balance is kept as it is.
    merge_usage(total, {max, 7, max, -4});
    EXPECT_EQ(total->tokens_in, max);
    EXPECT_EQ(total->tokens_out, 7);
    EXPECT_EQ(total->charged_kopecks, max);
    EXPECT_EQ(total->balance_kopecks, -4);
    // Two rounds are needed to reach the lower limit: the charge goes from max to max + min = -1,
    // and only the second addition overflows and is held at min.
    merge_usage(total, {min, min, min, 0});
    merge_usage(total, {min, min, min, 0});
    EXPECT_EQ(total->tokens_out, min);
    EXPECT_EQ(total->charged_kopecks, min);
}

}  // namespace
}  // namespace orvane::agent
