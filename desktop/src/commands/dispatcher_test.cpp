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
    if (!value) return value.error().text;
    if constexpr (std::is_same_v<T, std::filesystem::path>) return value->string();
    else if constexpr (std::is_same_v<T, std::optional<std::filesystem::path>>) return *value ? (*value)->string() : "null";
    else return core::json::compact(*value);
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
        {read_as<std::uint64_t>(Json{{"id", big}}), prefix + "invalid type: floating point `18446744073709551616.0`, expected u64"},
        {read_as<std::int32_t>(Json{{"id", 2147483648ll}}), prefix + "invalid value: integer `2147483648`, expected i32"},
        {read_as<std::int32_t>(Json{{"id", -2147483648ll}}), "-2147483648"},
        {read_as<std::uint64_t>(Json{{"id", nullptr}}), prefix + "invalid type: null, expected u64"},
        {read_as<std::uint64_t>(Json::object()), "command task_accept missing required key id"},
        {read_as<std::optional<std::string>>(Json::object()), "null"},
        {read_as<std::optional<std::string>>(Json{{"id", nullptr}}), "null"},
        {read_as<bool>(Json{{"id", "true"}}), prefix + "invalid type: string \"true\", expected a boolean"},
        {read_as<std::filesystem::path>(Json{{"id", "a/b.txt"}}), "a/b.txt"},
        {read_as<std::filesystem::path>(Json{{"id", std::string("/tmp\0/b.txt", 11)}}), "Invalid argument (os error 22)"},
        {read_as<std::optional<std::filesystem::path>>(Json{{"id", std::string("/b.txt\0", 7)}}),
         "Invalid argument (os error 22)"},
        {read_as<agent::Mode>(Json{{"id", "Read_only"}}),
         prefix + "unknown variant `Read_only`, expected `read_only` or `workspace_write`"},
        {read_as<api::Role>(Json{{"id", "Coder"}}),
         prefix + "unknown variant `Coder`, expected one of `architect`, `coder`, `fast`"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.result, row.expected);
}

TEST(Args, KeysAreMatchedExactly) {
    host::Invocation call;
    call.name = "ask";
    call.args = Json{{"search_query", "x"}, {"SearchQuery", "y"}};
    EXPECT_EQ(*Args(call).get<std::optional<std::string>>("searchQuery"), std::nullopt);
    call.args = Json{{"searchQuery", "x"}};
    EXPECT_EQ(*Args(call).get<std::optional<std::string>>("searchQuery"), "x");
}

}  // namespace
