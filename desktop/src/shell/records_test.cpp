#include "desktop/src/shell/records.hpp"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::desktop::shell;

namespace {

template <class T>
std::string read_text(std::string_view text) {
    auto value = core::json::read<T>(text);
    return value ? core::json::compact(*value) : value.error().text;
}

}  // namespace

TEST(Records, WrittenRecordsKeepTheirKeyOrderAndWriteAbsentValuesAsNull) {
    TaskSnapshot running{.id = 1734000000000, .project = "/home/u/проект", .mode = agent::Mode::workspace_write,
                         .steps = 3, .pending = 2, .files = {"a.py", "src/b.rs"}, .metadata_saved = true};
    TaskSnapshot restored{.id = 7, .project = "/p", .base = "abc123", .status = agent::TaskStatus::stopped,
                          .verification = agent::Verification::failed, .restored = true};
    const std::pair<Result<std::string>, std::string> rows[] = {
        {write_task_snapshot(running),
         R"({"id":1734000000000,"project":"/home/u/проект","mode":"workspace_write","base":null,"status":null,)"
         R"("steps":3,"pending":2,"accepted":0,"rejected":0,"verification":"skipped","files":["a.py","src/b.rs"],)"
         R"("restored":false,"metadata_saved":true})"},
        {write_task_snapshot(restored),
         R"({"id":7,"project":"/p","mode":"read_only","base":"abc123","status":"stopped","steps":0,"pending":0,)"
         R"("accepted":0,"rejected":0,"verification":"failed","files":[],"restored":true,"metadata_saved":false})"},
        {write_worktree({"/r/wt-1", std::nullopt}), R"({"path":"/r/wt-1","branch":null})"},
        {write_worktrees({{"/r", "main"}, {"/r/x", "feature/x"}}),
         R"([{"path":"/r","branch":"main"},{"path":"/r/x","branch":"feature/x"}])"},
        {write_worktrees({}), "[]"},
        {core::json::compact(TerminalResult{std::nullopt, true, "a\tb\u0001\"", 18446744073709551615ull}),
         R"({"exit_code":null,"timed_out":true,"output":"a\tb\u0001\"","omitted_lines":18446744073709551615})"},
        {core::json::compact(TerminalResult{-1073741510, false, "", 0}),
         R"({"exit_code":-1073741510,"timed_out":false,"output":"","omitted_lines":0})"},
        {core::json::compact(PowerPlan{"balanced", "Сбалансированный"}), R"({"id":"balanced","label":"Сбалансированный"})"},
        {write_power_plan_value(PowerPlan{"b", "a"}).dump(), R"({"id":"b","label":"a"})"},
        {core::json::compact(NavigationAction::reload), R"("reload")"},
    };
    for (const auto& [written, expected] : rows) {
        ASSERT_TRUE(written) << expected;
        EXPECT_EQ(*written, expected);
    }
}

TEST(Records, APathThatIsNotUtf8IsNeverWritten) {
    const std::filesystem::path bad = std::string("/home/u/\xFF.txt");
    EXPECT_EQ(write_worktree({bad, "main"}).error().text, "path contains invalid UTF-8 characters");
    EXPECT_EQ(write_worktrees({{"/ok", std::nullopt}, {bad, std::nullopt}}).error().text,
              "path contains invalid UTF-8 characters");
    EXPECT_EQ(write_task_snapshot({.project = bad}).error().text, "path contains invalid UTF-8 characters");
    EXPECT_EQ(write_task_snapshot({.project = "/p", .files = {"ok", bad}}).error().text,
              "path contains invalid UTF-8 characters");
}

TEST(Records, ReadRecordsAnswerTheReadersExactTexts) {
    const std::pair<std::string, std::string> rows[] = {
        {read_text<FormField>(R"({"index":1,"form":0,"name":"q","label":"Поиск","kind":"text","extra":1})"),
         R"({"index":1,"form":0,"name":"q","label":"Поиск","kind":"text","choices":[]})"},
        {read_text<FormField>(R"({"index":1,"form":0,"name":"q","label":"L"})"), "missing field `kind` at line 1 column 43"},
        {read_text<FormField>(R"({"index":-1,"form":0,"name":"q","label":"L","kind":"k"})"),
         "invalid value: integer `-1`, expected u64 at line 1 column 11"},
        {read_text<FormField>(R"([1,0,"n","l","k"])"), R"({"index":1,"form":0,"name":"n","label":"l","kind":"k","choices":[]})"},
        {read_text<FormField>(R"([1,0,"n","l"])"), "invalid length 4, expected struct FormField with 6 elements at line 1 column 13"},
        {read_text<FormField>(R"({"index":1,"index":2})"), "duplicate field `index` at line 1 column 18"},
        {read_text<std::vector<FormChoice>>(R"([{"value":"1","label":"Один"},{}])"), "missing field `value` at line 1 column 36"},
        {read_text<std::vector<PageLink>>(R"([{"label":"Docs","address":"/docs","href":"x"}])"),
         R"([{"label":"Docs","address":"/docs"}])"},
        {read_text<std::vector<PageLink>>(R"([{}])"), "missing field `label` at line 1 column 3"},
        {read_text<SshServiceCheck>(R"({"name":"nginx","unit":"x"})"), "unknown field `unit`, expected `name` at line 1 column 22"},
        {read_text<SshServiceCheck>(R"({"name":"nginx"})"), R"({"name":"nginx"})"},
        {read_text<NavigationAction>(R"("Back")"), "unknown variant `Back`, expected one of `back`, `forward`, `reload` at line 1 column 6"},
        {read_text<NavigationAction>("7"), "invalid type: integer `7`, expected variant identifier at line 1 column 1"},
    };
    for (const auto& [got, expected] : rows) EXPECT_EQ(got, expected);
}
