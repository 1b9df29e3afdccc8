#include "desktop/src/npm/npm_install.hpp"

#include "core/json_reader.hpp"
#include "desktop/src/npm/npm_rules.hpp"
#include "platform/atomic_file.hpp"
#include "platform/process.hpp"
#include "platform/temp_folder.hpp"

#include <cerrno>
#include <system_error>

namespace orvane::desktop::npm {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kManifest = "package.json";
constexpr std::string_view kLock = "package-lock.json";

Result<Json> parse_strict(std::string_view bytes, std::string_view refusal) {
    core::json::Reader reader(bytes);
    auto value = reader.value();
    if (!value || !reader.finish())
        return fail(std::string(refusal));
    return std::move(*value);
}

Result<void> run_npm(const InstallRun& run, const fs::path& temp) {
    platform::Command npm{.program = run.tools.node,
                          .args = npm_ci_arguments(run.tools.npm_cli, run.registry),
                          .cwd = temp,
                          .out = platform::Output::discard,
                          .err = platform::Output::discard,
                          .timeout = run.limit,
                          .new_session = true};
    for (const auto& [name, value] : npm_environment(temp))
        npm.env.set(name, value);
    auto child = platform::Child::start(npm);
    if (!child)
        return std::unexpected(child.error());
    const std::shared_ptr<void> tracked = run.on_start ? run.on_start(child->pid()) : nullptr;
    auto ended = child->communicate();
    if (!ended)
        return std::unexpected(ended.error());
    if (ended->timed_out)
        return fail(std::string(kTimedOut));
    if (!ended->exit.success())
        return fail(std::string(kNpmFailed));
    return {};
}

Result<void> ensure_unchanged(const platform::Folder& root, std::string_view name, std::string_view bytes) {
    auto now = read_regular_file(root, name);
    if (!now)
        return std::unexpected(now.error());
    if (*now != bytes)
        return fail(std::string(kChangedMeanwhile));
    return {};
}

}  // namespace

Result<void> install_dependencies(const InstallRun& run) {
    auto root = platform::Folder::open(run.root.string());
    if (!root)
        return std::unexpected(root.error());
    if (auto free = ensure_no_node_modules(*root); !free)
        return free;
    auto manifest_bytes = read_regular_file(*root, kManifest);
    if (!manifest_bytes)
        return std::unexpected(manifest_bytes.error());
    auto lock_bytes = read_regular_file(*root, kLock);
    if (!lock_bytes)
        return std::unexpected(lock_bytes.error());
    auto manifest = parse_strict(*manifest_bytes, kBadManifestJson);
    if (!manifest)
        return std::unexpected(manifest.error());
    auto lock = parse_strict(*lock_bytes, kBadLockJson);
    if (!lock)
        return std::unexpected(lock.error());
    if (auto checked = check_npm_manifest(*manifest); !checked)
        return checked;
    if (auto checked = check_npm_lock(*lock, run.registry); !checked)
        return checked;

    // The private folder goes with everything in it when the install ends however it ends,
    // the program's exit included.
    auto made = platform::TempFolder::make(run.root, kTempPrefix);
    if (!made)
        return std::unexpected(made.error());
    const platform::TempFolder temp(std::move(*made));
    for (const auto& [name, bytes] : {std::pair{kManifest, &*manifest_bytes}, std::pair{kLock, &*lock_bytes}})
        if (auto written = platform::write_file_atomic(temp.path() / name, *bytes, fs::perms(0600)); !written)
            return written;

    if (auto ran = run_npm(run, temp.path()); !ran)
        return ran;

    if (auto same = ensure_unchanged(*root, kManifest, *manifest_bytes); !same)
        return same;
    if (auto same = ensure_unchanged(*root, kLock, *lock_bytes); !same)
        return same;
    if (auto free = ensure_no_node_modules(*root); !free)
        return free;
    auto temp_folder = root->open_child_folder(temp.path().filename().string());
    if (!temp_folder)
        return std::unexpected(temp_folder.error());
    // The check above leaves a moment in which something may appear; the move itself never
    // replaces what did.
    auto moved = temp_folder->move_new("node_modules", *root, "node_modules");
    if (!moved && moved.error().os_code == EEXIST)
        return fail(std::string(kNodeModulesExists));
    return moved;
}

}  // namespace orvane::desktop::npm
