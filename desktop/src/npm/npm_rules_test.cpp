#include "desktop/src/npm/npm_rules.hpp"

#include <gtest/gtest.h>

namespace orvane::desktop::npm {
namespace {

constexpr std::string_view kRegistry = "https://registry.npmjs.org/";
const std::string kIntegrity = "sha512-" + std::string(86, 'A') + "==";

Json package(std::string_view name) {
    return {{"version", "1.0.0"},
            {"resolved", std::string(kRegistry) + std::string(name) + "/-/x-1.0.0.tgz"},
            {"integrity", kIntegrity}};
}

Json lock_with(Json packages) { return {{"lockfileVersion", 3}, {"packages", std::move(packages)}}; }

Json plain_packages() {
    return {{"", {{"name", "app"}, {"dependencies", {{"left-pad", "^1.3.0"}}}}},
            {"node_modules/left-pad", package("left-pad")}};
}

TEST(NpmRules, PackageNames) {
    for (std::string_view good : {"a", "left-pad", "A.b_c", "@scope/name", "@S/N.x", "..a", "a.."})
        EXPECT_TRUE(check_npm_name(good)) << good;
    for (std::string_view bad :
         {"", ".", "..", "@", "@/a", "@s/", "@s/a/b", "@./a", "@s/..", "a/b", "a b", "é", "a:b", "@s"})
        EXPECT_FALSE(check_npm_name(bad)) << bad;
}

TEST(NpmRules, DependencySectionsAllowOnlyPlainRanges) {
    EXPECT_TRUE(read_dependency_sections(Json::array()));
    EXPECT_TRUE(read_dependency_sections(Json::object()));
    EXPECT_TRUE(read_dependency_sections({{"name", "x"}, {"scripts", {{"a", "rm -rf /"}}}}));
    for (const char* range : {"^1.2.3 || ~2.0", "*", "latest", ">=1.0.0 <2", "1.x", ""})
        EXPECT_TRUE(read_dependency_sections({{"devDependencies", {{"a", range}}}})) << range;
    const std::string longest(256, '1'), too_long(257, '1');
    EXPECT_TRUE(read_dependency_sections({{"dependencies", {{"a", longest}}}}));
    EXPECT_FALSE(read_dependency_sections({{"dependencies", {{"a", too_long}}}}));
    for (const char* range : {"git+https://github.com/a/b.git", "github:a/b", "file:../x", "./x", "https://x.org/a.tgz",
                              "npm:other@1", "1.0.0#tag", "a/b"})
        EXPECT_FALSE(read_dependency_sections({{"optionalDependencies", {{"a", range}}}})) << range;
    EXPECT_FALSE(read_dependency_sections({{"peerDependencies", {{"a", 1}}}}));
    EXPECT_FALSE(read_dependency_sections({{"dependencies", Json::array()}}));
    EXPECT_FALSE(read_dependency_sections({{"dependencies", {{"a b", "1"}}}}));
}

TEST(NpmRules, ManifestRefusesWorkspacesOverridesAndOtherSources) {
    EXPECT_TRUE(check_npm_manifest({{"name", "app"}, {"dependencies", {{"left-pad", "^1.3.0"}}}}));
    const Json refused[] = {
        Json::array(),
        "text",
        {{"workspaces", nullptr}},
        {{"overrides", Json::object()}},
        {{"dependencies", {{"x", "git+ssh://git@h/a/b"}}}},
    };
    for (const Json& manifest : refused) {
        auto checked = check_npm_manifest(manifest);
        ASSERT_FALSE(checked) << manifest.dump();
        EXPECT_EQ(checked.error().text, kUseTerminal);
    }
}

TEST(NpmRules, LockFileMustBeVersion3FromTheRegistryWithIntegrity) {
    EXPECT_TRUE(check_npm_lock(lock_with(plain_packages()), kRegistry));
    Json scoped = plain_packages();
    scoped["node_modules/@s/a"] = package("@s/a");
    scoped["node_modules/@s/a/node_modules/b"] = package("b");
    EXPECT_TRUE(check_npm_lock(lock_with(scoped), kRegistry));

    auto with_entry = [](std::string key, Json entry) {
        Json packages = plain_packages();
        packages[key] = std::move(entry);
        return lock_with(packages);
    };
    auto with_field = [&](std::string field, Json value) {
        Json entry = package("left-pad");
        if (value.is_null())
            entry.erase(field);
        else
            entry[field] = std::move(value);
        return with_entry("node_modules/left-pad", entry);
    };
    std::vector<std::pair<std::string, Json>> refused = {
        {"only the root", lock_with({{"", {{"name", "app"}}}})},
        {"no root", lock_with({{"node_modules/left-pad", package("left-pad")}})},
        {"root not an object", lock_with({{"", 1}, {"node_modules/left-pad", package("left-pad")}})},
        {"version 2", {{"lockfileVersion", 2}, {"packages", plain_packages()}}},
        {"version as text", {{"lockfileVersion", "3"}, {"packages", plain_packages()}}},
        {"version 3.0", {{"lockfileVersion", 3.0}, {"packages", plain_packages()}}},
        {"no version", {{"packages", plain_packages()}}},
        {"packages not an object", {{"lockfileVersion", 3}, {"packages", Json::array()}}},
        {"not an object", Json::array()},
        {"another registry", with_field("resolved", "https://registry.evil.org/left-pad/-/x-1.0.0.tgz")},
        {"registry host as a prefix", with_field("resolved", "https://registry.npmjs.org.evil.org/x.tgz")},
        {"a query", with_field("resolved", std::string(kRegistry) + "left-pad/-/x-1.0.0.tgz?x=1")},
        {"a fragment", with_field("resolved", std::string(kRegistry) + "left-pad/-/x-1.0.0.tgz#")},
        {"not a tarball", with_field("resolved", std::string(kRegistry) + "left-pad")},
        {"no resolved", with_field("resolved", nullptr)},
        {"no integrity", with_field("integrity", nullptr)},
        {"sha1 integrity", with_field("integrity", "sha1-" + std::string(27, 'A') + "=")},
        {"short integrity", with_field("integrity", kIntegrity.substr(1))},
        {"integrity with a space", with_field("integrity", kIntegrity.substr(0, 94) + " ")},
        {"a link", with_field("link", true)},
        {"git dependency", with_field("dependencies", {{"x", "github:a/b"}})},
        {"empty entry", with_entry("node_modules/x", Json::object())},
        {"workspace folder", with_entry("packages/a", package("a"))},
        {"bad nested key", with_entry("node_modules/a/node_modules", package("a"))},
        {"dot name", with_entry("node_modules/..", package("x"))},
        {"root dependencies",
         lock_with({{"", {{"dependencies", {{"x", "file:.."}}}}}, {"node_modules/left-pad", package("left-pad")}})},
    };
    for (const auto& [what, lock] : refused) {
        auto checked = check_npm_lock(lock, kRegistry);
        ASSERT_FALSE(checked) << what;
        EXPECT_EQ(checked.error().text, kNeedLockV3) << what;
    }
}

TEST(NpmRules, NpmRunsWithFixedArgumentsAndAnEmptiedEnvironment) {
    EXPECT_EQ(npm_ci_arguments("/usr/lib/node_modules/npm/bin/npm-cli.js", kRegistry),
              (std::vector<std::string>{"/usr/lib/node_modules/npm/bin/npm-cli.js", "ci", "--ignore-scripts",
                                        "--no-audit", "--no-fund", "--strict-ssl", "--fetch-retries=0",
                                        "--userconfig=./npm-user", "--globalconfig=./npm-global", "--cache=./npm-cache",
                                        "--registry=https://registry.npmjs.org/"}));
    auto env = npm_environment("/p/.orvane-npm-abc123");
    std::vector<std::string> names;
    for (const auto& [name, value] : env) {
        names.push_back(name);
        if (name != "NODE_EXTRA_CA_CERTS") {
            EXPECT_EQ(value, "/p/.orvane-npm-abc123") << name;
        }
    }
    names.resize(5);
    EXPECT_EQ(names, (std::vector<std::string>{"HOME", "USERPROFILE", "TMPDIR", "TEMP", "TMP"}));
}

}  // namespace
}  // namespace orvane::desktop::npm
