#include "desktop/src/shell/start_up.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orvane::desktop::shell {
namespace {

TEST(ContextFailureNotice, IsOneLineWithTheErrorsWords) {
    struct Row {
        std::exception_ptr failure;
        std::string notice;
    };
    const Row rows[] = {
        {std::make_exception_ptr(std::runtime_error("assets missing")),
         std::string(kContextFailed) + ": assets missing"},
        {std::make_exception_ptr(std::runtime_error("two\nlines\r\tand a tab")),
         std::string(kContextFailed) + ": two lines  and a tab"},
        {std::make_exception_ptr(42), std::string(kContextFailed)},
    };
    for (const auto& [failure, notice] : rows)
        EXPECT_EQ(context_failure_notice(failure), notice);
}

}  // namespace
}  // namespace orvane::desktop::shell
