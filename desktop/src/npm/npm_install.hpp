// The install itself, once the command has the project and the tools: the package files
// are read and judged, npm runs `ci` in a private folder inside the project with nothing of
// ours in its environment, scripts off and its own configuration and cache, and its
// node_modules moves into the project only when the package files are still the ones that
// were judged and nothing has taken the name meanwhile. The private folder goes in every
// outcome; npm's process group never outlives the call.
#pragma once
#include "core/result.hpp"
#include "desktop/src/npm/npm_files.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orvane::desktop::npm {

inline constexpr std::chrono::seconds kInstallLimit{180};
inline constexpr std::string_view kTempPrefix = ".orvane-npm-";

inline constexpr std::string_view kBadManifestJson = "Некорректный package.json";
inline constexpr std::string_view kBadLockJson = "Некорректный package-lock.json";
inline constexpr std::string_view kTimedOut = "Установка зависимостей не завершилась за три минуты";
inline constexpr std::string_view kNpmFailed =
    "npm не завершил установку. Проверьте сеть и соответствие package-lock.json файлу package.json";
inline constexpr std::string_view kChangedMeanwhile =
    "Список зависимостей изменился во время установки. Запустите её ещё раз";

struct InstallRun {
    std::filesystem::path root;  // the open project's canonical root
    NodeNpm tools;
    std::string registry;  // https, ending in "/"
    std::chrono::milliseconds limit = kInstallLimit;
    // Told npm's pid (it leads its own process group) when it starts; what it answers is
    // held until npm has ended. The program registers the group to be killed at exit.
    std::function<std::shared_ptr<void>(int pid)> on_start;
};

Result<void> install_dependencies(const InstallRun& run);

}  // namespace orvane::desktop::npm
