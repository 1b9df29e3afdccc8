// The tool runner with fake tools in a folder of the test's own: the output limit on both
// sides of it, endless output, standard error, exit codes, a tool that never ends and one
// that is missing; and what counts as a report.
#include "desktop/src/system/system_report_tool.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace orvane::desktop::system {
namespace {

namespace fs = std::filesystem;

class ToolRunner : public ::testing::Test {
protected:
    Result<std::string> run(const std::string& script, ToolLimits limits = {}) {
        const fs::path tool = temp_ / "tool";
        std::ofstream(tool) << "#!/bin/sh\n" << script << "\n";
        fs::permissions(tool, fs::perms(0755));
        return run_bundled_tool(children_, temp_.path(), "tool", {"-NoLogo", "a b"}, limits);
    }
    test::TempFolder temp_{"orvane-tools-"};
    shell::ChildRegistry children_;
};

TEST_F(ToolRunner, SucceedsOnlyWithExitZeroAndOutputWithinTheLimit) {
    const std::string ok = "ok:";
    struct Case {
        std::string script;
        std::string answer;  // the output, or "error: " and the text
    } cases[] = {
        {"printf '%s|' \"$@\"", "-NoLogo|a b|"},
        {"head -c 32768 /dev/zero | tr '\\0' x", std::string(32768, 'x')},
        {"head -c 32769 /dev/zero | tr '\\0' x", "error: " + std::string(kToolFailed)},
        {"head -c 32769 /dev/zero | tr '\\0' x; exit 3", "error: " + std::string(kToolFailed)},
        // 100 MiB: read and dropped as it comes, never held.
        {"head -c 104857600 /dev/zero", "error: " + std::string(kToolFailed)},
        {"echo 'warning' >&2; exit 0", ""},
        {"echo '{}'; exit 3", "error: " + std::string(kToolFailed)},
    };
    for (const auto& [script, answer] : cases) {
        auto result = run(script);
        EXPECT_EQ(result ? *result : "error: " + result.error().text, answer) << script;
    }
    EXPECT_EQ(children_.size(), 0u);
}

TEST_F(ToolRunner, TimeLimitAndAMissingTool) {
    EXPECT_EQ(run("exec sleep 60", {.time = std::chrono::milliseconds(300)}).error().text, kToolTimedOut);
    auto missing = run_bundled_tool(children_, temp_ / "nowhere", "tool", {});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().text.find("No such file or directory"), std::string::npos) << missing.error().text;
    EXPECT_EQ(program_folder().value(), fs::canonical("/proc/self/exe").parent_path());
}

TEST(PerformanceReportCheck, OneJsonDocumentWithWhiteSpaceAround) {
    EXPECT_EQ(check_performance_report("{\"a\":1}\r\n").value(), "{\"a\":1}");
    EXPECT_EQ(check_performance_report(" \t[1, 2]\n").value(), "[1, 2]");
    EXPECT_EQ(check_performance_report("null").value(), "null");
    for (std::string_view bad : {"", "\r\n", "{} x", "{}{}", "{\"a\":1,\"a\":2}", "{", "\xEF\xBB\xBF{}", "{}\f"})
        EXPECT_EQ(check_performance_report(bad).error().text, kIncompleteReport) << bad;
}

}  // namespace
}  // namespace orvane::desktop::system
