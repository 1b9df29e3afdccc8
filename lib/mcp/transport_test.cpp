#include "mcp/transport.hpp"

#include <gtest/gtest.h>

namespace orvane::mcp {
namespace {

TEST(McpHeaderName, SendsPlainNamesAsTheyAreAndEncodesTheRest) {
    struct Case {
        std::string name;
        std::string header;
    } cases[] = {
        {"file:///project/readme.md", "file:///project/readme.md"},
        {"a name with spaces", "a name with spaces"},
        {"", ""},
        {" lead", "=?base64?IGxlYWQ=?="},
        {"trail ", "=?base64?dHJhaWwg?="},
        {"a\tb", "=?base64?YQli?="},
        {"файл", "=?base64?0YTQsNC50Ls=?="},
        {"=?base64?YQ==?=", "=?base64?PT9iYXNlNjQ/WVE9PT89?="},
        {"=?base64?", "=?base64?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mcp_header_name(c.name), c.header) << c.name;
}

}  // namespace
}  // namespace orvane::mcp
