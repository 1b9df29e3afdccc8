#include "agent/records.hpp"
#include "api/records.hpp"
#include "desktop/src/commands/args.hpp"
#include "desktop/testing/context_fixture.hpp"

#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>
#include <numeric>
#include <stdexcept>

using namespace orvane;
using namespace orvane::desktop;
using namespace orvane::desktop::commands;
using host::Json;

namespace {

class DispatcherTest : public ::testing::Test {
protected:
    fake::ContextFixture fixture;
    std::atomic<int> runs{0};

    // One command of each kind; each counts its runs and answers its kind's name.
    CommandRows counting_rows() {
        BlockingBody blocking = [this](CommandContext&, host::Invocation& call) -> Result<JsonText> {
            ++runs;
            return json_text(call.name);
        };
        AsyncBody async = [this](CommandContext&, host::Invocation& call) -> asio::awaitable<Result<JsonText>> {
            ++runs;
            co_return json_text(call.name);
        };
        return {{"read_file", CommandKind::sync, {"path"}, blocking},
                {"account", CommandKind::pool, {}, blocking},
                {"git_review", CommandKind::async, {"project"}, async}};
    }
};

TEST_F(DispatcherTest, OnlyTheMainWindowReachesACommand) {
    const char* labels[] = {"web-preview", "Main", "main ", ""};
    for (const char* label : labels) {
        for (const char* name : {"read_file", "no_such"}) {
            auto outcome = fixture.invoke(counting_rows(), name, Json::object(), label);
            EXPECT_TRUE(outcome.handled) << label << " " << name;
            ASSERT_TRUE(outcome.reply()) << label << " " << name;
            EXPECT_EQ(outcome.reply()->error, "Команды Veltra доступны в главном окне") << label << " " << name;
        }
    }
    EXPECT_EQ(runs, 0);
}

TEST_F(DispatcherTest, NamesAreExactAndUnknownOnesAreLeftToTheHost) {
    for (const char* name : {"Read_file", "read_file ", "no_such"}) {
        auto outcome = fixture.invoke(counting_rows(), name);
        EXPECT_FALSE(outcome.handled) << name;
    }
    EXPECT_EQ(runs, 0);
    for (const char* name : {"read_file", "account", "git_review"}) {
        auto outcome = fixture.invoke(counting_rows(), name);
        ASSERT_TRUE(outcome.reply()) << name;
        EXPECT_EQ(outcome.reply()->value_text, "\"" + std::string(name) + "\"");
    }
    EXPECT_EQ(runs, 3);
}

TEST_F(DispatcherTest, ATableListingANameTwiceIsRefused) {
    auto rows = counting_rows();
    rows.push_back(rows.front());
    EXPECT_EQ(sorted_table(std::move(rows)).error().text, "Command read_file is listed twice");
}

TEST_F(DispatcherTest, AThrowingBodyOfEachKindAnswersOnceAndBreaksTheSlotItHeld) {
    BlockingBody blocking = [](CommandContext& context, host::Invocation&) -> Result<JsonText> {
        auto project = context.local.project.lock();
        throw std::runtime_error("failed while holding the project");
    };
    AsyncBody async = [](CommandContext& context, host::Invocation&) -> asio::awaitable<Result<JsonText>> {
        co_await asio::post(asio::use_awaitable);
        auto tasks = context.local.tasks.lock();
        throw std::runtime_error("failed while holding the tasks");
    };
    BlockingBody pool = [](CommandContext& context, host::Invocation&) -> Result<JsonText> {
        auto mcp = context.local.mcp.lock();
        throw std::logic_error("failed while holding the connection");
    };
    CommandRows rows = {{"close_workspace", CommandKind::sync, {}, blocking},
                        {"git_overview", CommandKind::async, {}, async},
                        {"mcp_read", CommandKind::pool, {}, pool}};
    for (const char* name : {"close_workspace", "git_overview", "mcp_read"}) {
        auto outcome = fixture.invoke(rows, name);
        ASSERT_EQ(outcome.call.log->replies().size(), 1u) << name;
        EXPECT_EQ(outcome.reply()->error, "Операция не завершилась") << name;
    }
    EXPECT_EQ(fixture.local.project.lock().error().text, "Папка проекта занята");
    EXPECT_EQ(fixture.local.tasks.lock().error().text, "Задачи проекта заняты");
    EXPECT_EQ(fixture.local.mcp.lock().error().text, "Подключение MCP занято");
    // The command thread lives on: the next synchronous command runs.
    auto after = fixture.invoke(counting_rows(), "read_file");
    ASSERT_TRUE(after.reply());
    EXPECT_EQ(after.reply()->value_text, R"("read_file")");
}

TEST_F(DispatcherTest, SynchronousCommandsRunOneAfterAnotherInArrivalOrder) {
    std::vector<int> order;
    std::mutex mutex;
    BlockingBody body = [&](CommandContext&, host::Invocation& call) -> Result<JsonText> {
        auto n = Args(call).get<std::uint64_t>("n");
        std::lock_guard lock(mutex);
        order.push_back(int(*n));
        return json_null();
    };
    auto table = sorted_table({{"apply_edit", CommandKind::sync, {"n"}, body}});
    Dispatcher dispatcher(fixture.context, std::move(*table));
    std::vector<host::fake::FakeCall> calls;
    for (int i = 0; i < 50; ++i) {
        calls.push_back(host::fake::make_call("apply_edit", Json{{"n", i}}));
        ASSERT_TRUE(dispatcher.handle_invoke(calls.back().call));
    }
    for (auto& call : calls)
        for (int wait = 0; call.log->replies().empty() && wait < 5000; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<int> expected(50);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
}

// ---- the argument reader ----

struct ArgCase {
    Json value;
    std::string expected;  // the reply's value text, or the error text
};

template <class T>
std::string read_as(const Json& args) {
    host::Invocation call;
    call.name = "task_accept";
    call.args = args;
    auto value = Args(call).get<T>("id");
    if (!value)
        return value.error().text;
    if constexpr (std::is_same_v<T, std::filesystem::path>)
        return value->string();
    else if constexpr (std::is_same_v<T, std::optional<std::filesystem::path>>)
        return *value ? (*value)->string() : "null";
    else
        return core::json::compact(*value);
}

TEST(Args, WholeNumbersAndTypesAreReadByTheCoreReader) {
    const std::string prefix = "command task_accept invalid type for key id: ";
    struct Row {
        std::string result;
        std::string expected;
    };
    Json big = Json::parse("18446744073709551616");
    const Row rows[] = {
        {read_as<std::uint64_t>(Json{{"id", 18446744073709551615ull}}), "18446744073709551615"},
        {read_as<std::uint64_t>(Json{{"id", -1}}), prefix + "invalid value: integer `-1`, expected u64"},
        {read_as<std::uint64_t>(Json{{"id", 1.5}}), prefix + "invalid type: floating point `1.5`, expected u64"},
        {read_as<std::uint64_t>(Json{{"id", big}}),
         prefix + "invalid type: floating point `18446744073709551616.0`, expected u64"},
        {read_as<std::int32_t>(Json{{"id", 2147483648ll}}),
         prefix + "invalid value: integer `2147483648`, expected i32"},
        {read_as<std::int32_t>(Json{{"id", -2147483648ll}}), "-2147483648"},
        {read_as<std::uint64_t>(Json{{"id", nullptr}}), prefix + "invalid type: null, expected u64"},
        {read_as<std::uint64_t>(Json::object()), "command task_accept missing required key id"},
        {read_as<std::optional<std::string>>(Json::object()), "null"},
        {read_as<std::optional<std::string>>(Json{{"id", nullptr}}), "null"},
        {read_as<bool>(Json{{"id", "true"}}), prefix + "invalid type: string \"true\", expected a boolean"},
        {read_as<std::filesystem::path>(Json{{"id", "a/b.txt"}}), "a/b.txt"},
        {read_as<std::filesystem::path>(Json{{"id", std::string("/tmp\0/b.txt", 11)}}),
         "Invalid argument (os error 22)"},
        {read_as<std::optional<std::filesystem::path>>(Json{{"id", std::string("/b.txt\0", 7)}}),
         "Invalid argument (os error 22)"},
        {read_as<agent::Mode>(Json{{"id", "Read_only"}}),
         prefix + "unknown variant `Read_only`, expected `read_only` or `workspace_write`"},
        {read_as<api::Role>(Json{{"id", "Coder"}}),
         prefix + "unknown variant `Coder`, expected one of `architect`, `coder`, `fast`"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.result, row.expected);
}

TEST(Args, KeysAreMatchedExactly) {
    host::Invocation call;
    call.name = "ask";
    call.args = Json{{"search_query", "x"}, {"SearchQuery", "y"}};
    EXPECT_EQ(*Args(call).get<std::optional<std::string>>("searchQuery"), std::nullopt);
    call.args = Json{{"searchQuery", "x"}};
    EXPECT_EQ(*Args(call).get<std::optional<std::string>>("searchQuery"), "x");
}

// ---- arguments read as a record ----

struct SampleArgs {
    std::string name;
    std::uint64_t id = 0;
    std::optional<std::string> note;
    std::filesystem::path file;
};

constexpr auto json_shape(core::json::Of<SampleArgs>) {
    using core::json::field;
    return args_record<SampleArgs>("struct SampleArgs", field("name", &SampleArgs::name), field("id", &SampleArgs::id),
                                   field("note", &SampleArgs::note), field("file", &SampleArgs::file));
}

std::string read_sample(const Json& args) {
    host::Invocation call;
    call.name = "task_test";
    call.args = args;
    auto read = read_args<SampleArgs>(call);
    if (!read)
        return read.error().text;
    return read->name + "|" + std::to_string(read->id) + "|" + read->note.value_or("none") + "|" + read->file.string();
}

TEST(ReadArgs, FieldsAreReadInDeclaredOrderWithTheReadersTexts) {
    const std::string invalid = "command task_test invalid type for key ";
    struct Row {
        Json args;
        std::string expected;
    } rows[] = {
        {{{"name", "a"}, {"id", 7}, {"file", "/x"}}, "a|7|none|/x"},
        {{{"name", "a"}, {"id", 7}, {"note", nullptr}, {"file", "/x"}, {"other", 1}}, "a|7|none|/x"},
        {{{"name", "a"}, {"id", 7}, {"note", "n"}, {"file", "/x"}}, "a|7|n|/x"},
        // the first faulty key in declared order is the one named
        {{{"id", "7"}, {"file", 1}}, "command task_test missing required key name"},
        {{{"name", "a"}, {"id", "7"}, {"file", 1}}, invalid + "id: invalid type: string \"7\", expected u64"},
        {{{"name", "a"}, {"id", 7}, {"note", 1}}, invalid + "note: invalid type: integer `1`, expected a string"},
        {{{"name", "a"}, {"id", 7}}, "command task_test missing required key file"},
        {{{"name", "a"}, {"id", 7}, {"file", std::string("/x\0/y", 5)}}, "Invalid argument (os error 22)"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(read_sample(row.args), row.expected) << row.args.dump();
    EXPECT_EQ(arg_keys<SampleArgs>(), (std::vector<std::string_view>{"name", "id", "note", "file"}));
}

struct SecretArgs {
    std::optional<core::SecretBuffer> token;
};

constexpr auto json_shape(core::json::Of<SecretArgs>) {
    return args_record<SecretArgs>("struct SecretArgs", core::json::field("token", &SecretArgs::token));
}

TEST(ReadArgs, ASecretLeavesThePagesObjectWiped) {
    host::Invocation call;
    call.name = "mcp_connect";
    call.args = Json{{"token", "s3cret"}};
    auto read = read_args<SecretArgs>(call);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->token);
    EXPECT_EQ(read->token->view(), "s3cret");
    EXPECT_EQ(call.args.dump().find("s3cret"), std::string::npos);
    call.args = Json::object();
    EXPECT_FALSE(read_args<SecretArgs>(call)->token);
    call.args = Json{{"token", 5}};
    EXPECT_EQ(read_args<SecretArgs>(call).error().text,
              "command mcp_connect invalid type for key token: invalid type: integer `5`, expected a string");
}

Result<JsonText> echo_name(CommandContext&, host::Invocation&, SampleArgs args) { return json_text(args.name); }
asio::awaitable<Result<JsonText>> echo_id(CommandContext&, host::Invocation&, SampleArgs args) {
    co_return json_text(args.id);
}

TEST_F(DispatcherTest, ARowTakesItsKeysFromItsRecordAndAnswersAnArgumentErrorBeforeTheBody) {
    CommandRows rows = {row("task_test", CommandKind::pool, echo_name), row("task_git", CommandKind::async, echo_id)};
    for (const auto& command : rows)
        EXPECT_EQ(command.keys, (std::vector<std::string_view>{"name", "id", "note", "file"})) << command.name;
    const Json good{{"name", "a"}, {"id", 7}, {"file", "/x"}};
    EXPECT_EQ(fixture.invoke(rows, "task_test", good).reply()->value_text, R"("a")");
    EXPECT_EQ(fixture.invoke(rows, "task_git", good).reply()->value_text, "7");
    for (const char* name : {"task_test", "task_git"})
        EXPECT_EQ(fixture.invoke(rows, name, Json{{"name", "a"}}).reply()->error,
                  std::string("command ") + name + " missing required key id");
}

}  // namespace
