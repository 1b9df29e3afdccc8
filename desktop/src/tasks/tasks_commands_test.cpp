/*
 * Drives the task commands from end to end, from the page's call down to the project folder, the
 * progress file and a fake cloud that plays the model. A test queues the model's replies, starts a
 * run with start or run, and then reviews the drafts through snapshot, accept and task_reject.
 * Because start returns while the run goes on, a test can call other commands in the middle of a
 * step. The open project is shared state: task commands are refused for a project that is no
 * longer the open one.
 */
#include "desktop/src/tasks/tasks_commands.hpp"

#include "core/product.hpp"
#include "platform/sha256.hpp"
#include "core/test_hooks.hpp"
#include "desktop/testing/cloud_fixture.hpp"
#include "desktop/src/projects/projects_commands.hpp"
#include "platform/process.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

namespace orvane::desktop::tasks {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using commands::fake::ContextFixture;
using host::Json;

const std::string kKey = "orv_" + std::string(43, 'T');
// The channel number handed to start_agent and used again to read its events; both uses must
// agree.
constexpr std::uint64_t kEvents = 7;
// The answer of commands that cannot work beside a run in progress.
constexpr std::string_view kWait = "Дождитесь завершения текущей задачи";

// The ten is the step limit that the runs here are expected to announce in their events.
std::string thinking(int step) {
    return R"({"kind":"thinking","step":)" + std::to_string(step) + R"(,"max_steps":10})";
}
std::string tool(std::string_view label) { return R"({"kind":"tool","label":")" + std::string(label) + "\"}"; }
std::string hash(std::string_view text) { return platform::sha256_hex(text); }

// A null verification asks for no check; a string is the command to run as the check.
Json job(std::string task, std::string mode = "workspace_write", Json verification = nullptr) {
    return {{"task", std::move(task)}, {"mode", std::move(mode)}, {"verification", std::move(verification)}};
}

// The task commands with the project commands beside them, as in the program's one table,
// over a real `Local`, the host's fakes, the suite's fake cloud, and HOME and XDG_DATA_HOME
// in a temporary folder. A second ContextFixture on the same data folder is a restart.
class TaskCommands : public commands::fake::CloudCommandTest {
protected:
    // Either value and text are filled or error is, never both. A call without a single reply
    // counts as an error too.
    struct Answer {
        std::optional<Json> value;
        std::string error;
        std::string text;  // the value exactly as written
    };

    // A start_agent call left running, answered later.
    struct Running {
        // Kept with the call because the run goes on after handle_invoke has returned.
        std::unique_ptr<commands::Dispatcher> dispatcher;
        host::fake::FakeCall fake;

        std::vector<std::string> events() const { return fake.channel(kEvents)->texts(); }
        // Polls until enough events have arrived. After thirty seconds the loop simply ends, and
        // the assertion below reports the shortage. Waiting for one event means that the first
        // step has been announced and the task is registered.
        void wait_for_events(std::size_t count) const {
            for (auto until = std::chrono::steady_clock::now() + 30s;
                 events().size() < count && std::chrono::steady_clock::now() < until;)
                std::this_thread::sleep_for(2ms);
            ASSERT_GE(events().size(), count);
        }
        Answer answer() const {
            // A timeout is not reported here: to_answer turns the missing reply into an error
            // text, which the caller's comparison then shows.
            for (auto until = std::chrono::steady_clock::now() + 60s;
                 fake.log->replies().empty() && std::chrono::steady_clock::now() < until;)
                std::this_thread::sleep_for(2ms);
            return to_answer(fake.log->only());
        }
    };

    static commands::CommandRows rows() {
        // open_workspace, undo_edit, stop_agent and read_file, which the tests also call, come
        // from the project rows.
        auto rows = tasks_commands();
        for (auto& row : projects::projects_commands())
            rows.push_back(std::move(row));
        return rows;
    }
    static Answer to_answer(const std::optional<host::fake::Reply>& reply) {
        if (!reply)
            return {std::nullopt, "no single answer", ""};
        if (reply->error)
            return {std::nullopt, *reply->error, ""};
        return {Json::parse(reply->value_text), "", reply->value_text};
    }

