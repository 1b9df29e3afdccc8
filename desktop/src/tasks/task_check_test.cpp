/*
 * Pins the JSON text of a check's result, comparing whole strings so that a renamed, moved or
 * dropped key fails.
 */
#include "desktop/src/tasks/task_check.hpp"

#include <gtest/gtest.h>

namespace orvane::desktop::tasks {
namespace {

TEST(TerminalResultRecord, KeepsItsKeyOrderAndWritesAbsentValuesAsNull) {
    // 18446744073709551615 is the largest 64-bit unsigned value and must come out digit for digit.
    const std::pair<TerminalResult, std::string> rows[] = {
        {{std::nullopt, true, "a\tb\u0001\"", 18446744073709551615ull},
         R"({"exit_code":null,"timed_out":true,"output":"a\tb\u0001\"","omitted_lines":18446744073709551615})"},
        {{-1073741510, false, "", 0}, R"({"exit_code":-1073741510,"timed_out":false,"output":"","omitted_lines":0})"},
    };
    for (const auto& [result, expected] : rows)
        EXPECT_EQ(core::json::compact(result), expected);
}

}  // namespace
}  // namespace orvane::desktop::tasks
