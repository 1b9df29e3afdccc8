// The files the dependency installer touches: Node.js and npm at their fixed places, the
// project's two package files and its node_modules entry. Every project file is examined
// and read through the project folder's handle, in one open that never follows a link and
// never blocks on a FIFO, so what is judged is what is read.
#pragma once
#include "core/result.hpp"
#include "platform/beneath.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::desktop::npm {

inline constexpr std::size_t kMaxPackageFileBytes = 16 * 1024 * 1024;
inline constexpr std::string_view kNodeModulesExists =
    "Папка node_modules уже существует. Для обновления используйте системный терминал";

struct NodeNpm {
    std::filesystem::path node;     // the node program
    std::filesystem::path npm_cli;  // npm's command-line script, run by node
};

// The first of the system's fixed Node.js installations whose node and npm-cli.js are both
// files (links followed): /usr/local, the distribution's /usr/lib, then Debian's own npm.
// The search path is never consulted.
std::optional<NodeNpm> find_node_npm();

// The bytes of the regular file `name` in the project's root, at most kMaxPackageFileBytes.
// Missing, a folder, a link or anything but a regular file: "Нужен обычный файл {} в корне
// проекта"; larger: "Файл {} слишком большой для установки из Veltra".
Result<std::string> read_regular_file(const platform::Folder& root, std::string_view name);

// Nothing at all may be called node_modules in the root (a broken link counts).
Result<void> ensure_no_node_modules(const platform::Folder& root);

}  // namespace orvane::desktop::npm
