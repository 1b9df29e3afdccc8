#include "desktop/src/npm/npm_rules.hpp"

#include "core/product.hpp"
#include "core/test_hooks.hpp"
#include "url/url.hpp"

namespace orvane::desktop::npm {
namespace {

constexpr const char* kSections[] = {"dependencies", "devDependencies", "optionalDependencies", "peerDependencies"};
constexpr std::size_t kMaxRangeBytes = 256;
constexpr std::string_view kModulesPrefix = "node_modules/";
constexpr std::string_view kNestedSeparator = "/node_modules/";

bool is_ascii_alnum(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool check_plain_name(std::string_view name) noexcept {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
        if (!is_ascii_alnum(c) && c != '-' && c != '.' && c != '_')
            return false;
    return true;
}

bool check_range(const Json& value) {
    if (!value.is_string())
        return false;
    const std::string& range = value.get_ref<const std::string&>();
    if (range.size() > kMaxRangeBytes)
        return false;
    for (char c : range)
        if (!is_ascii_alnum(c) && std::string_view(" *+-.<=>^|~").find(c) == std::string_view::npos)
            return false;
    return true;
}

// "node_modules/a/node_modules/@s/b": every name of the chain passes.
bool check_package_key(std::string_view key) {
    if (!key.starts_with(kModulesPrefix))
        return false;
    key.remove_prefix(kModulesPrefix.size());
    for (;;) {
        const std::size_t next = key.find(kNestedSeparator);
        if (!check_npm_name(key.substr(0, next)))
            return false;
        if (next == std::string_view::npos)
            return true;
        key.remove_prefix(next + kNestedSeparator.size());
    }
}

bool check_integrity(const Json& value) {
    if (!value.is_string())
        return false;
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() != 95 || !text.starts_with("sha512-"))
        return false;
    for (char c : std::string_view(text).substr(7))
        if (!is_ascii_alnum(c) && c != '+' && c != '/' && c != '=')
            return false;
    return true;
}

bool check_resolved(const Json& value, std::string_view registry, std::string_view registry_host) {
    if (!value.is_string())
        return false;
    const std::string& text = value.get_ref<const std::string&>();
    if (!text.starts_with(registry))
        return false;
    auto url = url::parse_url(text);
    return url && url->hostname() == registry_host && !url->query && !url->fragment &&
           url->pathname().ends_with(".tgz");
}

bool check_package_entry(const Json& entry, std::string_view registry, std::string_view registry_host) {
    return entry.is_object() && !entry.empty() && !entry.contains("link") && entry.contains("integrity") &&
           check_integrity(entry["integrity"]) && entry.contains("resolved") &&
           check_resolved(entry["resolved"], registry, registry_host);
}

}  // namespace

std::string npm_registry() { return test_hooks::get("NPM_REGISTRY").value_or(std::string(product::kNpmRegistry)); }

bool check_npm_name(std::string_view text) {
    if (!text.starts_with('@'))
        return check_plain_name(text);
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return false;
    return check_plain_name(text.substr(1, slash - 1)) && check_plain_name(text.substr(slash + 1));
}

bool read_dependency_sections(const Json& value) {
    if (!value.is_object())
        return true;
    for (const char* name : kSections) {
        const auto section = value.find(name);
        if (section == value.end())
            continue;
        if (!section->is_object())
            return false;
        for (const auto& [key, range] : section->items())
            if (!check_npm_name(key) || !check_range(range))
                return false;
    }
    return true;
}

bool check_npm_lockfile(const Json& packages, std::string_view registry) {
    if (!packages.is_object())
        return false;
    const auto root = packages.find("");
    if (root == packages.end() || !root->is_object() || packages.size() < 2)
        return false;
    auto registry_url = url::parse_url(registry);
    if (!registry_url)
        return false;
    const std::string registry_host = registry_url->hostname();
    for (const auto& [key, entry] : packages.items()) {
        if (!read_dependency_sections(entry))
            return false;
        if (key.empty())
            continue;
        if (!check_package_key(key) || !check_package_entry(entry, registry, registry_host))
            return false;
    }
    return true;
}

Result<void> check_npm_manifest(const Json& manifest) {
    if (!manifest.is_object() || manifest.contains("workspaces") || manifest.contains("overrides") ||
        !read_dependency_sections(manifest))
        return fail(std::string(kUseTerminal));
    return {};
}

Result<void> check_npm_lock(const Json& lock, std::string_view registry) {
    if (!lock.is_object())
        return fail(std::string(kNeedLockV3));
    const auto version = lock.find("lockfileVersion");
    const auto packages = lock.find("packages");
    if (version == lock.end() || !version->is_number_integer() || *version != 3 || packages == lock.end() ||
        !check_npm_lockfile(*packages, registry))
        return fail(std::string(kNeedLockV3));
    return {};
}

std::vector<std::string> npm_ci_arguments(const std::filesystem::path& npm_cli, std::string_view registry) {
    return {npm_cli.string(),
            "ci",
            "--ignore-scripts",
            "--no-audit",
            "--no-fund",
            "--strict-ssl",
            "--fetch-retries=0",
            "--userconfig=./npm-user",
            "--globalconfig=./npm-global",
            "--cache=./npm-cache",
            "--registry=" + std::string(registry)};
}

std::vector<std::pair<std::string, std::string>> npm_environment(const std::filesystem::path& temp_folder) {
    std::vector<std::pair<std::string, std::string>> env;
    for (const char* name : {"HOME", "USERPROFILE", "TMPDIR", "TEMP", "TMP"})
        env.emplace_back(name, temp_folder.string());
    // npm's emptied environment leaves a test registry's CA out of reach but for this.
    if (auto ca_file = test_hooks::get("CA_FILE"))
        env.emplace_back("NODE_EXTRA_CA_CERTS", *ca_file);
    return env;
}

}  // namespace orvane::desktop::npm
