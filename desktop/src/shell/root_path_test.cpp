#include "desktop/src/shell/root_path.hpp"

#include <gtest/gtest.h>

#include <map>

namespace orvane::desktop::projects {
namespace {

TEST(SameRoot, ComparesNamesNotSpellings) {
    struct Row {
        const char* a;
        const char* b;
        bool same;
    };
    const Row rows[] = {
        {"/home/u/p", "/home/u/p/", true},      {"/home/u/p", "/home//u///p", true},
        {"/home/u/p", "/home/./u/p/.", true},   {"/", "//", true},
        {"/home/u/p", "/home/u/x/../p", false},                                      // ".." is a name, not resolved
        {"/home/u/..", "/home/u/..", true},     {"/home/a\\b", "/home/a/b", false},  // a backslash is part of the name
        {"/home/a\\b", "/home/a\\b/", true},    {"/home/U/p", "/home/u/p", false},   // letter case counts
        {"home/u/p", "/home/u/p", false},                                            // relative is not absolute
        {"/home/u", "/home/u/p", false},        {"/home/\xff", "/home/\xff", true},  // any bytes
    };
    for (const auto& row : rows) {
        EXPECT_EQ(same_root(row.a, row.b), row.same) << row.a << " | " << row.b;
        EXPECT_EQ(same_root(row.b, row.a), row.same) << row.b << " | " << row.a;
        const RootLess less;
        EXPECT_EQ(!less(row.a, row.b) && !less(row.b, row.a), row.same) << row.a << " | " << row.b;
    }
}

TEST(RootLess, OrdersNameByNameAndKeepsOneKeyPerRoot) {
    std::map<std::string, int, RootLess> roots;
    for (const char* root : {"/b", "/a/z", "/a", "/a.b", "/a//", "/\xc3\xa9", "/B"})
        roots.emplace(root, 0);
    std::vector<std::string> keys;
    for (const auto& [key, value] : roots)
        keys.push_back(key);
    // "/a//" is "/a", kept in its first spelling; "/a/z" comes before "/a.b" by names.
    EXPECT_EQ(keys, (std::vector<std::string>{"/B", "/a", "/a/z", "/a.b", "/b", "/\xc3\xa9"}));
    EXPECT_TRUE(roots.contains("/a/./"));
}

}  // namespace
}  // namespace orvane::desktop::projects