    // The last argument picks another context, such as a restarted program; null means the
    // fixture's own.
    Answer call(std::string name, Json args = Json::object(), ContextFixture* in = nullptr) {
        return to_answer((in ? *in : fixture).invoke(rows(), std::move(name), std::move(args)).reply());
    }
    // For calls that must succeed. An ASSERT cannot be used in a function that returns a value, so
    // a failure is recorded and the test goes on with a null value.
    Json ok(std::string name, Json args = Json::object(), ContextFixture* in = nullptr) {
        auto answer = call(name, std::move(args), in);
        EXPECT_EQ(answer.error, "") << name;
        return answer.value.value_or(Json());
    }

    // Returns as soon as the call is handed over, without waiting for an answer, so the caller can
    // act while the run is under way.
    Running start(Json job_args, ContextFixture* in = nullptr) {
        Running running{nullptr, host::fake::make_call("start_agent", {{"job", std::move(job_args)},
                                                                       {"role", "coder"},
                                                                       {"model", "m-1"},
                                                                       {"events", host::fake::channel_arg(kEvents)}})};
        running.dispatcher = std::make_unique<commands::Dispatcher>((in ? *in : fixture).context,
                                                                    std::move(*commands::sorted_table(rows())));
        EXPECT_TRUE(running.dispatcher->handle_invoke(running.fake.call));
        return running;
    }
    // Runs a task to its end and answers its result: the steps are the model's replies.
    Json run(const std::vector<std::string>& steps, Json job_args = job("Сделай")) {
        // The replies must be queued before the start, since the run asks for its first step at
        // once.
        cloud().agent_steps(steps);
        auto answer = start(std::move(job_args)).answer();
        EXPECT_EQ(answer.error, "");
        return answer.value.value_or(Json());
    }

    // A step reply held back by the cloud for `seconds` before it answers.
    static Json held_step(const std::string& step, double seconds) {
        return {
            {"method", "POST"}, {"path", "/chat"}, {"head_delay", seconds}, {"events", test::answer_events({step})}};
    }

    void open(ContextFixture* in = nullptr) { ok("open_workspace", {{"path", root.string()}}, in); }
    Json snapshot(ContextFixture* in = nullptr) { return ok("task_snapshot", {{"project", root.string()}}, in); }
    // The file key is left out when empty, for commands such as task_git that address the task as
    // a whole.
    Json task_args(std::uint64_t id, std::string file = {}) {
        Json args{{"project", root.string()}, {"id", id}};
        if (!file.empty())
            args["file"] = std::move(file);
        return args;
    }
    // The base is the hash of the text the draft starts from, or null for a new file. The text is
    // what should end up on disk, which may be only part of the proposal.
    Answer accept(std::uint64_t id, const std::string& file, Json base, const std::string& text) {
        auto args = task_args(id, file);
        args["base"] = std::move(base);
        args["text"] = text;
        return call("task_accept", std::move(args));
    }

