#include "agent/job.hpp"

#include "guard/secret_guard.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvane::agent {
namespace {

const std::string kProductKey = "orv_" + std::string(43, 'A');

std::string outcome(const Result<void>& r) { return r ? "ok" : r.error().text; }

TEST(CheckJob, TaskAndVerificationCommandRules) {
    struct Case {
        std::string task;
        std::optional<std::string> verification;
        std::string_view outcome;
    };
    const Case cases[] = {
        {"Почини тест", std::nullopt, "ok"},
        {std::string(8000, 'a'), std::nullopt, "ok"},
        {std::string(8001, 'a'), std::nullopt, kBadTask},
        {" \n\t\u3000\n", std::nullopt, kBadTask},
        {"", std::nullopt, kBadTask},
        {"ключ " + kProductKey, std::nullopt, guard::kSecretRefusal},
        {"ключ " + kProductKey, "make test", guard::kSecretRefusal},
        {std::string(8001, ' '), "make test", kBadTask},
        {"task", "make test", kNeedsSandbox},
        {"task", std::string(4096, 'x'), kNeedsSandbox},
        {"task", std::string(4097, 'x'), kBadVerification},
        {"task", std::string("make\0test", 9), kBadVerification},
        {"task", "  \n ", kBadVerification},
        {"task", "", kBadVerification},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(check_job({c.task, Mode::workspace_write, c.verification})), c.outcome)
            << c.task.substr(0, 40) << " / " << c.verification.value_or("(none)").substr(0, 40);
}

TEST(RunSandboxed, ChecksTheCommandAndNeverRunsIt) {
    const std::pair<std::string, std::string_view> cases[] = {
        {"touch ran", kNoSandbox}, {std::string(4096, 'x'), kNoSandbox},  {std::string(4097, 'x'), kBadCommand},
        {"   ", kBadCommand},      {std::string("a\0b", 3), kBadCommand},
    };
    for (const auto& [command, text] : cases) {
        auto result = run_sandboxed(command);
        ASSERT_FALSE(result) << command.substr(0, 40);
        EXPECT_EQ(result.error().text, text) << command.substr(0, 40);
    }
}

TEST(AgentSummaryText, SummaryChangedFilesAndVerificationSentence) {
    AgentResult result;
    result.summary = "Готово";
    EXPECT_EQ(agent_summary_text(result), "Готово\nКоманда проверки не выполнялась для текущих файлов.");

    result.changed = {"src/a.py", "b\x1b[31m.txt"};
    result.verification = Verification::passed;
    EXPECT_EQ(agent_summary_text(result),
              "Готово\n\nИзменённые файлы\nsrc/a.py\nb[31m.txt\n\nКоманда проверки завершилась успешно.");

    result.changed.clear();
    result.summary = "Итог\r\x07";
    result.verification = Verification::failed;
    EXPECT_EQ(agent_summary_text(result), "Итог\nКоманда проверки завершилась с ошибкой.");
}

TEST(AgentRecords, JsonForms) {
    AgentResult result{TaskStatus::completed, "ok", 2, {"a.txt"}, 1, Verification::skipped, std::nullopt};
    EXPECT_EQ(core::json::compact(result),
              R"({"status":"completed","summary":"ok","steps":2,"changed":["a.txt"],"edits":1,)"
              R"("verification":"skipped","usage":null})");
    EXPECT_EQ(core::json::compact(AgentEvent{ThinkingEvent{3, 10}}), R"({"kind":"thinking","step":3,"max_steps":10})");
    EXPECT_EQ(core::json::compact(AgentEvent{ToolEvent{"Чтение файла"}}), R"({"kind":"tool","label":"Чтение файла"})");
    auto job = core::json::read<Job>(R"({"task":"t","mode":"workspace_write","verification":null})");
    ASSERT_TRUE(job) << job.error().text;
    EXPECT_EQ(job->mode, Mode::workspace_write);
    EXPECT_FALSE(job->verification);
}

}  // namespace
}  // namespace orvane::agent
