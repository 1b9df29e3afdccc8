#include "desktop/src/npm/npm_files.hpp"

#include "platform/program_lookup.hpp"

#include <cerrno>

namespace orvane::desktop::npm {
namespace {

constexpr std::pair<const char*, const char*> kInstallations[] = {
    {"/usr/local/bin/node", "/usr/local/lib/node_modules/npm/bin/npm-cli.js"},
    {"/usr/bin/node", "/usr/lib/node_modules/npm/bin/npm-cli.js"},
    {"/usr/bin/node", "/usr/share/nodejs/npm/bin/npm-cli.js"},
};

std::unexpected<Error> not_regular(std::string_view name) {
    return fail("Нужен обычный файл " + std::string(name) + " в корне проекта");
}

}  // namespace

std::optional<NodeNpm> find_node_npm() {
    for (const auto& [node, npm_cli] : kInstallations) {
        auto node_path = platform::find_system_file(node);
        auto npm_path = platform::find_system_file(npm_cli);
        if (node_path && npm_path)
            return NodeNpm{std::move(*node_path), std::move(*npm_path)};
    }
    return std::nullopt;
}

Result<std::string> read_regular_file(const platform::Folder& root, std::string_view name) {
    auto file = root.open_file(name);
    if (!file) {
        const int code = file.error().os_code;
        if (code == ENOENT || code == ELOOP || code == ENOTDIR)
            return not_regular(name);
        return std::unexpected(file.error());
    }
    auto info = file->info();
    if (!info)
        return std::unexpected(info.error());
    if (info->kind != platform::EntryKind::file)
        return not_regular(name);

    // The size is only a hint (the file may grow while it is read): read up to one byte
    // past the limit, growing the buffer as the bytes come.
    std::string bytes;
    bytes.resize(std::min<std::uint64_t>(info->size, kMaxPackageFileBytes) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > kMaxPackageFileBytes)
                break;
            bytes.resize(std::min(bytes.size() * 2, kMaxPackageFileBytes + 1));
        }
        auto got = file->read(std::span(bytes).subspan(filled));
        if (!got)
            return std::unexpected(got.error());
        if (*got == 0)
            break;
        filled += *got;
    }
    if (filled > kMaxPackageFileBytes)
        return fail("Файл " + std::string(name) + " слишком большой для установки из Veltra");
    bytes.resize(filled);
    return bytes;
}

Result<void> ensure_no_node_modules(const platform::Folder& root) {
    auto info = root.info("node_modules", platform::Follow::no);
    if (info)
        return fail(std::string(kNodeModulesExists));
    if (info.error().os_code == ENOENT)
        return {};
    return std::unexpected(info.error());
}

}  // namespace orvane::desktop::npm