    void put(const std::string& name, std::string_view text) const {
        std::ofstream(root / name, std::ios::binary | std::ios::trunc) << text;
    }
    std::string read(const fs::path& file) const {
        // A relative name is looked up in the project; an absolute one, such as the progress file,
        // is used as it is.
        std::ifstream in(file.is_absolute() ? file : root / file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Makes the project a repository with one commit and answers that commit.
    std::string commit_project() const {
        std::string out;
        for (std::vector<std::string> args : {std::vector<std::string>{"init", "-q", "-b", "main"},
                                              {"add", "-A"},
                                              {"commit", "-q", "-m", "start"},
                                              {"rev-parse", "HEAD"}}) {
            platform::Command command{
                .program = "/usr/bin/git", .args = std::move(args), .timeout = std::chrono::seconds(60)};
            command.env = platform::Environment::inherit();
            // HOME points into the temporary folder, where no Git configuration supplies a name or
            // address, so the commit gets its identity from the environment.
            for (const char* name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"})
                command.env.set(name, "Test");
            for (const char* name : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"})
                command.env.set(name, "t@example.invalid");
            command.cwd = root;
            auto run = platform::run_process(command);
            EXPECT_TRUE(run && run->exit.success());
            // Overwritten by each command, so after the loop it holds what rev-parse printed.
            out = run ? run->out.bytes : "";
        }
        // A SHA-1 commit name has 40 hex digits; the cut drops the newline after it.
        return out.substr(0, 40);
    }
    fs::path progress_file() const { return temp / "data" / std::string(product::kAppId) / "task-progress.json"; }

    void SetUp() override {
        CloudCommandTest::SetUp();
        fs::create_directories(root);
        // kReplaceA names exactly these three lines as its old text, and several tests hash them
        // as the first base.
        put("a.txt", "1\n2\n3\n");
        put("README.md", "Проект\n");
        open();
    }

    // The constructor runs before SetUp, so the variables are in place when the project is opened
    // there.
    TaskCommands() {
        paths.set("HOME", (temp / "home").string())
            .set("XDG_DATA_HOME", (temp / "data").string())
            .set("ORVANE_API_KEY", kKey);
    }

    // Must come before root, which is built from it. Members are destroyed in reverse order, so
    // the folder goes last of the three.
    test::TempFolder temp{"orvane-tasks-"};
    test::ScopedEnv paths;
    fs::path root = temp / "proj";
};

const std::string kList = R"({"action":"list"})";
const std::string kReadA = R"({"action":"read","path":"a.txt","start":1,"lines":20})";
// Covers the whole of a.txt in one replacement of three changed lines, which gives the partial
// accepts something to split. The runs read the file before they use it.
const std::string kReplaceA = R"({"action":"replace","path":"a.txt","old":"1\n2\n3\n","new":"one\ntwo\nthree\n"})";
const std::string kCreateB = R"({"action":"create","path":"b.txt","text":"новый\n"})";
const std::string kDone = R"({"action":"done","summary":"Готово"})";

TEST_F(TaskCommands, ARunMakesDraftsAndLeavesTheProjectAlone) {
    EXPECT_EQ(snapshot(), Json());
    cloud().agent_steps({kList, kReadA, kReplaceA, kCreateB, kDone});
    auto running = start(job("Перепиши числа словами"));
    auto answer = running.answer();
    // Usage adds up over the five steps: 12 tokens in, 34 out and 5 kopecks each make 60, 170 and
    // 25. The balance is the last one reported, not a sum.
    EXPECT_EQ(answer.text, R"({"status":"completed","summary":"Готово","steps":5,"changed":["a.txt","b.txt"],)"
                           R"("edits":2,"verification":"skipped","usage":{"tokens_in":60,"tokens_out":170,)"
                           R"("charged_kopecks":25,"balance_kopecks":995}})")
        << answer.error;
    // Each step announces itself before its request and names its tool afterwards. The done step
    // uses no tool, so five steps give nine events.
    EXPECT_EQ(running.events(), (std::vector<std::string>{thinking(1), tool("Просмотр файлов"), thinking(2),
                                                          tool("Чтение файла"), thinking(3), tool("Правка файла"),
                                                          thinking(4), tool("Создание файла"), thinking(5)}));
    // Both edits exist only as drafts: nothing reaches the project before an accept.
    EXPECT_EQ(read("a.txt"), "1\n2\n3\n");
    EXPECT_FALSE(fs::exists(root / "b.txt"));
    for (const auto& request : cloud().requests()) {
        EXPECT_EQ(Json::parse(request.body).at("model"), "m-1");
        EXPECT_EQ(request.header("X-Orvane-Role"), "coder");
    }

    auto task = snapshot();
    const std::uint64_t id = task["id"];
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    // The id is the registration time in milliseconds, so it cannot lie much more than a run's
    // length in the past.
    EXPECT_LE(now.count() - std::int64_t(id), 60'000);
    // Asked with a trailing slash, answered with the normalised path.
    auto written = call("task_snapshot", {{"project", root.string() + "/"}});
    EXPECT_EQ(written.text, R"({"id":)" + std::to_string(id) + R"(,"project":")" + root.string() +
                                R"(","mode":"workspace_write","base":null,"status":"completed","steps":5,"pending":2,)"
                                R"("accepted":0,"rejected":0,"verification":"skipped","files":["a.txt","b.txt"],)"
                                R"("restored":false,"metadata_saved":true})");
    // The saved record is the snapshot without files, restored and metadata_saved.
    EXPECT_EQ(read(progress_file()), R"([{"id":)" + std::to_string(id) + R"(,"project":")" + root.string() +
                                         R"(","mode":"workspace_write","base":null,"status":"completed","steps":5,)"
                                         R"("pending":2,"accepted":0,"rejected":0,"verification":"skipped"}])");

    // The proposal carries the SHA-256 hash of its original, which the page sends back as the base
    // when it accepts.
    EXPECT_EQ(call("task_proposal", task_args(id, "a.txt")).text,
              R"({"original":{"hash":")" + hash("1\n2\n3\n") + R"(","text":"1\n2\n3\n"},"text":"one\ntwo\nthree\n"})");
    EXPECT_EQ(call("task_proposal", task_args(id, "b.txt")).text, R"({"original":null,"text":"новый\n"})");
    EXPECT_EQ(call("task_proposal", task_args(id, "c.txt")).error, "Выберите черновик задачи");
    EXPECT_EQ(call("task_proposal", task_args(id + 1, "a.txt")).error, "Черновики этой задачи больше недоступны");

    // Another project open: the task's commands refuse the old one.
    fs::create_directories(temp / "other");
    // The check is made against the project now open, so a request that names the old root is
    // refused whatever task it asks about.
    ok("open_workspace", {{"path", (temp / "other").string()}});
    EXPECT_EQ(call("task_snapshot", {{"project", root.string()}}).error, "Открытый проект изменился");
}

TEST_F(TaskCommands, WhileARunGoesOnOnlyReadingCommandsAnswer) {
    // The held reply leaves two and a half seconds in which the calls below meet a running task.
    cloud().reply(held_step(kCreateB, 2.5));
    auto running = start(job("Создай файл"));
    running.wait_for_events(1);

    auto task = snapshot();
    EXPECT_EQ(task["status"], nullptr);
    // Drafts reach the registry only when the run is finished, so none are listed yet.
    EXPECT_EQ(task["files"], Json::array());
    const std::uint64_t id = task["id"];
    // The record is written at registration, not only at the end, which is what lets a restarted
    // program find an interrupted task.
    EXPECT_EQ(Json::parse(read(progress_file()))[0]["status"], nullptr);
    // A proposal is only read, so it is not told to wait; it fails because the running task has no
    // drafts to show.
    EXPECT_EQ(call("task_proposal", task_args(id, "b.txt")).error, "Черновики этой задачи больше недоступны");
    EXPECT_EQ(call("task_accept",
                   {{"project", root.string()}, {"id", id}, {"file", "b.txt"}, {"base", nullptr}, {"text", "новый\n"}})
                  .error,
              kWait);
    EXPECT_EQ(call("task_reject", task_args(id, "b.txt")).error, kWait);
    auto test_args = task_args(id);
    test_args["script"] = "make check";
    EXPECT_EQ(call("task_test", test_args).error, kWait);
    // A second run is refused as well: one run at a time holds the slot.
    EXPECT_EQ(start(job("Ещё")).answer().error, kWait);
    EXPECT_EQ(ok("read_file", {{"path", "a.txt"}})["text"], "1\n2\n3\n");
    // The project is no repository here, so the task has no base commit to compare with.
    EXPECT_EQ(call("task_git", task_args(id)).error, "Для этой задачи сохранённые изменения Git недоступны");

    // Stopped during the held step: the reply arrives and is counted, never carried out.
    EXPECT_EQ(ok("stop_agent"), Json());
    auto answer = running.answer();
    EXPECT_EQ(answer.text, R"({"status":"stopped","summary":"Остановлено пользователем","steps":1,"changed":[],)"
                           R"("edits":0,"verification":"skipped","usage":{"tokens_in":12,"tokens_out":34,)"
                           R"("charged_kopecks":5,"balance_kopecks":995}})")
        << answer.error;
    // The reply asked for a new file, but no tool event follows because the action was not carried
    // out.
    EXPECT_EQ(running.events(), std::vector<std::string>{thinking(1)});
    EXPECT_FALSE(fs::exists(root / "b.txt"));
    task = snapshot();
    EXPECT_EQ(task["status"], "stopped");
    EXPECT_EQ(task["steps"], 1);
    EXPECT_EQ(task["pending"], 0);

    // The slot is free again, and a project without drafts takes the next task in place.
    EXPECT_EQ(run({kDone})["status"], "completed");
    // A new id shows that the second task took the place of the stopped one.
    EXPECT_NE(snapshot()["id"], id);
}

TEST_F(TaskCommands, APageThatGoesAwayStopsTheRun) {
    cloud().reply(held_step(kList, 0.5));
    auto running = start(job("Осмотри"));
    running.wait_for_events(1);
    // Closed while the first reply is still held. That step is counted, and the run ends as
    // stopped, just as it does after stop_agent, rather than with an error.
    running.fake.channel(kEvents)->close();
    auto answer = running.answer();
    ASSERT_TRUE(answer.value) << answer.error;
    EXPECT_EQ((*answer.value)["status"], "stopped");
    EXPECT_EQ((*answer.value)["steps"], 1);
    EXPECT_EQ(snapshot()["status"], "stopped");
}

TEST_F(TaskCommands, FailuresBeforeAndAfterRegistration) {
    struct Case {
        Json job;
        std::string error;
        // Whether the failed call still leaves a task behind in the registry.
        bool registered;
    };
    // A check command combined with a writing mode is refused before registration and leaves no
    // trace. The missing sandbox and a task one byte over the limit of 8,000 come up after it, so
    // those leave a failed task with no steps.
    const Case cases[] = {
        {job("Проверь", "workspace_write", "make test"), "Запустите проверку после принятия черновиков", false},
        {job("Проверь", "read_only", "make test"), "Для проверочной команды нужна поддерживаемая Linux-песочница",
         true},
        {job(std::string(8001, 'x')), "Укажите задачу объёмом до 8 000 байт", true},
    };
    for (const auto& c : cases) {
        // Removing the file and using a new context keeps the previous case's task from showing up
        // as this one's.
        fs::remove(progress_file());
        ContextFixture fresh;
        open(&fresh);
        EXPECT_EQ(start(c.job, &fresh).answer().error, c.error);
        auto task = snapshot(&fresh);
        if (!c.registered) {
            EXPECT_EQ(task, Json()) << c.error;
            continue;
        }
        EXPECT_EQ(task["status"], "failed") << c.error;
        EXPECT_EQ(task["steps"], 0);
        EXPECT_FALSE(task["restored"]);
    }
    // None of the three cases got as far as asking the model.
    EXPECT_TRUE(cloud().requests().empty());

    // A failed step request is the run's result: the draft of the step before stays.
    cloud().reply(Json::array({{{"method", "POST"}, {"path", "/chat"}, {"events", test::answer_events({kCreateB})}},
                               {{"method", "POST"},
                                {"path", "/chat"},
                                {"status", 500},
                                {"json", {{"error", {{"message", "Сбой сервера"}}}}}}}));
    auto failed = start(job("Создай")).answer();
    ASSERT_TRUE(failed.value) << failed.error;
    EXPECT_EQ((*failed.value)["status"], "failed");
    EXPECT_TRUE((*failed.value)["summary"].get<std::string>().starts_with("Не удалось получить следующий шаг: "));
    // Only the answered step counts; the request that failed with 500 does not.
    EXPECT_EQ((*failed.value)["steps"], 1);
    auto task = snapshot();
    EXPECT_EQ(task["status"], "failed");
    EXPECT_EQ(task["files"], Json::array({"b.txt"}));
    // A failed task's drafts block the project like those of a completed one, until they are
    // accepted or rejected.
    EXPECT_EQ(start(job("Снова")).answer().error, "Примите или отклоните черновики предыдущей задачи в этом проекте");

    // Without a key nothing is registered.
    test::ScopedEnv no_key("ORVANE_API_KEY", std::nullopt);
    fs::remove(progress_file());
    ContextFixture fresh;
    open(&fresh);
    EXPECT_EQ(start(job("Сделай"), &fresh).answer().error,
              "Ключ не найден в хранилище ОС. Выполните orvane login или задайте ORVANE_API_KEY");
    EXPECT_EQ(snapshot(&fresh), Json());
    EXPECT_FALSE(fs::exists(progress_file()));
}

TEST_F(TaskCommands, AFileIsAcceptedInStepsAndUndoneByteForByte) {
    run({kReadA, kReplaceA, kCreateB, kDone});
    const std::uint64_t id = snapshot()["id"];
    // Each text takes one more line of the proposal than the one before, and the last equals it.
    const std::string steps[] = {"one\n2\n3\n", "one\ntwo\n3\n", "one\ntwo\nthree\n"};
    std::string base = hash("1\n2\n3\n");
    for (const auto& text : steps) {
        auto accepted = accept(id, "a.txt", base, text);
        ASSERT_EQ(accepted.error, "") << text;
        EXPECT_EQ(read("a.txt"), text);
        // An accept makes its text the draft's new original, so the next base is the hash of what
        // was just written and not of the first text.
        base = hash(text);
        // After the last step the draft is closed and there is no proposal left to read.
        if (text != steps[2]) {
            EXPECT_EQ(ok("task_proposal", task_args(id, "a.txt"))["original"], Json({{"hash", base}, {"text", text}}));
        }
    }
    auto task = snapshot();
    // Three accepts of one file count as three; pending counts open drafts, so only b.txt is left.
    EXPECT_EQ(task["accepted"], 3);
    EXPECT_EQ(task["pending"], 1);
    EXPECT_EQ(task["files"], Json::array({"b.txt"}));
    // Each accept has its own undo entry, so three undos walk back through the partial texts. The
    // file existed before the task, so it is restored and not removed.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ok("undo_edit"), Json({{"path", "a.txt"}, {"removed", false}}));
    EXPECT_EQ(read("a.txt"), "1\n2\n3\n");
    EXPECT_EQ(snapshot()["accepted"], 3);  // undoing leaves the task as it is

    // A new file is taken whole, and undone by removing it.
    ASSERT_EQ(accept(id, "b.txt", nullptr, "новый\n").error, "");
    EXPECT_EQ(read("b.txt"), "новый\n");
    EXPECT_EQ(snapshot()["pending"], 0);
    // The file came into being with the accept, so undoing means deleting it.
    EXPECT_EQ(ok("undo_edit"), Json({{"path", "b.txt"}, {"removed", true}}));
    EXPECT_FALSE(fs::exists(root / "b.txt"));
    // Three accepts of a.txt and one of b.txt make four, and the undos do not lower the saved
    // count either.
    EXPECT_EQ(Json::parse(read(progress_file()))[0]["accepted"], 4);
}

TEST_F(TaskCommands, AnAcceptUndoneLeavesTheRestUnwritable) {
    run({kReadA, kReplaceA, kDone});
    const std::uint64_t id = snapshot()["id"];
    ASSERT_EQ(accept(id, "a.txt", hash("1\n2\n3\n"), "one\n2\n3\n").error, "");
    ok("undo_edit");
    // The draft now names the partial text as its original, which is no longer on disk.
    EXPECT_EQ(accept(id, "a.txt", hash("one\n2\n3\n"), "one\ntwo\nthree\n").error,
              "Файл изменился после подготовки правки");
    // The base matched the draft, but the disk no longer matched the base, so nothing was written.
    EXPECT_EQ(read("a.txt"), "1\n2\n3\n");
    auto task = snapshot();
    // The first accept still counts although it was undone, and the refused one adds nothing.
    EXPECT_EQ(task["accepted"], 1);
    EXPECT_EQ(task["pending"], 1);
    // Rejecting writes nothing to the project, so it works even though the file on disk no longer
    // matches the draft. It is the way to settle such a draft.
    auto rejected = ok("task_reject", task_args(id, "a.txt"));
    EXPECT_EQ(rejected["pending"], 0);
    EXPECT_EQ(rejected["rejected"], 1);
    EXPECT_EQ(read("a.txt"), "1\n2\n3\n");
}

TEST_F(TaskCommands, TheBaseAndSelectionRulesWriteNothing) {
    run({kReadA, kReplaceA, kCreateB, kDone});
    const std::uint64_t id = snapshot()["id"];
    const std::string original = hash("1\n2\n3\n");
    struct Case {
        std::string file;
        Json base;
        std::string text, error;
    };
    // The first four rows give a base that is not the draft's own, where null claims a new file.
    // The next two give a text that selects nothing: the unchanged original, and a new file
    // without its last newline, though it must be taken whole. The last names a file without a
    // draft.
    const Case cases[] = {
        {"a.txt", nullptr, "one\n", "Черновик изменился. Откройте его заново"},
        {"a.txt", hash("x"), "one\n", "Черновик изменился. Откройте его заново"},
        {"a.txt", original.substr(0, 63) + "0", "one\n", "Черновик изменился. Откройте его заново"},
        {"b.txt", original, "новый\n", "Черновик изменился. Откройте его заново"},
        {"a.txt", original, "1\n2\n3\n", "Выберите изменения для сохранения"},
        {"b.txt", nullptr, "новый", "Выберите изменения для сохранения"},
        {"c.txt", nullptr, "x", "Выберите черновик задачи"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(accept(id, c.file, c.base, c.text).error, c.error) << c.file << c.text;
    // The id is checked as well: a right file and base do not help when the task is another one.
    EXPECT_EQ(accept(id + 1, "a.txt", original, "one\n").error, "Черновики этой задачи больше недоступны");
    EXPECT_EQ(read("a.txt"), "1\n2\n3\n");
    EXPECT_FALSE(fs::exists(root / "b.txt"));
    auto task = snapshot();
    EXPECT_EQ(task["accepted"], 0);
    EXPECT_EQ(task["pending"], 2);
    // The refused accepts left no undo entries behind.
    EXPECT_EQ(call("undo_edit").error, "В этой сессии ещё нет правок");

    // A file of the new draft's name appeared meanwhile: it is never replaced.
    put("b.txt", "чужой\n");
    // Here base and text are both right, and only the file on disk stands in the way.
    EXPECT_FALSE(accept(id, "b.txt", nullptr, "новый\n").error.empty());
    EXPECT_EQ(read("b.txt"), "чужой\n");
    EXPECT_EQ(ok("task_reject", task_args(id, "b.txt"))["rejected"], 1);
    // A second reject is an error and does not raise the counter again.
    EXPECT_EQ(call("task_reject", task_args(id, "b.txt")).error, "Черновик уже закрыт");
    EXPECT_EQ(snapshot()["rejected"], 1);
    EXPECT_EQ(snapshot()["files"], Json::array({"a.txt"}));
}

TEST_F(TaskCommands, ATaskCheckNeedsASettledTaskAndFindsNoSandbox) {
    // The id and the script vary independently, so each refusal can be provoked alone.
    auto test = [&](std::uint64_t id, std::string script) {
        auto args = task_args(id);
        args["script"] = std::move(script);
        return call("task_test", std::move(args));
    };
    EXPECT_EQ(test(1, "make").error, "Задача проекта не найдена");
    run({kReadA, kReplaceA, kDone});
    const std::uint64_t id = snapshot()["id"];
    // An open draft blocks the check, so a check always speaks for files whose fate is decided.
    EXPECT_EQ(test(id, "make").error, "Сначала примите или отклоните черновики задачи");
    ok("task_reject", task_args(id, "a.txt"));
    // A script of nothing but whitespace counts as empty. The limit is inclusive: 4,097 bytes are
    // refused for their size, while 4,096 get past that test and fail only for want of a sandbox.
    const std::pair<std::string, std::string> rows[] = {
        {" \n\t", "Введите команду размером до 4 КиБ"},
        {std::string(4097, 'x'), "Введите команду размером до 4 КиБ"},
        {std::string(4096, 'x'), "Изолированный терминал для этой платформы пока недоступен"},
    };
    for (const auto& [script, error] : rows)
        EXPECT_EQ(test(id, script).error, error) << script.size();
    EXPECT_EQ(test(id - 1, "make").error, "Активная задача изменилась");
    // A check that could not run leaves the verification as it was.
    EXPECT_EQ(snapshot()["verification"], "skipped");
    EXPECT_EQ(run({kDone})["status"], "completed");  // the check left the slot free
}

TEST_F(TaskCommands, AfterARestartTheLastTaskIsShownRestored) {
    // The program ends while a run is held: its record stays without an outcome.
    const std::string head = commit_project();
    cloud().reply(held_step(kDone, 2.5));
    auto running = start(job("Долгая задача"));
    running.wait_for_events(1);
    const std::uint64_t id = snapshot()["id"];
    // The base commit is saved at registration, while the run is still waiting for its first
    // reply.
    EXPECT_EQ(Json::parse(read(progress_file()))[0]["base"], head);
    {
        // A second context over the same data folder, while the first one's run is still held. It
        // has no live task and must rely on the file.
        ContextFixture restarted;
        open(&restarted);
        auto task = snapshot(&restarted);
        EXPECT_EQ(task["id"], id);
        EXPECT_EQ(task["base"], head);
        // The outcome is not made up: a restored task without a status was cut off before it
        // finished.
        EXPECT_EQ(task["status"], nullptr);
        EXPECT_EQ(task["restored"], true);
        EXPECT_EQ(task["metadata_saved"], true);
        EXPECT_EQ(task["files"], Json::array());
        auto args = task_args(id);
        args["script"] = "make";
        // The restored task passes the id and draft checks, and the call fails only at the missing
        // sandbox.
        EXPECT_EQ(call("task_test", args, &restarted).error,
                  "Изолированный терминал для этой платформы пока недоступен");
        args["id"] = id + 1;
        EXPECT_EQ(call("task_test", args, &restarted).error, "Активная задача изменилась");
        EXPECT_EQ(call("task_proposal", task_args(id, "a.txt"), &restarted).error,
                  "Черновики этой задачи больше недоступны");
        // The Git diff runs against the base kept in the file, while the run still goes on.
        put("a.txt", "changed\n");
        auto review = ok("task_git", task_args(id), &restarted);
        // The diff compares the working files with the saved commit, so the edit made a moment ago
        // appears although no task wrote it.
        EXPECT_NE(review["diff"].get<std::string>().find("-1\n-2\n-3\n+changed\n"), std::string::npos) << review;
        EXPECT_EQ(call("task_git", task_args(id + 1), &restarted).error, "Активная задача изменилась");
    }
    // The first context's run is undisturbed by the second and ends in the usual way.
    EXPECT_EQ(running.answer().value.value_or(Json())["status"], "completed");
}

// A repository whose configuration includes a FIFO makes Git wait for a writer that never
// comes: the task's diff answers at Git's limit, and the next task starts without a base.
TEST_F(TaskCommands, AGitThatBlocksCostsOnlyItsLimit) {
    commit_project();
    EXPECT_EQ(run({kDone})["status"], "completed");
    const std::uint64_t id = snapshot()["id"];
    // Without a base, task_git would be refused before it ran Git at all, and the limit would not
    // be tested.
    ASSERT_TRUE(snapshot()["base"].is_string());
    const fs::path fifo = temp / "held";
    ASSERT_TRUE(platform::run_process(
        {.program = "/usr/bin/mkfifo", .args = {fifo.string()}, .timeout = std::chrono::seconds(10)}));
    // Git reads its configuration at the start of a command, opens the FIFO for the include and
    // blocks there, because nothing ever opens the other end.
    std::ofstream(root / ".git/config", std::ios::app) << "[include]\n\tpath = " << fifo.string() << "\n";

    EXPECT_EQ(call("task_git", task_args(id)).error, "Git не ответил вовремя");
    EXPECT_EQ(run({kDone})["status"], "completed");
    // The task was registered without a base rather than refused: looking for the commit may fail
    // without stopping the run.
    EXPECT_EQ(snapshot()["base"], nullptr);
}

TEST_F(TaskCommands, TheRegistryAnswersWhileGitLooksForTheBase) {
    if (!test_hooks::kEnabled)
        GTEST_SKIP() << "needs ORVANE_TEST_SYSTEM_ROOT";
    // A Git that says it started, then waits until the test lets it go (at most a minute).
    const fs::path started = temp / "git-started", release = temp / "git-release", git = temp / "root/usr/bin/git";
    fs::create_directories(git.parent_path());
    // The script creates the first file to show that it has started, then polls for the second,
    // 1,200 times at 0.05 seconds, which is a minute. Its exit code of 128 makes the lookup fail.
    std::ofstream(git) << "#!/bin/sh\n: > '" << started.string() << "'\ni=0\nwhile [ ! -e '" << release.string()
                       << "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\nexit 128\n";
    fs::permissions(git, fs::perms::owner_all);
    // Makes the program find the script above under the planted root instead of the system's own
    // Git.
    test::ScopedEnv planted("ORVANE_TEST_SYSTEM_ROOT", (temp / "root").string());
    // Creates the release file on leaving the test, also after a failed assertion, so the script
    // does not wait out its full minute.
    struct Release {
        fs::path file;
        ~Release() { std::ofstream{file}; }
    } let_go{release};

    cloud().agent_steps({kDone});
    auto running = start(job("Сделай"));
    for (auto until = std::chrono::steady_clock::now() + 30s;
         !fs::exists(started) && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(fs::exists(started)) << running.answer().error;
    // This call would hang along with Git if the registry were locked during the lookup.
    auto waiting = call("task_snapshot", {{"project", root.string()}});
    EXPECT_EQ(waiting.error, "") << "the registry is held while Git runs";
    // There is no task yet, because registration needs the base and so comes after the lookup.
    EXPECT_EQ(waiting.value, Json());

    // Opening the stream creates the empty file that the script is polling for.
    std::ofstream{release};
    EXPECT_EQ(running.answer().value.value_or(Json())["status"], "completed");
    EXPECT_EQ(snapshot()["base"], nullptr) << "a Git that fails gives no base";
}

}  // namespace
}  // namespace orvane::desktop::tasks
