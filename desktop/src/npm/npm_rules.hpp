// What the dependency installer accepts before it lets npm near the network: a plain
// project whose every package comes, with an integrity hash, from the one registry, and
// dependency ranges that cannot name a Git source, a path, an address or an alias. All of
// it is pure; the registry address is a parameter (the product setting, or the test
// registry in test builds).
#pragma once
#include "core/result.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::desktop::npm {

using Json = nlohmann::json;

inline constexpr std::string_view kUseTerminal = "Для этой конфигурации выполните установку в системном терминале";
inline constexpr std::string_view kNeedLockV3 = "Нужен package-lock.json версии 3 с пакетами из публичного реестра npm";

// The registry address: the product setting, or ORVANE_TEST_NPM_REGISTRY in test builds.
std::string npm_registry();

// An unscoped name (ASCII letters, digits, "-", "." and "_"; not "." or "..") or "@scope/name"
// of two such names.
bool check_npm_name(std::string_view text);

// The four dependency sections of a manifest or lock entry: names that pass check_npm_name,
// each mapped to a plain version range or tag of at most 256 bytes. A value that is not an
// object, or an empty object, has nothing to refuse.
bool read_dependency_sections(const Json& value);

// The `packages` object of a version 3 lock file: a root entry and at least one package,
// each package under "node_modules/<name>[/node_modules/<name>...]" with a sha512
// integrity and a ".tgz" resolved from `registry`, none a link.
bool check_npm_lockfile(const Json& packages, std::string_view registry);

// package.json: an object without workspaces or overrides whose sections pass (kUseTerminal).
Result<void> check_npm_manifest(const Json& manifest);
// package-lock.json: lockfileVersion the integer 3 and packages that pass (kNeedLockV3).
Result<void> check_npm_lock(const Json& lock, std::string_view registry);

// The arguments of node for one `npm ci` in the temporary folder (its working folder).
std::vector<std::string> npm_ci_arguments(const std::filesystem::path& npm_cli, std::string_view registry);

// npm's whole environment: HOME, USERPROFILE, TMPDIR, TEMP and TMP, all the temporary
// folder, and nothing else of ours (no PATH: `npm ci` needs none).
std::vector<std::pair<std::string, std::string>> npm_environment(const std::filesystem::path& temp_folder);

}  // namespace orvane::desktop::npm
